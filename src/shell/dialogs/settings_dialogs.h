// What configuration mode runs: the configuration dialog and the dialogs it
// opens, in windows on the user's display; and a message box for errors
// that come up in that mode.
#pragma once

#include <string_view>

#include "shell/display/device_choice.h"
#include "shell/dialogs/message_box_dialog.h"
#include "shell/settings/settings_store.h"

namespace lumen {

// Reads the display tables (monitors and adapters through `devices`, then
// the stored choices), shows the configuration dialog and runs it until OK
// or Cancel. Returns the process exit status: 0 after OK or Cancel, 1 when
// no window could be opened (the reason is written to stderr).
int RunConfigurationDialogs(SettingsStore& store, const DeviceContext& devices);

// A message box with an OK button, in its own window; returns when the user
// closes it. When no window can be opened the message goes to stderr.
// Start-up errors in configuration mode use the error symbol and the
// product name as the title.
void ShowMessageBox(std::string_view title, std::string_view text, MessageIcon icon = MessageIcon::Error);

}  // namespace lumen
