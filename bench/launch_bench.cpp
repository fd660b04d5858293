// Launch to first frame: the whole `lumen-scene render` process writing one
// 1920 x 1080 frame (context, built-in scene, pictures, one draw, read back
// and PNG), against the same program printing its version (process start
// and dynamic linking only) and against the least any program does for a
// first frame here (a context made and one frame read back). Median of
// several repetitions. $LUMEN_SCENE names another build of the program to
// measure.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "process_rig.h"

namespace {

using lumen::RunQuiet;

std::string Program() { return lumen::ProgramUnderTest(LUMEN_SCENE_PROGRAM); }

void BM_LaunchToFirstFrame1080p(benchmark::State& state) {
  const std::string out =
      (std::filesystem::temp_directory_path() / ("lumen-launch-bench-" + std::to_string(getpid()))).string();
  for (auto _ : state) {
    if (!RunQuiet({Program(), "render", "--seconds", "0.1", "--fps", "10", "--size", "1920x1080", "--out", out}))
      return state.SkipWithError("lumen-scene render failed");
  }
  std::filesystem::remove_all(out);
}
BENCHMARK(BM_LaunchToFirstFrame1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);

void BM_LaunchVersionOnly(benchmark::State& state) {
  for (auto _ : state) {
    if (!RunQuiet({Program(), "--version"})) return state.SkipWithError("lumen-scene --version failed");
  }
}
BENCHMARK(BM_LaunchVersionOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);

// The floor under any launch to a first 1080p frame on this renderer (see egl_floor_probe.cpp).
void BM_LaunchContextAndReadBackOnly(benchmark::State& state) {
  for (auto _ : state) {
    if (!RunQuiet({LUMEN_FLOOR_PROBE})) return state.SkipWithError("the context probe failed");
  }
}
BENCHMARK(BM_LaunchContextAndReadBackOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);

}  // namespace
