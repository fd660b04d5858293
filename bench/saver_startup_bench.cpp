// The saver's start-up as a user sees it: `lumen-scene /t` on the X display
// of $DISPLAY (a virtual one: Xvfb), from the moment the process is started
// to its window appearing and to its first present, seen by the start-up
// probe (tests/support/present_probe.c) preloaded into it. The window
// appears when it is made visible (made without SDL_WINDOW_HIDDEN, or
// shown); the first present is the first one into a visible window, the
// first picture that can be seen. A present into the window while it is
// still hidden is seen by nobody and does not count (drawn_before_shown
// says there was one). The anchor is the same program printing its version
// (process start and dynamic linking). Median of several repetitions; the
// time reported is to the first present, the counters split it at the
// window. $LUMEN_SCENE names another build of the program to measure (an
// older one, to compare).
#include <benchmark/benchmark.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "process_rig.h"

namespace {

using namespace std::chrono_literals;

struct Startup {
  long long hiddenPresent = 0, window = 0, audio = 0, present = 0;  // CLOCK_MONOTONIC nanoseconds; 0 while not seen
};

Startup ReadProbe(const std::filesystem::path& file) {
  Startup seen;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string what;
    long long at = 0;
    words >> what >> at;
    if (what == "hidden-present") seen.hiddenPresent = at;
    if (what == "window") seen.window = at;
    if (what == "audio") seen.audio = at;
    if (what == "present") seen.present = at;
  }
  return seen;
}

std::string Program() { return lumen::ProgramUnderTest(LUMEN_SCENE_PROGRAM); }

long long MonotonicNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void BM_SaverTestWindowToFirstPresent(benchmark::State& state) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return state.SkipWithError("needs an X display (Xvfb :99 & DISPLAY=:99)");
  const auto work = std::filesystem::temp_directory_path() / ("lumen-saver-startup-" + std::to_string(getpid()));
  std::filesystem::create_directories(work / "config");
  const auto probe = work / "probe.txt";
  double toWindow = 0, windowToPresent = 0;
  for (auto _ : state) {
    std::filesystem::remove(probe);
    const long long started = MonotonicNow();
    const pid_t pid = lumen::SpawnQuiet({Program(), "/t"}, {{"LD_PRELOAD", LUMEN_PRESENT_PROBE},
                                                                      {"PRESENT_PROBE_FILE", probe.string()},
                                                                      {"XDG_CONFIG_HOME", (work / "config").string()},
                                                                      {"SDL_AUDIODRIVER", "dummy"}});
    if (pid < 0) return state.SkipWithError("lumen-scene could not be started");
    Startup seen;
    const auto until = std::chrono::steady_clock::now() + 60s;
    while (!(seen = ReadProbe(probe)).present && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(2ms);
    kill(pid, SIGTERM);
    lumen::ExitedCleanly(pid);
    if (!seen.present || !seen.window) return state.SkipWithError("no window or no present within a minute");
    state.SetIterationTime(static_cast<double>(seen.present - started) * 1e-9);
    toWindow = static_cast<double>(seen.window - started) * 1e-6;
    windowToPresent = static_cast<double>(seen.present - seen.window) * 1e-6;
    state.counters["audio_before_present"] = seen.audio && seen.audio < seen.present ? 1 : 0;
    state.counters["drawn_before_shown"] = seen.hiddenPresent && seen.hiddenPresent < seen.window ? 1 : 0;
  }
  state.counters["start_to_window_ms"] = toWindow;
  state.counters["window_to_present_ms"] = windowToPresent;
  std::filesystem::remove_all(work);
}
BENCHMARK(BM_SaverTestWindowToFirstPresent)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5);

void BM_SaverVersionOnly(benchmark::State& state) {
  for (auto _ : state) {
    if (!lumen::RunQuiet({Program(), "--version"})) return state.SkipWithError("lumen-scene --version failed");
  }
}
BENCHMARK(BM_SaverVersionOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);

}  // namespace
