#include "shell/saver/termination.h"

#include <SDL.h>

#include <csignal>
#include <initializer_list>

namespace lumen {
namespace {

volatile std::sig_atomic_t requested = 0;

void OnSignal(int) { requested = 1; }

}  // namespace

void WatchTerminationSignals() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  // SDL would turn SIGINT and SIGTERM into a quit event, which full screen
  // treats as a closed window and ignores.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  struct sigaction action = {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
}

bool TerminationRequested() { return requested != 0; }

void ResetTerminationRequestForTests() { requested = 0; }

}  // namespace lumen
