// The generators' CPU per frame: a lightning of three branch levels that
// makes a new shape every frame, and a smoke at the largest puff count it
// keeps, each writing its meshes; against an anchor measured in the same
// run, a copy of one 1920 x 1080 A8R8G8B8 frame in memory.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "particles/lightning.h"
#include "particles/sprite_array_obj.h"
#include "particles/static_generators.h"
#include "platform/crt_rand.h"
#include "particle_rig.h"

namespace {

using namespace lumen;

using Rig = ParticleRig;

Rig& TheRig() {
  static Rig rig;
  return rig;
}

void BM_LightningNewShapeEveryFrame(benchmark::State& state) {
  Rig& rig = TheRig();
  if (!rig.device) return state.SkipWithError("no headless device");
  CrtSrand(1);
  QV_LightningGN l;
  l.startPoint.SetValue({400, 60, 0});
  l.endPoint.SetValue({1300, 1000, 0});
  l.levels.SetValue(3);
  l.coreWidth.SetValue(6);
  l.glowWidth.SetValue(40);
  l.jaggedness.SetValue(60);
  l.branchLength.SetValue(50);
  l.branchAngle.SetValue(30);
  l.branches1.SetValue(6);
  l.branches2.SetValue(4);
  l.branches3.SetValue(3);
  l.randomShape.SetValue(1);
  l.timeline->appearanceMode.SetValue(0);
  auto object = l.CreateLiveObject(rig.scene);
  auto& live = static_cast<QV_LightningGN&>(object->Description());
  object->Update(rig.scene, 0.1f);
  for (auto _ : state) {
    live.GenerateBolt();
    live.BuildBolt(rig.scene);
    benchmark::DoNotOptimize(live.bolt.points.data());
  }
  const BoltCounts counts = CountBolt(live.bolt);
  state.counters["strokes"] = counts.strokes;
  state.counters["segments"] = counts.segments;
}
BENCHMARK(BM_LightningNewShapeEveryFrame)->Unit(benchmark::kMicrosecond);

void BM_SmokeAtLargestCount(benchmark::State& state) {
  Rig& rig = TheRig();
  if (!rig.device) return state.SkipWithError("no headless device");
  CrtSrand(1);
  QV_Smoke smoke;
  smoke.position.SetValue({960, 900, 0});
  smoke.rate.SetValue(100000);  // far more than the puff limit lets live at once
  smoke.lifeTime.SetValue(250);  // 10 s
  smoke.emitSize.SetValue(40);
  smoke.emitSpeed.SetValue(50);
  smoke.timeline->appearanceMode.SetValue(0);
  auto object = smoke.CreateLiveObject(rig.scene);
  auto& live = static_cast<QV_Smoke&>(object->Description());
  float t = 0;
  for (int i = 0; i < 30; ++i) object->Update(rig.scene, t += 1.0f / 30);
  for (auto _ : state) object->Update(rig.scene, t += 1.0f / 30);
  state.counters["puffs"] = static_cast<double>(live.particles.size());
}
BENCHMARK(BM_SmokeAtLargestCount)->Unit(benchmark::kMicrosecond);

// The anchor: one full-HD frame copied in memory.
void BM_AnchorFrameCopy(benchmark::State& state) {
  std::vector<uint32_t> from(1920 * 1080, 0xFF336699u), to(1920 * 1080);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size() * sizeof(uint32_t));
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_AnchorFrameCopy)->Unit(benchmark::kMicrosecond);

}  // namespace
