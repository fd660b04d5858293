// The built-in scene at 1920 x 1080 on the headless device: a whole frame
// (advance and draw, read back to finish the GPU work) against one
// full-screen textured quad in the same run, and the CPU time of the scene
// update alone.
#include <benchmark/benchmark.h>

#include "full_screen_quad.h"
#include "platform/device.h"
#include "platform/egl_context.h"
#include "scene/scene_context.h"
#include "builtin/builtin_resources.h"
#include "catalog/class_catalog.h"
#include "shell/saver/scene_unit.h"

namespace {

using namespace lumen;

struct Rig {
  std::shared_ptr<GraphicsContext> context;
  std::unique_ptr<Device> device;
  std::unique_ptr<SceneUnit> unit;

  Rig() {
    RegisterAllClasses();
    RegisterProgramLibraries();
    context = EglContext::Create();
    D3DPRESENT_PARAMETERS pp;
    pp.BackBufferWidth = 1920;
    pp.BackBufferHeight = 1080;
    if (context) device = Device::Create(context, pp);
    if (!device) return;
    unit = std::make_unique<SceneUnit>(device.get());
    auto bytes = FindBuiltInResource(107);
    unit->LoadScene(ByteBlock(nullptr, bytes->data(), bytes->size()), kFill);
  }
  // Waits for the frame by reading one pixel's worth of the back buffer.
  void Finish() { benchmark::DoNotOptimize(device->ReadSurface(*device->GetBackBuffer()).pixels.data()); }
};

Rig& TheRig() {
  static Rig rig;
  return rig;
}

void BM_BuiltInSceneFrame(benchmark::State& state) {
  Rig& rig = TheRig();
  if (!rig.unit) return state.SkipWithError("no headless device");
  float t = 0;
  for (auto _ : state) {
    rig.unit->SceneFrame(t += 1.0f / 30);
    rig.Finish();
  }
}
BENCHMARK(BM_BuiltInSceneFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FullScreenTexturedQuad(benchmark::State& state) {
  Rig& rig = TheRig();
  if (!rig.unit) return state.SkipWithError("no headless device");
  FullScreenTexturedQuad quad(*rig.device);
  for (auto _ : state) {
    quad.Draw();
    rig.Finish();
  }
}
BENCHMARK(BM_FullScreenTexturedQuad)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BuiltInSceneUpdateOnly(benchmark::State& state) {
  Rig& rig = TheRig();
  if (!rig.unit) return state.SkipWithError("no headless device");
  QV_SlideShow_Light* show = rig.unit->SlideShow();
  SceneContext& scene = rig.unit->Scene();
  float t = 0;
  for (auto _ : state) show->Advance(scene, t += 1.0f / 30);
}
BENCHMARK(BM_BuiltInSceneUpdateOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
