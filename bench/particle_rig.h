// The particle benchmarks' device: a small headless back buffer (the systems'
// CPU work is what they measure) and a frame context whose picture is
// 1920 x 1080, as a full-HD slide's is.
#pragma once

#include <memory>

#include "platform/device.h"
#include "platform/egl_context.h"
#include "scene/scene_context.h"

namespace lumen {

struct ParticleRig {
  std::shared_ptr<GraphicsContext> context;
  std::unique_ptr<Device> device;  // null when no headless context can be made
  SceneContext scene;

  ParticleRig() {
    context = EglContext::Create();
    D3DPRESENT_PARAMETERS pp;
    pp.BackBufferWidth = 64;
    pp.BackBufferHeight = 64;
    if (context) device = Device::Create(context, pp);
    scene.device = device.get();
    scene.metrics.pictureWidth = 1920;
    scene.metrics.pictureHeight = 1080;
  }
};

}  // namespace lumen
