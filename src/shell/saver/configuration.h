// Configuration mode: the settings dialogs, or the start-up error in a
// message box when the saver cannot run here.
#pragma once

namespace lumen {

class SettingsStore;

// Runs the configuration dialog until it is closed; returns the exit code.
int ShowConfiguration(SettingsStore& settings);

}  // namespace lumen
