// The built-in scene at 1920 x 1080 on the headless device: a whole frame
// (advance and draw, read back to finish the GPU work) against one
// full-screen textured quad in the same run, and the CPU time of the scene
// update alone.
#include <benchmark/benchmark.h>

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
  Device& d = *rig.device;
  auto texture = d.CreateTexture(1600, 1000, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
  struct V {
    float x, y, z, rhw, u, v;
  };
  const V quad[4] = {{-0.5f, 1079.5f, 0, 1, 0, 1}, {-0.5f, -0.5f, 0, 1, 0, 0},
                     {1919.5f, 1079.5f, 0, 1, 1, 1}, {1919.5f, -0.5f, 0, 1, 1, 0}};
  for (auto _ : state) {
    d.BeginScene();
    d.Clear(D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    d.SetTexture(0, texture);
    d.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    d.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d.SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1);
    d.DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(V));
    d.EndScene();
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
