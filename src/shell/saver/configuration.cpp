#include "shell/saver/configuration.h"

#include <SDL.h>

#include <iostream>
#include <string>

#include "shell/dialogs/settings_dialogs.h"
#include "shell/saver/saver_mode_errors.h"
#include "shell/display/sdl_display.h"
#include "shell/saver/string_table.h"

namespace lumen {

int ShowConfiguration(SettingsStore& settings) {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::cerr << "lumen-scene: the settings need a display: " << SDL_GetError() << '\n';
    return 1;
  }
  int code = 0;
  std::string error;
  if (auto system = SdlDisplaySystem::Create(&error); !system) {
    // The saver could not run here: say so, as its start-up error.
    std::cerr << "lumen-scene: " << error << '\n';
    ShowMessageBox(LoadStringText(kStrProductName), GetErrorText(kErrNoDirect3D).text);
  } else {
    code = RunConfigurationDialogs(settings, SaverDeviceContext(*system));
  }
  SDL_Quit();
  return code;
}

}  // namespace lumen
