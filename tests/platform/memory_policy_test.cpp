#include "platform/memory_policy.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "support/sanitizer.h"

namespace lumen {
namespace {

long MinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// The VmFlags of the mapping that holds `address`, from /proc/self/smaps.
std::string MappingFlags(const void* address) {
  const auto at = reinterpret_cast<uintptr_t>(address);
  std::ifstream smaps("/proc/self/smaps");
  bool inside = false;
  for (std::string line; std::getline(smaps, line);) {
    uintptr_t begin = 0, end = 0;
    char dash = 0;
    std::istringstream range(line);
    if (range >> std::hex >> begin >> dash >> end && dash == '-' && line.find(':') > line.find(' ')) {
      inside = at >= begin && at < end;
    } else if (inside && line.rfind("VmFlags:", 0) == 0) {
      return line;
    }
  }
  return {};
}

class MemoryPolicy : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!test_support::kAddressSanitizer) TuneHeap();
  }
  void SetUp() override {
    if (test_support::kAddressSanitizer) GTEST_SKIP() << "the sanitizer's allocator keeps its own policy";
  }
};

// A picture-sized block freed and asked for again comes back already
// touched: writing it whole costs no fresh page (without the policy glibc
// unmaps a block this large on free, and the next one faults in its 3072
// pages again).
TEST_F(MemoryPolicy, AFreedPictureBufferIsReusedWithoutFreshPages) {
  constexpr size_t kBytes = 12u << 20;
  for (int round = 0; round < 2; ++round) {  // the first round may take fresh memory
    auto* block = static_cast<char*>(std::malloc(kBytes));
    ASSERT_NE(block, nullptr);
    const long before = MinorFaults();
    std::memset(block, round + 1, kBytes);
    const long faults = MinorFaults() - before;
    asm volatile("" : : "r"(block) : "memory");  // the writes are kept, not folded away with the block
    std::free(block);
    if (round == 1) {
      EXPECT_LT(faults, 64) << "fresh pages touched by a block the heap already had";
    }
  }
}

// A render target's worth of memory asked for after start lies in heap
// advised for huge pages (whether the kernel then gives them is its own
// setting), and in the heap, not in a mapping of its own.
TEST_F(MemoryPolicy, ALargeBlockComesFromHeapAdvisedForHugePages) {
  constexpr size_t kBytes = 8u << 20;
  void* block = std::malloc(kBytes);
  ASSERT_NE(block, nullptr);
  const std::string flags = MappingFlags(static_cast<char*>(block) + kBytes / 2);
  std::free(block);
  ASSERT_FALSE(flags.empty()) << "no mapping found for the block";
  EXPECT_NE(flags.find(" hg"), std::string::npos) << flags;
}

}  // namespace
}  // namespace lumen
