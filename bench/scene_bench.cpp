// The built-in scene at 1920 x 1080 on the headless device: a whole frame
// (advance and draw, read back to finish the GPU work) against one
// full-screen textured quad in the same run, and the CPU time of the scene
// update alone.
#include <benchmark/benchmark.h>

#include "bench_rig.h"
#include "full_screen_quad.h"
#include "scene/scene_context.h"
#include "shell/saver/scene_unit.h"

namespace {

using namespace lumen;

struct Rig : HeadlessRig {
  std::unique_ptr<SceneUnit> unit;

  Rig() {
    if (!device) return;
    unit = std::make_unique<SceneUnit>(device.get());
    auto bytes = FindBuiltInResource(107);
    unit->LoadScene(ByteBlock(nullptr, bytes->data(), bytes->size()), kFill);
  }
};

Rig& TheRig() {
  static Rig rig;
  return rig;
}

void BM_BuiltInSceneFrame(benchmark::State& state) { RunSceneFrames(state, TheRig(), TheRig().unit.get()); }
BENCHMARK(BM_BuiltInSceneFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FullScreenTexturedQuad(benchmark::State& state) { RunFullScreenQuads(state, TheRig()); }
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
