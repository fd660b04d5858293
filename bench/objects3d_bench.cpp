// 3D objects at 1920 x 1080 on the headless device: 200 butterflies and 500
// drifting leaves over a photograph. A whole frame (advance and draw, read
// back to finish the GPU work) against one full-screen textured quad and
// against the photograph alone, in the same run; and the CPU time of the
// objects' update alone.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "bench_rig.h"
#include "full_screen_quad.h"
#include "objects3d/butterfly.h"
#include "objects3d/leaf_array.h"
#include "platform/crt_rand.h"
#include "scene/scene_document.h"
#include "shell/saver/scene_unit.h"

namespace {

using namespace lumen;

ByteBlock ReadResource(const std::string& relative) {
  std::ifstream in(std::filesystem::path(LUMEN_SOURCE_DIR) / "resources/default" / relative, std::ios::binary);
  return ByteBlock::Adopt(std::vector<uint8_t>{std::istreambuf_iterator<char>(in), {}});
}

qv_string Ascii(const std::string& text) { return qv_string(text.begin(), text.end()); }

// One slide over the meadow photograph, with or without the objects.
std::vector<uint8_t> Document(bool withObjects) {
  SceneDocument doc;
  auto addPicture = [&](const std::string& file) {
    const LinkKey key{Ascii(file), static_cast<int64_t>(doc.store->Stored().pictures.size() + 1)};
    ResourceRecord record;
    record.key = key.path;
    record.data = ReadResource(file);
    doc.store->Stored().pictures.push_back({key, {record}});
    return key;
  };
  auto slide = std::make_shared<QV_SlideContainer>();
  slide->layer = std::make_shared<QV_2D_Light>();
  slide->layer->picture.Set(addPicture("pictures/meadow.jpg"));
  if (withObjects) {
    auto butterflies = std::make_unique<QV_ButterflyConstructor>();
    butterflies->instanceCount.SetValue(200);
    butterflies->sizePercent.SetValue(150);
    butterflies->objectTexture.Set(addPicture("pictures/wing_monarch.png"));
    butterflies->viewRect.left.SetValue(100);
    butterflies->viewRect.right.SetValue(1500);
    butterflies->viewRect.top.SetValue(100);
    butterflies->viewRect.bottom.SetValue(900);
    slide->objectDescriptions.push_back(std::move(butterflies));
    auto leaves = std::make_unique<QV_3D_in_2D_array_Constructor>();
    leaves->leafCount.SetValue(500);
    leaves->meshRecord.data = ReadResource("meshes/leaf.x");
    leaves->textureRecord.data = ReadResource("pictures/leaf_maple_red.png");
    leaves->parameters.leafSize.SetValue(100);
    leaves->parameters.direction.SetValue(270);
    leaves->parameters.driftSpread.SetValue(40);
    leaves->parameters.wobbleRate.SetValue(20);
    slide->objectDescriptions.push_back(std::move(leaves));
  }
  doc.root->slides.push_back(slide);
  return WriteSceneDocument(doc);
}

struct Rig : HeadlessRig {
  std::unique_ptr<SceneUnit> objects, pictureOnly;

  Rig() {
    CrtSrand(1);
    if (!device) return;
    objects = std::make_unique<SceneUnit>(device.get());
    objects->LoadScene(ByteBlock::Copy(Document(true)), kFill);
    pictureOnly = std::make_unique<SceneUnit>(device.get());
    pictureOnly->LoadScene(ByteBlock::Copy(Document(false)), kFill);
  }
};

Rig& TheRig() {
  static Rig rig;
  return rig;
}

void BM_ButterfliesAndLeavesFrame(benchmark::State& state) { RunSceneFrames(state, TheRig(), TheRig().objects.get()); }
BENCHMARK(BM_ButterfliesAndLeavesFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PictureOnlyFrame(benchmark::State& state) { RunSceneFrames(state, TheRig(), TheRig().pictureOnly.get()); }
BENCHMARK(BM_PictureOnlyFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FullScreenTexturedQuad(benchmark::State& state) { RunFullScreenQuads(state, TheRig()); }
BENCHMARK(BM_FullScreenTexturedQuad)->Unit(benchmark::kMillisecond)->UseRealTime();

// The objects' update alone (the flight model, hands and drift, no drawing): CPU time.
void BM_ButterfliesAndLeavesUpdate(benchmark::State& state) {
  Rig& rig = TheRig();
  if (!rig.device) return state.SkipWithError("no headless device");
  auto& objects = rig.objects->SlideShow()->slides.at(0)->liveObjects;
  SceneContext& scene = rig.objects->Scene();
  float t = 0;
  for (auto _ : state) {
    t += 1.0f / 30;
    for (const auto& object : objects) object->Update(scene, t);
  }
}
BENCHMARK(BM_ButterfliesAndLeavesUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace
