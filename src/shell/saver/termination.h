// Ending on a signal: SIGTERM, SIGINT and SIGHUP ask every mode (saver,
// preview, test window, dialogs) to end cleanly at its next frame: devices
// released, sound stopped, settings untouched. The request is a flag set by
// the handler and polled by the loops; nothing else runs in the handler.
#pragma once

namespace lumen {

// Installs the handlers (once; later calls do nothing) and tells SDL to
// leave these signals to us.
void WatchTerminationSignals();

// A signal asked the program to end.
bool TerminationRequested();

// For tests: forget an earlier request.
void ResetTerminationRequestForTests();

}  // namespace lumen
