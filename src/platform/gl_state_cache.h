// Shadow of the OpenGL state one device sets, so a draw issues only the GL
// calls whose values changed. Every GL binding the device and its resources
// make goes through here; deleted names are forgotten so a reused name is
// bound again.
#pragma once

#include <array>
#include <cstdint>

#include "platform/gl_objects.h"

namespace lumen {

constexpr uint32_t kMaxTextureUnits = 8;

class GlStateCache {
 public:
  // Sets the defaults the device relies on (pixel alignment, provoking vertex)
  // and forgets everything: the next request of each state reaches GL.
  void Reset();

  void UseProgram(uint32_t program);
  // A program was bound directly: the next UseProgram reaches GL.
  void ForgetProgram() { program_ = kUnknown; }
  void BindVertexArray(uint32_t vao);
  void BindArrayBuffer(uint32_t buffer);
  // The element buffer binding is state of the bound vertex array.
  void BindElementBuffer(uint32_t buffer);
  void BindDrawFramebuffer(uint32_t fbo);
  void BindReadFramebuffer(uint32_t fbo);
  void BindTexture(uint32_t unit, uint32_t texture);
  // Binds a texture for an upload or parameter change on the active unit.
  void BindTextureForUpdate(uint32_t texture);
  void BindSampler(uint32_t unit, uint32_t sampler);
  void Viewport(int32_t x, int32_t y, int32_t width, int32_t height);

  void Enable(uint32_t cap, bool on);  // GL_DEPTH_TEST, GL_BLEND, GL_CULL_FACE
  void DepthFunc(uint32_t func);
  void DepthMask(bool on);
  void ColorMask(uint32_t rgbaBits);  // bit 0 red … bit 3 alpha
  void BlendFunc(uint32_t src, uint32_t dst, uint32_t srcAlpha, uint32_t dstAlpha);
  void BlendEquation(uint32_t rgb, uint32_t alpha);
  void CullFace(uint32_t face);
  void PolygonMode(uint32_t mode);
  // GL_SCISSOR_TEST with its box (GL window coordinates); the box reaches GL
  // only while the test is on.
  void Scissor(bool on, int32_t x = 0, int32_t y = 0, int32_t width = 0, int32_t height = 0);

  uint32_t program() const { return program_; }
  uint32_t drawFramebuffer() const { return drawFbo_; }

  void OnDeleted(GlKind kind, uint32_t name);

 private:
  void ActiveUnit(uint32_t unit);

  static constexpr uint32_t kUnknown = 0xFFFFFFFFu;
  uint32_t program_ = kUnknown, vao_ = kUnknown, arrayBuffer_ = kUnknown, elementBuffer_ = kUnknown;
  uint32_t drawFbo_ = kUnknown, readFbo_ = kUnknown, activeUnit_ = kUnknown;
  std::array<uint32_t, kMaxTextureUnits + 1> textures_{};
  std::array<uint32_t, kMaxTextureUnits> samplers_{};
  std::array<int32_t, 4> viewport_{};
  uint32_t depthTest_ = kUnknown, blend_ = kUnknown, cullFace_ = kUnknown;
  uint32_t depthFunc_ = kUnknown, depthMask_ = kUnknown, colorMask_ = kUnknown;
  std::array<uint32_t, 4> blendFunc_{};
  std::array<uint32_t, 2> blendEquation_{};
  uint32_t cullFaceMode_ = kUnknown, polygonMode_ = kUnknown;
  uint32_t scissorTest_ = kUnknown;
  std::array<int32_t, 4> scissorBox_{-1, -1, -1, -1};
};

}  // namespace lumen
