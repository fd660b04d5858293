#include "platform/memory_policy.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>
#include <cstring>

#include "support/sanitizer.h"

namespace lumen {
namespace {

long MinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// A picture-sized block freed and asked for again comes back already
// touched: writing it whole costs no fresh page (without the policy glibc
// unmaps a block this large on free, and the next one faults in its 3072
// pages again).
TEST(MemoryPolicy, AFreedPictureBufferIsReusedWithoutFreshPages) {
  if (test_support::kAddressSanitizer) GTEST_SKIP() << "the sanitizer's allocator quarantines freed blocks";
  KeepFreedMemory();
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

}  // namespace
}  // namespace lumen
