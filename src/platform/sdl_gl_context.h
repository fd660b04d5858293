// OpenGL 3.3 core context of an SDL2 window, for the screen saver's windows.
#pragma once

#include <memory>
#include <string>

#include "platform/graphics_context.h"

struct SDL_Window;

namespace lumen {

class SdlGlContext final : public GraphicsContext {
 public:
  // Sets the SDL GL attributes (3.3 core, double buffered, no depth buffer:
  // the device draws into its own back-buffer target). Call before creating
  // windows with SDL_WINDOW_OPENGL.
  static void PrepareWindowAttributes();
  // Creates a context for a window made with SDL_WINDOW_OPENGL. The window
  // stays owned by the caller and must outlive the context.
  static std::unique_ptr<SdlGlContext> Create(SDL_Window* window, std::string* error = nullptr);
  ~SdlGlContext() override;

  bool MakeCurrent() override;
  void SwapBuffers() override;
  void GetDrawableSize(uint32_t& width, uint32_t& height) const override;
  bool HasDefaultFramebuffer() const override { return true; }
  bool IsCurrent() const override;

  SDL_Window* window() const { return window_; }

 private:
  SdlGlContext() = default;
  SDL_Window* window_ = nullptr;
  void* context_ = nullptr;
};

}  // namespace lumen
