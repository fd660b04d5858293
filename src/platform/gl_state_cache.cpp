/*
 * Compares each requested OpenGL value with a shadow of the last one sent, and calls GL only when
 * they differ. Reset clears the shadow to values no normal request matches, so it must run with
 * the context current before the other calls are relied on. Setters then update the shadow
 * together with GL, and OnDeleted corrects it when an object name dies. State changed by direct GL
 * calls goes unnoticed, and a later request may then be skipped.
 */
#include "platform/gl_state_cache.h"

#include <epoxy/gl.h>

namespace lumen {

namespace {
// Uploads go through the unit past the last stage, so they never disturb a stage binding.
constexpr uint32_t kUpdateUnit = kMaxTextureUnits;
}  // namespace

void GlStateCache::Reset() {
  *this = GlStateCache();
  // The array members start as zeros, and zero is a real request (no texture, GL_ZERO), so they
  // need filling with a value that matches none.
  textures_.fill(kUnknown);
  samplers_.fill(kUnknown);
  // GL rejects a negative width or height, so no valid viewport equals this.
  viewport_.fill(-1);
  blendFunc_.fill(kUnknown);
  blendEquation_.fill(kUnknown);
  // Rows are tightly packed: five 3-byte texels take 15 bytes, where GL's default alignment of 4
  // would step 16.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);  // flat shading takes the first vertex, as in Direct3D
}

void GlStateCache::UseProgram(uint32_t program) {
  if (program_ != program) glUseProgram(program_ = program);
}

void GlStateCache::BindVertexArray(uint32_t vao) {
  if (vao_ != vao) {
    glBindVertexArray(vao_ = vao);
    // The new vertex array brings its own element buffer binding, so the old shadow value says
    // nothing about it.
    elementBuffer_ = kUnknown;
  }
}

void GlStateCache::BindArrayBuffer(uint32_t buffer) {
  if (arrayBuffer_ != buffer) glBindBuffer(GL_ARRAY_BUFFER, arrayBuffer_ = buffer);
}

void GlStateCache::BindElementBuffer(uint32_t buffer) {
  if (elementBuffer_ != buffer) glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, elementBuffer_ = buffer);
}

void GlStateCache::BindDrawFramebuffer(uint32_t fbo) {
  if (drawFbo_ != fbo) glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFbo_ = fbo);
}

void GlStateCache::BindReadFramebuffer(uint32_t fbo) {
  if (readFbo_ != fbo) glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo_ = fbo);
}

void GlStateCache::ActiveUnit(uint32_t unit) {
  if (activeUnit_ != unit) glActiveTexture(GL_TEXTURE0 + (activeUnit_ = unit));
}

void GlStateCache::BindTexture(uint32_t unit, uint32_t texture) {
  if (textures_[unit] == texture) return;
  // glBindTexture acts on the active unit, so the unit must be switched first.
  ActiveUnit(unit);
  glBindTexture(GL_TEXTURE_2D, textures_[unit] = texture);
}

void GlStateCache::BindTextureForUpdate(uint32_t texture) { BindTexture(kUpdateUnit, texture); }

void GlStateCache::BindSampler(uint32_t unit, uint32_t sampler) {
  if (samplers_[unit] != sampler) glBindSampler(unit, samplers_[unit] = sampler);
}

void GlStateCache::Viewport(int32_t x, int32_t y, int32_t width, int32_t height) {
  const std::array<int32_t, 4> v{x, y, width, height};
  if (viewport_ != v) {
    viewport_ = v;
    glViewport(x, y, width, height);
  }
}

void GlStateCache::Enable(uint32_t cap, bool on) {
  // Any cap other than the first two shares the cull-face slot, so callers may pass only the three
  // supported ones.
  uint32_t* slot = cap == GL_DEPTH_TEST ? &depthTest_ : cap == GL_BLEND ? &blend_ : &cullFace_;
  // The slot holds 0, 1 or kUnknown, so the first request after Reset passes whether it is on or
  // off.
  if (*slot == static_cast<uint32_t>(on)) return;
  *slot = on;
  if (on) {
    glEnable(cap);
  } else {
    glDisable(cap);
  }
}

void GlStateCache::DepthFunc(uint32_t func) {
  if (depthFunc_ != func) glDepthFunc(depthFunc_ = func);
}

void GlStateCache::DepthMask(bool on) {
  if (depthMask_ != static_cast<uint32_t>(on)) glDepthMask((depthMask_ = on) ? GL_TRUE : GL_FALSE);
}

void GlStateCache::ColorMask(uint32_t bits) {
  if (colorMask_ == bits) return;
  colorMask_ = bits;
  // For example, bits 7 writes red, green and blue and leaves alpha untouched.
  glColorMask(bits & 1 ? GL_TRUE : GL_FALSE, bits & 2 ? GL_TRUE : GL_FALSE, bits & 4 ? GL_TRUE : GL_FALSE,
              bits & 8 ? GL_TRUE : GL_FALSE);
}

void GlStateCache::BlendFunc(uint32_t src, uint32_t dst, uint32_t srcAlpha, uint32_t dstAlpha) {
  const std::array<uint32_t, 4> f{src, dst, srcAlpha, dstAlpha};
  if (blendFunc_ != f) {
    blendFunc_ = f;
    glBlendFuncSeparate(src, dst, srcAlpha, dstAlpha);
  }
}

void GlStateCache::BlendEquation(uint32_t rgb, uint32_t alpha) {
  const std::array<uint32_t, 2> e{rgb, alpha};
  if (blendEquation_ != e) {
    blendEquation_ = e;
    glBlendEquationSeparate(rgb, alpha);
  }
}

void GlStateCache::CullFace(uint32_t face) {
  if (cullFaceMode_ != face) glCullFace(cullFaceMode_ = face);
}

void GlStateCache::PolygonMode(uint32_t mode) {
  if (polygonMode_ != mode) glPolygonMode(GL_FRONT_AND_BACK, polygonMode_ = mode);
}

void GlStateCache::Scissor(bool on, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (scissorTest_ != static_cast<uint32_t>(on)) {
    scissorTest_ = on;
    if (on) {
      glEnable(GL_SCISSOR_TEST);
    } else {
      glDisable(GL_SCISSOR_TEST);
    }
  }
  // The box is not recorded while the test is off, so the shadow still equals GL's box, and
  // turning the test on again with the same box costs only the glEnable.
  if (!on) return;
  const std::array<int32_t, 4> box{x, y, width, height};
  if (scissorBox_ != box) {
    scissorBox_ = box;
    glScissor(x, y, width, height);
  }
}

void GlStateCache::OnDeleted(GlKind kind, uint32_t name) {
  switch (kind) {
    case GlKind::Texture:
      for (uint32_t& t : textures_) {
        // GL rebinds 0 where a deleted texture was bound in the current context. Without this, a
        // new texture given the same name would look already bound and be skipped.
        if (t == name) t = 0;
      }
      break;
    case GlKind::Sampler:
      for (uint32_t& s : samplers_) {
        if (s == name) s = 0;
      }
      break;
    case GlKind::Buffer:
      if (arrayBuffer_ == name) arrayBuffer_ = 0;
      if (elementBuffer_ == name) elementBuffer_ = 0;
      break;
    case GlKind::Framebuffer:
      if (drawFbo_ == name) drawFbo_ = 0;
      if (readFbo_ == name) readFbo_ = 0;
      break;
    case GlKind::VertexArray:
      if (vao_ == name) vao_ = 0;
      break;
    case GlKind::Program:
      if (program_ == name) program_ = kUnknown;  // a deleted program in use stays current in GL
      break;
    default:
      break;
  }
}

}  // namespace lumen
