// Starting the program as a child process for the launch benchmarks: its
// output goes nowhere, its environment is ours plus a few additions.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace lumen {

// The program to start: `built`, or the one $LUMEN_SCENE names (another
// build of it, to compare with in the same run).
inline std::string ProgramUnderTest(const char* built) {
  const char* other = std::getenv("LUMEN_SCENE");
  return other && *other ? other : built;
}

// The child's pid, or -1 when it could not be started.
inline pid_t SpawnQuiet(std::vector<std::string> words, const std::map<std::string, std::string>& extra = {}) {
  std::vector<std::string> environment;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (!extra.count(entry.substr(0, entry.find('=')))) environment.push_back(entry);
  }
  for (const auto& [key, value] : extra) environment.push_back(key + "=" + value);
  std::vector<char*> argv, envp;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  for (auto& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : -1;
}

// True when the child ran and exited with code 0.
inline bool ExitedCleanly(pid_t pid) {
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

inline bool RunQuiet(std::vector<std::string> words) { return ExitedCleanly(SpawnQuiet(std::move(words))); }

}  // namespace lumen
