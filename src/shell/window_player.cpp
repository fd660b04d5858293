/*
 * Runs one scene in a desktop window from SDL start-up to shutdown and returns the exit code.
 * Window, OpenGL context, device and scene unit are built in that order, each from the one before
 * it. The frame loop then drains the input queue, steps the unit to the elapsed time and presents.
 * Failures handled after SDL has started fall through to one shared cleanup.
 */
#include "shell/window_player.h"

#include <SDL.h>

#include <chrono>
#include <iostream>

#include "document/load_error.h"
#include "platform/audio.h"
#include "platform/device.h"
#include "platform/sdl_gl_context.h"
#include "shell/scene_unit.h"

namespace lumen {

int PlayInWindow(const ByteBlock& document, uint32_t width, uint32_t height, int picturePosition,
                 const UserSoundLevels& levels) {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::cerr << "lumen-scene: no display: " << SDL_GetError() << '\n';
    return 1;
  }
  SdlGlContext::PrepareWindowAttributes();
  SDL_Window* window = SDL_CreateWindow("Lumen Scene", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        static_cast<int>(width), static_cast<int>(height),
                                        SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE);
  // Stays 1 until the loop has ended normally, so a failed set-up step or a LoadError exits with
  // 1.
  int code = 1;
  std::string error;
  if (!window) {
    std::cerr << "lumen-scene: cannot open a window: " << SDL_GetError() << '\n';
  } else if (std::shared_ptr<GraphicsContext> context = SdlGlContext::Create(window, &error); !context) {
    std::cerr << "lumen-scene: no OpenGL 3.3 context: " << error << '\n';
  } else if (auto device = Device::Create(context, D3DPRESENT_PARAMETERS{}, &error); !device) {
    std::cerr << "lumen-scene: no graphics device: " << error << '\n';
  } else {
    try {
      OpenAudioDevice();  // without one the scene plays silently
      SceneUnit unit(device.get());
      unit.LoadScene(document, picturePosition, levels);
      // Taken after loading, so scene time starts near 0 however long the load took.
      const auto start = std::chrono::steady_clock::now();
      for (bool running = true; running;) {
        SDL_Event event;
        bool any = false;
        while (SDL_PollEvent(&event)) {
          any = true;
          if (event.type == SDL_QUIT) running = false;
          if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE) running = false;
        }
        // A pass that handled an event draws at once; an idle one waits, which caps it at about 33
        // frames a second.
        if (!any) SDL_Delay(30);  // nothing waiting: sleep as the saver loop does
        const float time = std::chrono::duration<float>(std::chrono::steady_clock::now() - start).count();
        unit.SceneFrame(time);
        device->Present();
      }
      unit.ReleaseDeviceObjects();
      code = 0;
    } catch (const LoadError& e) {
      std::cerr << "lumen-scene: " << e.what() << " (" << e.Detail() << ")\n";
    }
  }
  CloseAudioDevice();
  // The if chain's context and device references have ended by now, so they are dropped while the
  // window still exists.
  if (window) SDL_DestroyWindow(window);
  SDL_Quit();
  return code;
}

}  // namespace lumen
