/*
 * Brings up SDL video, then runs either the settings dialogs or, when no display system can be
 * created, a message box with the saver's start-up error, and shuts SDL down again.
 */
#include "shell/saver/configuration.h"

#include <SDL.h>

#include <iostream>
#include <string>

#include "shell/dialogs/settings_dialogs.h"
#include "shell/saver/saver_mode_errors.h"
#include "shell/display/sdl_display.h"
#include "shell/saver/string_table.h"
#include "shell/saver/termination.h"

namespace lumen {

int ShowConfiguration(SettingsStore& settings) {
  WatchTerminationSignals();
  std::string error;
  if (!InitVideo(&error)) {
    std::cerr << "lumen-scene: the settings need a display: " << error << '\n';
    return 1;
  }
  // Stays 0 when only the message box was shown; a failed video start has already returned 1.
  int code = 0;
  if (auto system = SdlDisplaySystem::Create(&error); !system) {
    // The saver could not run here: say so, as its start-up error.
    std::cerr << "lumen-scene: " << error << '\n';
    ShowMessageBox(LoadStringText(kStrProductName), GetErrorText(kErrNoDirect3D).text);
  } else {
    code = RunConfigurationDialogs(settings, SaverDeviceContext(*system));
  }
  // The display system is scoped to the if statement above, so it is destroyed before SDL goes
  // down.
  SDL_Quit();
  return code;
}

}  // namespace lumen
