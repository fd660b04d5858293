/*
 * Watches the system bus for logind's sleep announcement and turns it into a flag that stays set.
 * Start or StartAt opens a private connection, and Subscribe adds the match rule to it.
 * SuspendRequested is then polled and drains the queued messages. The destructor closes the
 * connection before dropping the reference, as libdbus requires for private connections.
 */
#include "shell/saver/suspend_watch.h"

#include <dbus/dbus.h>

namespace lumen {

namespace {

constexpr const char* kLoginInterface = "org.freedesktop.login1.Manager";
// Only logind itself may tell us to stop: the bus delivers the signal only
// from the owner of its well-known name.
constexpr const char* kMatchRule =
    "type='signal',sender='org.freedesktop.login1',path='/org/freedesktop/login1',"
    "interface='org.freedesktop.login1.Manager',member='PrepareForSleep'";

DBusConnection* Connection(void* p) { return static_cast<DBusConnection*>(p); }

}  // namespace

SuspendWatch::~SuspendWatch() {
  if (connection_) {
    dbus_connection_close(Connection(connection_));
    dbus_connection_unref(Connection(connection_));
  }
}

bool SuspendWatch::Start() {
  DBusError error;
  dbus_error_init(&error);
  DBusConnection* connection = dbus_bus_get_private(DBUS_BUS_SYSTEM, &error);
  dbus_error_free(&error);
  if (!connection) return false;
  connection_ = connection;
  return Subscribe();
}

bool SuspendWatch::StartAt(const char* address) {
  DBusError error;
  dbus_error_init(&error);
  DBusConnection* connection = dbus_connection_open_private(address, &error);
  // A connection opened by address must register with the bus before using it;
  // dbus_bus_get_private does that itself.
  if (connection && !dbus_bus_register(connection, &error)) {
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
    connection = nullptr;
  }
  dbus_error_free(&error);
  if (!connection) return false;
  connection_ = connection;
  return Subscribe();
}

bool SuspendWatch::Subscribe() {
  // By default libdbus ends the process when a bus connection drops.
  dbus_connection_set_exit_on_disconnect(Connection(connection_), FALSE);
  DBusError error;
  dbus_error_init(&error);
  dbus_bus_add_match(Connection(connection_), kMatchRule, &error);
  const bool ok = !dbus_error_is_set(&error);
  dbus_error_free(&error);
  return ok;
}

bool SuspendWatch::SuspendRequested() {
  // Once set, the answer stays true and the bus is not read again.
  if (!connection_ || requested_) return requested_;
  DBusConnection* connection = Connection(connection_);
  // A timeout of 0 makes this return at once.
  dbus_connection_read_write(connection, 0);
  while (DBusMessage* message = dbus_connection_pop_message(connection)) {
    if (dbus_message_is_signal(message, kLoginInterface, "PrepareForSleep")) {
      dbus_bool_t sleeping = FALSE;
      // logind sends the same signal with false on waking, which must not count.
      if (dbus_message_get_args(message, nullptr, DBUS_TYPE_BOOLEAN, &sleeping, DBUS_TYPE_INVALID) && sleeping)
        requested_ = true;
    }
    dbus_message_unref(message);
  }
  return requested_;
}

}  // namespace lumen
