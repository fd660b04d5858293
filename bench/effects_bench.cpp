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

// The showcase's first slide with the four members' descriptions, every
// one switched to the whole layer; without them when `withEffects` is false.
std::vector<uint8_t> Document(bool withEffects) {
  std::ifstream in(kShowcase / "effects.json");
  Json doc = Json::parse(in);
  Json& slides = doc["root"]["slides"];
  Json slide;
  Json objects = Json::array();
  for (const char* member : kMembers)
    for (Json& s : slides) {
      Json& object = s["objectDescriptions"][0];
      if (object["class"] != member) continue;
      if (slide.is_null()) slide = s;
      FxSection(object)["wholeLayer"] = 1;
      objects.push_back(object);
    }
  slide["showTime"] = 1000;
  slide["objectDescriptions"] = withEffects ? objects : Json::array();
  slides = Json::array({slide});
  return ComposeDocument(doc, kShowcase);
}

struct Rig : HeadlessRig {
  std::unique_ptr<SceneUnit> effects, pictureOnly;

  Rig() {
    if (!device) return;
    effects = std::make_unique<SceneUnit>(device.get());
    effects->LoadScene(ByteBlock::Copy(Document(true)), kFill);
    pictureOnly = std::make_unique<SceneUnit>(device.get());
    pictureOnly->LoadScene(ByteBlock::Copy(Document(false)), kFill);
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

void BM_FourFullScreenTexturedQuads(benchmark::State& state) { RunFullScreenQuads(state, TheRig(), 4); }
BENCHMARK(BM_FourFullScreenTexturedQuads)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
