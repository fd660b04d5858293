// The built-in scene at 1920 x 1080 on the headless device: a whole frame
// (advance and draw, read back to finish the GPU work) against one
// full-screen textured quad in the same run, and the CPU time of the scene
// update alone; the frame outside a fade (against one quad) and inside one
// (against two), the same for a slide that is one photograph; and the
// headless render job's time per written frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "bench_rig.h"
#include "full_screen_quad.h"
#include "scene/scene_context.h"
#include "shell/saver/scene_unit.h"
#include "shell/tools/render_job.h"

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

// Any document's frames, for finding where a frame's time goes: the file
// LUMEN_BENCH_DOCUMENT names (skipped without it), advanced at 30 frames a
// second like the built-in scene above.
void BM_DocumentFrame(benchmark::State& state) {
  Rig& rig = TheRig();
  const char* path = std::getenv("LUMEN_BENCH_DOCUMENT");
  if (!path) return state.SkipWithError("LUMEN_BENCH_DOCUMENT names no document");
  if (!rig.unit) return state.SkipWithError("no headless device");
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
  if (bytes.empty()) return state.SkipWithError("the document could not be read");
  SceneUnit unit(rig.device.get());
  unit.LoadScene(ByteBlock(nullptr, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), kFill);
  RunSceneFrames(state, rig, &unit);
}
BENCHMARK(BM_DocumentFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// A unit of its own, whose clock starts at 0 and only moves forward, so the
// slide show's phase is known: the first slide begins fully shown.
struct FreshUnit {
  std::unique_ptr<SceneUnit> unit;
  float fadeOut = 0, show = 0;

  explicit FreshUnit(Rig& rig) {
    unit = std::make_unique<SceneUnit>(rig.device.get());
    auto bytes = FindBuiltInResource(107);
    unit->LoadScene(ByteBlock(nullptr, bytes->data(), bytes->size()), kFill);
    const auto& slide = *unit->SlideShow()->slides.front();
    show = static_cast<float>(slide.showTime.Value());
    fadeOut = static_cast<float>(slide.fadeOutTime.Value());
  }
};

constexpr int kPhaseFrames = 40;

// Frames spread evenly over the first slide's show time: no fade.
void BM_BuiltInSceneFrameOutsideFade(benchmark::State& state) {
  Rig& rig = TheRig();
  if (!rig.unit) return state.SkipWithError("no headless device");
  FreshUnit fresh(rig);
  const float step = fresh.show / (kPhaseFrames + 2);
  float t = 0;
  fresh.unit->SceneFrame(t);
  for (auto _ : state) {
    fresh.unit->SceneFrame(t += step);
    rig.Finish();
  }
}
BENCHMARK(BM_BuiltInSceneFrameOutsideFade)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kPhaseFrames);

// Frames spread over the first slide's fade-out: the overlay blends over every pixel.
void BM_BuiltInSceneFrameInsideFade(benchmark::State& state) {
  Rig& rig = TheRig();
  if (!rig.unit) return state.SkipWithError("no headless device");
  FreshUnit fresh(rig);
  if (fresh.fadeOut <= 0) return state.SkipWithError("the first slide has no fade-out");
  const float step = fresh.fadeOut / (kPhaseFrames + 2);
  fresh.unit->SceneFrame(0);
  float t = fresh.show;
  for (auto _ : state) {
    fresh.unit->SceneFrame(t += step);
    rig.Finish();
  }
}
BENCHMARK(BM_BuiltInSceneFrameInsideFade)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kPhaseFrames);

// A slide that is one photograph with the camera's zoom and pan (a folder
// show of a packaged photograph, each picture waited for): the frame
// outside its fades and inside its fade-out, against the same quads.
void PhotographSlideFrames(benchmark::State& state, bool insideFade) {
  Rig& rig = TheRig();
  if (!rig.unit) return state.SkipWithError("no headless device");
  PictureShowSource source;
  // Twice, so the show has a next picture to fade out to.
  for (int i = 0; i < 2; ++i) source.files.Add(LUMEN_SOURCE_DIR "/resources/default/pictures/by_the_water.jpg");
  SceneUnit unit(rig.device.get());
  unit.LoadPictureShow(source, kFill, {}, false, true);
  const float fade = source.timings.fadeSeconds, show = source.timings.showSeconds;
  const float from = insideFade ? fade + show : fade, length = insideFade ? fade : show;
  const float step = length / (kPhaseFrames + 2);
  unit.SceneFrame(0);
  float t = from;
  for (auto _ : state) {
    unit.SceneFrame(t += step);
    rig.Finish();
    const uint8_t overlay = unit.Pictures()->OverlayAlpha();
    if (insideFade ? overlay == 0 || overlay == 255 : overlay != 0)
      return state.SkipWithError("the frame is not in the phase measured");
  }
}
void BM_PhotographSlideFrameOutsideFade(benchmark::State& state) { PhotographSlideFrames(state, false); }
BENCHMARK(BM_PhotographSlideFrameOutsideFade)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kPhaseFrames);
void BM_PhotographSlideFrameInsideFade(benchmark::State& state) { PhotographSlideFrames(state, true); }
BENCHMARK(BM_PhotographSlideFrameInsideFade)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kPhaseFrames);

void BM_TwoFullScreenQuads(benchmark::State& state) {
  Rig& rig = TheRig();
  if (!rig.unit) return state.SkipWithError("no headless device");
  FullScreenTexturedQuad quad(*rig.device);
  for (auto _ : state) {
    quad.Draw(2, true);
    rig.Finish();
  }
}
BENCHMARK(BM_TwoFullScreenQuads)->Unit(benchmark::kMillisecond)->UseRealTime();

// The render job writing 1920 x 1080 PNG frames and the preview: a 2-second
// clip at 30 frames a second per iteration (its start-up included), time per
// frame in the counter.
void BM_RenderJobPerFrame(benchmark::State& state) {
  RegisterAllClasses();
  RegisterProgramLibraries();
  RenderOptions options;
  options.seconds = 2;
  options.fps = 30;
  options.width = 1920;
  options.height = 1080;
  options.progress = false;
  options.out = std::filesystem::temp_directory_path() / ("lumen-render-bench-" + std::to_string(getpid()));
  auto bytes = FindBuiltInResource(107);
  const ByteBlock scene(nullptr, bytes->data(), bytes->size());
  int frames = 0;
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    frames += RenderScene(options, scene);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  std::filesystem::remove_all(options.out);
  // Wall time: the job's encoding runs on other threads than the benchmark's.
  state.counters["ms_per_frame"] = frames ? seconds * 1000 / frames : 0;
}
BENCHMARK(BM_RenderJobPerFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
