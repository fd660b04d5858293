// An OpenGL 3.3 core context the graphics device draws with: either headless
// (EGL on Mesa's surfaceless platform) or bound to an SDL2 window.
#pragma once

#include <cstdint>

namespace lumen {

class GraphicsContext {
 public:
  virtual ~GraphicsContext() = default;

  // Makes the context current on the calling thread.
  virtual bool MakeCurrent() = 0;
  // Shows the default framebuffer (a window swap); headless contexts only flush.
  virtual void SwapBuffers() = 0;
  // Size of the default framebuffer in pixels; 0 × 0 for a headless context,
  // which has none (the device renders into its own back-buffer target).
  virtual void GetDrawableSize(uint32_t& width, uint32_t& height) const = 0;
  // Whether the context has a visible default framebuffer to present to.
  virtual bool HasDefaultFramebuffer() const = 0;
  // Whether this context is the one current on the calling thread.
  virtual bool IsCurrent() const = 0;
};

}  // namespace lumen
