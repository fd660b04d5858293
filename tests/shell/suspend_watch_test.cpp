// The suspend watch on a private message bus: logind's PrepareForSleep(true)
// ends the saver; the same signal from anyone else, or PrepareForSleep(false),
// does not.
#include <gtest/gtest.h>

#include <dbus/dbus.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "shell/saver/suspend_watch.h"

// posix_spawnp takes the child's environment as an argument, so the test passes on its own.
extern char** environ;

namespace lumen {
namespace {

// A session-style bus daemon of our own; any client may own any name on it.
class PrivateBus {
 public:
  // Starts dbus-daemon with its standard output on a pipe and reads one line from it, the address
  // of the new bus. The constructor blocks until that line or end of file arrives. Each failure
  // leaves Address() empty, which the test takes as its cue to skip.
  PrivateBus() {
    int out[2];
    if (pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // With --nofork the daemon stays our direct child, so pid_ is the process the destructor
    // signals and reaps.
    char* argv[] = {const_cast<char*>("dbus-daemon"), const_cast<char*>("--session"),
                    const_cast<char*>("--nofork"), const_cast<char*>("--print-address=1"), nullptr};
    if (posix_spawnp(&pid_, "dbus-daemon", &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // Our copy of the write end has to go before the read loop. While it is open, a daemon that
    // exits without printing would never produce end of file, and read would block for good.
    close(out[1]);
    char c;
    while (pid_ > 0 && read(out[0], &c, 1) == 1 && c != '\n') address_ += c;
    close(out[0]);
  }
  ~PrivateBus() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& Address() const { return address_; }

 private:
  pid_t pid_ = -1;
  std::string address_;
};

DBusConnection* Connect(const std::string& address) {
  DBusError error;
  dbus_error_init(&error);
  DBusConnection* c = dbus_connection_open_private(address.c_str(), &error);
  if (c && !dbus_bus_register(c, &error)) c = nullptr;
  dbus_error_free(&error);
  // libdbus must not end the whole test process when this connection loses its bus.
  if (c) dbus_connection_set_exit_on_disconnect(c, FALSE);
  return c;
}

void Close(DBusConnection* c) {
  // libdbus requires a private connection to be closed before its last reference is dropped.
  dbus_connection_close(c);
  dbus_connection_unref(c);
}

// Emits PrepareForSleep(value) and waits until the bus has taken it.
void SendPrepareForSleep(DBusConnection* c, bool value) {
  DBusMessage* signal =
      dbus_message_new_signal("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep");
  // libdbus reads a 32-bit dbus_bool_t through the pointer, so the address of a one-byte bool
  // would not do.
  dbus_bool_t v = value;
  dbus_message_append_args(signal, DBUS_TYPE_BOOLEAN, &v, DBUS_TYPE_INVALID);
  dbus_connection_send(c, signal, nullptr);
  dbus_message_unref(signal);
  // A round trip to the bus: it has routed the signal before it answers.
  DBusMessage* ping = dbus_message_new_method_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                   "org.freedesktop.DBus", "GetId");
  // dbus_connection_send only queues the signal. This blocking call pushes out the queue in order,
  // signal first, and waits up to 2000 ms for the answer.
  DBusMessage* reply = dbus_connection_send_with_reply_and_block(c, ping, 2000, nullptr);
  dbus_message_unref(ping);
  if (reply) dbus_message_unref(reply);
}

// Polls every 10 ms and returns at the first request, so a positive answer is quick while a
// negative one costs the whole limit.
bool RequestedWithin(SuspendWatch& watch, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (watch.SuspendRequested()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // One more look, for a request that arrived during the last sleep.
  return watch.SuspendRequested();
}

TEST(SuspendWatch, OnlyLogindAnnouncingSleepCounts) {
  PrivateBus bus;
  if (bus.Address().empty()) GTEST_SKIP() << "dbus-daemon is not available";
  SuspendWatch watch;
  // The watch starts before the login1 name has an owner, so it must also recognise an owner that
  // appears later.
  ASSERT_TRUE(watch.StartAt(bus.Address().c_str()));

  DBusConnection* impostor = Connect(bus.Address());
  DBusConnection* logind = Connect(bus.Address());
  ASSERT_NE(impostor, nullptr);
  ASSERT_NE(logind, nullptr);
  DBusError error;
  dbus_error_init(&error);
  ASSERT_EQ(dbus_bus_request_name(logind, "org.freedesktop.login1", DBUS_NAME_FLAG_DO_NOT_QUEUE, &error),
            DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER);
  dbus_error_free(&error);

  SendPrepareForSleep(impostor, true);
  // The three cases share one watch, so those expecting no request run before the one that raises
  // it.
  EXPECT_FALSE(RequestedWithin(watch, std::chrono::milliseconds(300))) << "a sender that is not logind";
  SendPrepareForSleep(logind, false);
  EXPECT_FALSE(RequestedWithin(watch, std::chrono::milliseconds(300))) << "waking up is not a reason to stop";
  SendPrepareForSleep(logind, true);
  EXPECT_TRUE(RequestedWithin(watch, std::chrono::seconds(5)));

  Close(impostor);
  Close(logind);
}

TEST(SuspendWatch, WithoutABusItNeverFires) {
  SuspendWatch watch;
  EXPECT_FALSE(watch.StartAt("unix:path=/nonexistent/lumen-test-bus"));
  EXPECT_FALSE(watch.SuspendRequested());
}

}  // namespace
}  // namespace lumen
