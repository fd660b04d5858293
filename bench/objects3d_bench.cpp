// 3D objects at 1920 x 1080 on the headless device: 200 butterflies and 500
// drifting leaves over a photograph. A whole frame (advance and draw, read
// back to finish the GPU work) against one full-screen textured quad and
// against the photograph alone, in the same run; and the CPU time of the
// objects' update alone.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "full_screen_quad.h"
#include "builtin/builtin_resources.h"
#include "catalog/class_catalog.h"
#include "objects3d/butterfly.h"
#include "objects3d/leaf_array.h"
#include "platform/crt_rand.h"
#include "platform/device.h"
#include "platform/egl_context.h"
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

struct Rig {
  std::shared_ptr<GraphicsContext> context;
  std::unique_ptr<Device> device;
  std::unique_ptr<SceneUnit> objects, pictureOnly;

  Rig() {
    RegisterAllClasses();
    RegisterProgramLibraries();
    CrtSrand(1);
    context = EglContext::Create();
    D3DPRESENT_PARAMETERS pp;
    pp.BackBufferWidth = 1920;
    pp.BackBufferHeight = 1080;
    if (context) device = Device::Create(context, pp);
    if (!device) return;
    objects = std::make_unique<SceneUnit>(device.get());
    objects->LoadScene(ByteBlock::Copy(Document(true)), kFill);
    pictureOnly = std::make_unique<SceneUnit>(device.get());
    pictureOnly->LoadScene(ByteBlock::Copy(Document(false)), kFill);
  }
  // Waits for the frame by reading the back buffer back.
  void Finish() { benchmark::DoNotOptimize(device->ReadSurface(*device->GetBackBuffer()).pixels.data()); }
};

Rig& TheRig() {
  static Rig rig;
  return rig;
}

void RunFrames(benchmark::State& state, SceneUnit& unit) {
  float t = 0;
  for (auto _ : state) {
    unit.SceneFrame(t += 1.0f / 30);
    TheRig().Finish();
  }
}

void BM_ButterfliesAndLeavesFrame(benchmark::State& state) {
  Rig& rig = TheRig();
  if (!rig.device) return state.SkipWithError("no headless device");
  RunFrames(state, *rig.objects);
}
BENCHMARK(BM_ButterfliesAndLeavesFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PictureOnlyFrame(benchmark::State& state) {
  Rig& rig = TheRig();
  if (!rig.device) return state.SkipWithError("no headless device");
  RunFrames(state, *rig.pictureOnly);
}
BENCHMARK(BM_PictureOnlyFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FullScreenTexturedQuad(benchmark::State& state) {
  Rig& rig = TheRig();
  if (!rig.device) return state.SkipWithError("no headless device");
  FullScreenTexturedQuad quad(*rig.device);
  for (auto _ : state) {
    quad.Draw();
    rig.Finish();
  }
}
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
