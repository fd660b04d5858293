// What the device and every resource it made share: the GL names, the GL
// state shadow and the pool bookkeeping. Resources keep it alive, so a
// resource that outlives its device releases nothing into a dead context.
#pragma once

#include <cstdint>

#include "platform/gl_objects.h"
#include "platform/gl_state_cache.h"
#include "platform/graphics_context.h"

namespace lumen {

struct DeviceCore {
  DeviceCore() { objects.SetStateCache(&gl); }
  DeviceCore(const DeviceCore&) = delete;
  DeviceCore& operator=(const DeviceCore&) = delete;

  GraphicsContext* context = nullptr;  // null once the device is gone
  GlObjects objects;
  GlStateCache gl;
  // Live resources of the default pool: a reset is refused while any exist.
  uint32_t defaultPoolResources = 0;
  // Framebuffer used to read surfaces back and as blit source.
  uint32_t readFbo = 0;
  // Programs linked outside the fixed-function cache (effect passes); the
  // device's compile count includes them.
  uint64_t externalProgramLinks = 0;
  // Counts every operation that may change the texels of some surface (a
  // draw, a clear, a texture upload): what a clear left in a surface is
  // known to be there only while this count is what it was after the clear.
  uint64_t surfaceWrites = 0;
  // The same for depth-stencil buffers, which only a draw that tests and
  // writes depth, a clear of them or a reset can change: a frame whose
  // draws leave depth alone (a picture, a fade) keeps its cleared depth
  // known, and the next frame's depth clear is left out.
  uint64_t depthWrites = 0;

  bool alive() const { return context != nullptr; }

  // Makes the device's context current before a resource talks to GL (one
  // device per monitor share the frame thread). False once the device is gone.
  bool EnsureCurrent() {
    if (!context) return false;
    if (!context->IsCurrent()) {
      if (!context->MakeCurrent()) return false;
      objects.OnMadeCurrent();
    }
    return true;
  }
};

}  // namespace lumen
