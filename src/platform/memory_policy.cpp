#include "platform/memory_policy.h"

#include <malloc.h>
#include <sys/mman.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>

namespace lumen {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kOwnAllocator = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kOwnAllocator = false;
#else
constexpr bool kOwnAllocator = true;
#endif
#else
constexpr bool kOwnAllocator = true;
#endif

constexpr size_t kMmapThreshold = size_t(32) << 20;  // glibc's largest allowed
constexpr size_t kTrimThreshold = size_t(128) << 20;
constexpr size_t kHugePage = size_t(2) << 20;

}  // namespace

void TuneHeap(size_t hugePageBytes) {
  static std::atomic<bool> tuned{false};
  if (!kOwnAllocator || tuned.exchange(true)) return;  // once: a second call would only advise more heap
  // Setting the threshold also turns off glibc's own, which otherwise moves
  // with the blocks freed and sends the next large block to fresh pages.
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(kMmapThreshold));
  mallopt(M_TRIM_THRESHOLD, static_cast<int>(kTrimThreshold));

  // The heap grows by blocks just under the threshold, side by side; the
  // advice covers them, and freed they join the heap's free top, where the
  // next allocations are carved from. Nothing is touched here.
  constexpr size_t kBlock = kMmapThreshold - (size_t(1) << 20);
  std::array<void*, 16> blocks{};
  size_t count = 0;
  // Freed, the blocks must stay below the trim threshold, or the heap would
  // give the advised range straight back.
  for (size_t taken = 0; taken < hugePageBytes && taken + kBlock < kTrimThreshold && count < blocks.size();
       taken += kBlock) {
    blocks[count] = std::malloc(kBlock);
    if (!blocks[count]) break;
    ++count;
  }
  if (count > 0) {
    const auto low = reinterpret_cast<uintptr_t>(blocks[0]);
    const auto high = reinterpret_cast<uintptr_t>(blocks[count - 1]) + kBlock;
    const uintptr_t first = (low + kHugePage - 1) & ~(kHugePage - 1), last = high & ~(kHugePage - 1);
    // Advice only: where huge pages are off, or the blocks were not side by
    // side (the heap could not grow in place), nothing else changes.
    const bool sideBySide = high > low && high - low <= count * (kBlock + 4096);
    if (sideBySide && last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
  }
  for (size_t i = count; i-- > 0;) std::free(blocks[i]);
}

}  // namespace lumen
