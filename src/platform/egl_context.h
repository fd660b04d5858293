// Headless OpenGL 3.3 core context on Mesa's surfaceless EGL platform: no
// window, no surface; the device renders into framebuffer objects.
#pragma once

#include <memory>
#include <string>

#include "platform/graphics_context.h"

namespace lumen {

class EglContext final : public GraphicsContext {
 public:
  // Returns null (and the reason in *error, when given) if no surfaceless
  // display or no 3.3 core context can be had.
  static std::unique_ptr<EglContext> Create(std::string* error = nullptr);
  ~EglContext() override;

  bool MakeCurrent() override;
  void SwapBuffers() override;
  void GetDrawableSize(uint32_t& width, uint32_t& height) const override;
  bool HasDefaultFramebuffer() const override { return false; }
  bool IsCurrent() const override;

 private:
  EglContext() = default;
  void* display_ = nullptr;
  void* context_ = nullptr;
};

}  // namespace lumen
