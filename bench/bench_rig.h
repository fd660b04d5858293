// The headless 1920 x 1080 device the frame benchmarks draw on, with every
// scene-object class and the program libraries registered.
#pragma once

#include <benchmark/benchmark.h>

#include <memory>

#include "builtin/builtin_resources.h"
#include "catalog/class_catalog.h"
#include "platform/device.h"
#include "platform/egl_context.h"
#include "shell/saver/scene_unit.h"

namespace lumen {

struct HeadlessRig {
  std::shared_ptr<GraphicsContext> context;
  std::unique_ptr<Device> device;  // null when no headless context can be made

  HeadlessRig() {
    RegisterAllClasses();
    RegisterProgramLibraries();
    context = EglContext::Create();
    D3DPRESENT_PARAMETERS pp;
    pp.BackBufferWidth = 1920;
    pp.BackBufferHeight = 1080;
    if (context) device = Device::Create(context, pp);
  }

  // Waits for the frame's GPU work by reading the back buffer back.
  void Finish() { benchmark::DoNotOptimize(device->ReadSurface(*device->GetBackBuffer()).pixels.data()); }
};

// A frame benchmark's body: the unit advanced at 30 frames a second and
// drawn, each frame waited for.
inline void RunSceneFrames(benchmark::State& state, HeadlessRig& rig, SceneUnit* unit) {
  if (!rig.device || !unit) return state.SkipWithError("no headless device");
  float t = 0;
  for (auto _ : state) {
    unit->SceneFrame(t += 1.0f / 30);
    rig.Finish();
  }
}

}  // namespace lumen
