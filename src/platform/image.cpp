#include "platform/image.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace lumen {

namespace {

constexpr size_t kHugePage = size_t(2) << 20;
// Below this the few huge pages gained are not worth the slack.
constexpr size_t kHugeBufferBytes = size_t(4) << 20;

}  // namespace

void SizePixels(std::vector<uint8_t>& pixels, size_t bytes) {
  if (bytes < kHugeBufferBytes || pixels.capacity() >= bytes) {
    pixels.assign(bytes, 0);
    return;
  }
  std::vector<uint8_t>().swap(pixels);
  // One huge page more than needed, so the aligned part the advice covers
  // reaches past the end of the picture; only the start, up to the first
  // huge-page boundary, is left to small pages. The slack is never touched.
  pixels.reserve(bytes + kHugePage);
  const auto begin = reinterpret_cast<uintptr_t>(pixels.data());
  const uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
  const uintptr_t last = (begin + pixels.capacity()) & ~(kHugePage - 1);
  // Advice only: where huge pages are off or not allowed, nothing changes.
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
  pixels.resize(bytes);
}

}  // namespace lumen
