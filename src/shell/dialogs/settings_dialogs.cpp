/*
 * Builds a dialog stack around one root dialog and runs it in windows until it ends, falling back
 * to stderr when that fails.
 */
#include "shell/dialogs/settings_dialogs.h"

#include <cstdio>
#include <memory>
#include <string>

#include "shell/dialogs/configuration_dialog.h"
#include "shell/dialogs/dialog_windows.h"
#include "shell/display/screen_choices.h"

namespace lumen {

int RunConfigurationDialogs(SettingsStore& store, const DeviceContext& devices) {
  // Declared before the stack, so the tables are destroyed after the dialogs that work on them.
  DisplayTables tables;
  tables.monitors = ScanMonitors(devices.system);
  EnumerateDevices(devices, tables);
  // Stored choices are loaded last, into tables that already hold the monitors and enumerated
  // devices.
  LoadSettings(store, tables);

  DialogStack stack(std::make_unique<ConfigurationDialog>(store, tables, devices.options));
  std::string error;
  if (!RunDialogWindows(stack, &error)) {
    std::fprintf(stderr, "lumen-scene: cannot show the configuration dialog: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

void ShowMessageBox(std::string_view title, std::string_view text, MessageIcon icon) {
  DialogStack stack(std::make_unique<MessageBoxDialog>(std::string(title), std::string(text), icon));
  std::string error;
  if (!RunDialogWindows(stack, &error)) {
    // A string_view need not end in a null character, so the lengths are passed explicitly.
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(title.size()), title.data(), static_cast<int>(text.size()),
                 text.data());
  }
}

}  // namespace lumen
