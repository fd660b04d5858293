/*
 * Tracks the GL names of one device and decides when each may be deleted. A thread-local pointer
 * records which tracker was made current last: releases on that thread delete at once, others wait
 * in a queue that is drained when the tracker is next made current. Every real deletion also
 * updates the counters and tells the state cache.
 */
#include "platform/gl_objects.h"

#include <epoxy/gl.h>

#include "platform/gl_state_cache.h"

namespace lumen {

namespace {
// The tracker whose context the calling thread made current last through a device.
thread_local const GlObjects* currentTracker = nullptr;
}  // namespace

uint32_t GlObjects::Create(GlKind kind) {
  GLuint name = 0;
  switch (kind) {
    case GlKind::Texture: glGenTextures(1, &name); break;
    case GlKind::Buffer: glGenBuffers(1, &name); break;
    case GlKind::Renderbuffer: glGenRenderbuffers(1, &name); break;
    case GlKind::Framebuffer: glGenFramebuffers(1, &name); break;
    case GlKind::VertexArray: glGenVertexArrays(1, &name); break;
    case GlKind::Sampler: glGenSamplers(1, &name); break;
    case GlKind::Program: name = glCreateProgram(); break;
    case GlKind::Shader: break;  // shaders need a stage: made by the caller and adopted
    case GlKind::Count: break;
  }
  if (name) ++live_[static_cast<size_t>(kind)];
  return name;
}

void GlObjects::Adopt(GlKind kind, uint32_t name) {
  if (name) ++live_[static_cast<size_t>(kind)];
}

void GlObjects::Release(GlKind kind, uint32_t name) {
  if (!name) return;
  // The name is only uncounted here, since GL may no longer be called.
  if (abandoned_) {
    --live_[static_cast<size_t>(kind)];
    return;
  }
  if (IsCurrent()) {
    Delete(kind, name);
  } else {
    pending_.push_back({kind, name});
  }
}

void GlObjects::Delete(GlKind kind, uint32_t name) {
  GLuint n = name;
  switch (kind) {
    case GlKind::Texture: glDeleteTextures(1, &n); break;
    case GlKind::Buffer: glDeleteBuffers(1, &n); break;
    case GlKind::Renderbuffer: glDeleteRenderbuffers(1, &n); break;
    case GlKind::Framebuffer: glDeleteFramebuffers(1, &n); break;
    case GlKind::VertexArray: glDeleteVertexArrays(1, &n); break;
    case GlKind::Sampler: glDeleteSamplers(1, &n); break;
    case GlKind::Program: glDeleteProgram(n); break;
    case GlKind::Shader: glDeleteShader(n); break;
    case GlKind::Count: break;
  }
  // The count is unsigned, so each name must be released once only, after Create or Adopt counted
  // it; an extra release would wrap it.
  --live_[static_cast<size_t>(kind)];
  ++deleted_[static_cast<size_t>(kind)];
  // GL may hand the same number out again, so the cache must drop it now.
  if (cache_) cache_->OnDeleted(kind, name);
}

void GlObjects::OnMadeCurrent() {
  currentTracker = this;
  if (abandoned_) return;
  std::vector<Pending> queued;
  queued.swap(pending_);
  for (const Pending& p : queued) Delete(p.kind, p.name);
}

void GlObjects::Abandon() {
  // Queued names are still counted as live until this point; deleted_ stays as it is because GL
  // deletes nothing here.
  for (const Pending& p : pending_) --live_[static_cast<size_t>(p.kind)];
  pending_.clear();
  abandoned_ = true;
  // The pointer is thread-local, so this clears it for the calling thread only.
  if (currentTracker == this) currentTracker = nullptr;
}

bool GlObjects::IsCurrent() const { return currentTracker == this; }

uint32_t GlObjects::LiveCount() const {
  uint32_t total = 0;
  for (uint32_t n : live_) total += n;
  return total;
}

}  // namespace lumen
