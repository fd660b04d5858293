// The special picture layers at 1920 x 1080 on the headless device: each
// slide of the layers showcase played on its own, a whole frame (advance and
// draw, read back to finish the GPU work) against one full-screen textured
// quad in the same run; and the CPU time of the water rings' surface (one
// simulation step, and a whole update: four steps and the vertices).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "full_screen_quad.h"
#include "layers/water_ring_light.h"
#include "platform/crt_rand.h"
#include "platform/device.h"
#include "shell/saver/scene_unit.h"
#include "shell/tools/doc_tool.h"

namespace {

using namespace lumen;

const char* const kSlides[] = {"Flame", "Glass ball", "Code rain", "Under water", "Lake", "Water rings"};

// The showcase cut down to one slide, shown without a fade.
std::vector<uint8_t> OneSlide(const std::string& name) {
  const auto dir = std::filesystem::path(LUMEN_SOURCE_DIR) / "resources" / "showcase";
  std::ifstream in(dir / "layers.json");
  Json json = Json::parse(in);
  Json kept = Json::array();
  for (Json slide : json["root"]["slides"]) {
    if (slide["slideName"] != name) continue;
    slide["fadeInTime"] = 0;
    kept.push_back(slide);
  }
  json["root"]["slides"] = kept;
  return ComposeDocument(json, dir);
}

// The headless full-HD rig with one showcase slide loaded on it.
struct LayerRig : HeadlessRig {
  std::unique_ptr<SceneUnit> unit;
  explicit LayerRig(const char* slide) {
    if (!device) return;
    CrtSrand(1);
    unit = std::make_unique<SceneUnit>(device.get());
    unit->LoadScene(ByteBlock::Copy(OneSlide(slide)), kFill);
  }
};

void BM_LayerFrame(benchmark::State& state) {
  const char* slide = kSlides[state.range(0)];
  state.SetLabel(slide);
  LayerRig rig(slide);
  RunSceneFrames(state, rig, rig.unit.get());
}
BENCHMARK(BM_LayerFrame)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FullScreenTexturedQuad(benchmark::State& state) {
  HeadlessRig rig;
  RunFullScreenQuads(state, rig);
}
BENCHMARK(BM_FullScreenTexturedQuad)->Unit(benchmark::kMillisecond)->UseRealTime();

// The surface of a 1600 x 1000 picture with the default detail (128 x 80
// vertices), a drop every few steps so the rings keep moving.
void BM_WaterRingStep(benchmark::State& state) {
  RippleSurface surface;
  surface.Resize(1000.0f / 1600.0f, 0, 0);
  CrtSrand(1);
  int n = 0;
  for (auto _ : state) {
    if (n++ % 16 == 0) surface.Drop(0.52f);
    surface.Step();
    benchmark::DoNotOptimize(surface.Height(64, 40));
  }
}
BENCHMARK(BM_WaterRingStep)->Unit(benchmark::kMicrosecond);

// A whole surface update without the device: four steps and the vertices.
void BM_WaterRingUpdate(benchmark::State& state) {
  QV_WaterRingLight layer;
  layer.Surface().Resize(1000.0f / 1600.0f, 0, 0);
  std::vector<DX_V::PCT> vertices(size_t{layer.Surface().Columns()} * layer.Surface().Rows());
  CrtSrand(1);
  int n = 0;
  for (auto _ : state) {
    if (n++ % 4 == 0) layer.Surface().Drop(0.52f);
    for (int i = 0; i < 4; ++i) layer.Surface().Step();
    layer.WriteVertices(vertices.data());
    benchmark::DoNotOptimize(vertices.data());
  }
}
BENCHMARK(BM_WaterRingUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace
