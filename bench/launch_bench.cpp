// Launch to first frame: the whole `lumen-scene render` process writing one
// 1920 x 1080 frame (context, built-in scene, pictures, one draw, read back
// and PNG), against the same program printing its version (process start
// and dynamic linking only). Median of several repetitions.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

bool Run(std::vector<std::string> words) {
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_LaunchToFirstFrame1080p(benchmark::State& state) {
  const std::string out =
      (std::filesystem::temp_directory_path() / ("lumen-launch-bench-" + std::to_string(getpid()))).string();
  for (auto _ : state) {
    if (!Run({LUMEN_SCENE_PROGRAM, "render", "--seconds", "0.1", "--fps", "10", "--size", "1920x1080", "--out", out}))
      return state.SkipWithError("lumen-scene render failed");
  }
  std::filesystem::remove_all(out);
}
BENCHMARK(BM_LaunchToFirstFrame1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);

void BM_LaunchVersionOnly(benchmark::State& state) {
  for (auto _ : state) {
    if (!Run({LUMEN_SCENE_PROGRAM, "--version"})) return state.SkipWithError("lumen-scene --version failed");
  }
}
BENCHMARK(BM_LaunchVersionOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);

}  // namespace
