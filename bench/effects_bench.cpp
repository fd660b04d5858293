// Whole-layer post-effects at 1920 x 1080 on the headless device: one slide
// of the effects showcase with four members drawing over the whole layer
// (waves, a glow, ripples and a whirl, each reading the picture drawn so
// far from a scene copy). A whole frame (advance and draw, read back to
// finish the GPU work) against four full-screen textured quads and against
// the photograph alone, in the same run.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bench_rig.h"
#include "full_screen_quad.h"
#include "shell/saver/scene_unit.h"
#include "shell/tools/doc_tool.h"

namespace {

using namespace lumen;

const std::filesystem::path kShowcase = std::filesystem::path(LUMEN_SOURCE_DIR) / "resources" / "showcase";
constexpr const char* kMembers[] = {"QV_WavesFX", "QV_LightFX_II", "QV_RadialWaveFX", "QV_RotationFX"};

// The effect section of a description (it sits under its base sections).
Json& FxSection(Json& object) {
  Json* node = &object;
  while (!node->contains("wholeLayer")) {
    for (const char* key : {"fx", "direction", "central", "pattern"})
      if (node->contains(key)) {
        node = &(*node)[key];
        break;
      }
  }
  return *node;
}

// The showcase's slide of the first member with the members' descriptions
// (all four, or only the one `only` names, or none when it is 4), each
// switched to the whole layer.
std::vector<uint8_t> Document(int only = -1) {
  std::ifstream in(kShowcase / "effects.json");
  Json doc = Json::parse(in);
  Json& slides = doc["root"]["slides"];
  Json slide;
  Json objects = Json::array();
  for (int i = 0; i < 4; ++i)
    for (Json& s : slides) {
      Json& object = s["objectDescriptions"][0];
      if (object["class"] != kMembers[i]) continue;
      if (slide.is_null()) slide = s;
      FxSection(object)["wholeLayer"] = 1;
      if (only < 0 || only == i) objects.push_back(object);
    }
  slide["showTime"] = 1000;
  slide["objectDescriptions"] = objects;
  slides = Json::array({slide});
  return ComposeDocument(doc, kShowcase);
}

struct Rig : HeadlessRig {
  std::unique_ptr<SceneUnit> effects, pictureOnly, single[4];

  Rig() {
    if (!device) return;
    auto load = [&](int only) {
      auto unit = std::make_unique<SceneUnit>(device.get());
      unit->LoadScene(ByteBlock::Copy(Document(only)), kFill);
      return unit;
    };
    effects = load(-1);
    pictureOnly = load(4);
    for (int i = 0; i < 4; ++i) single[i] = load(i);
  }
};

Rig& TheRig() {
  static Rig rig;
  return rig;
}

void BM_FourWholeLayerEffectsFrame(benchmark::State& state) { RunSceneFrames(state, TheRig(), TheRig().effects.get()); }
BENCHMARK(BM_FourWholeLayerEffectsFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PictureOnlyFrame(benchmark::State& state) { RunSceneFrames(state, TheRig(), TheRig().pictureOnly.get()); }
BENCHMARK(BM_PictureOnlyFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each member alone over the whole layer (0 waves, 1 glow, 2 ripples, 3 whirl).
void BM_OneWholeLayerEffectFrame(benchmark::State& state) {
  RunSceneFrames(state, TheRig(), TheRig().single[state.range(0)].get());
}
BENCHMARK(BM_OneWholeLayerEffectFrame)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FourFullScreenTexturedQuads(benchmark::State& state) { RunFullScreenQuads(state, TheRig(), 4); }
BENCHMARK(BM_FourFullScreenTexturedQuads)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
