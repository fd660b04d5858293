// The process's resident memory as the kernel counts it, for tests that hold
// a load to a memory ceiling. The peak can be reset, so one test measures its
// own work even when earlier tests of the same process used more.
#pragma once

#include <cstddef>
#include <fstream>
#include <string>

namespace lumen::test_support {

// A field of /proc/self/status in bytes (VmRSS, VmHWM); 0 when missing.
inline size_t ProcStatusBytes(const std::string& field) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(field + ":", 0) == 0) return std::stoull(line.substr(field.size() + 1)) * 1024;
  }
  return 0;
}

inline size_t CurrentRssBytes() { return ProcStatusBytes("VmRSS"); }
inline size_t PeakRssBytes() { return ProcStatusBytes("VmHWM"); }

// Sets the peak to the current resident size; false when the kernel refuses.
inline bool ResetPeakRss() {
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
  out.flush();
  return out.good();
}

inline constexpr size_t kMiB = size_t(1) << 20;

}  // namespace lumen::test_support
