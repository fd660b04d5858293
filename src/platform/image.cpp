#include "platform/image.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>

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

// A bilinear sample at u reads the texels either side of u * size - 0.5: it
// meets texel i from (i - 0.5) / size to (i + 1.5) / size. One texel more on
// each side allows for the sampler's fixed-point coordinates. A side at the
// picture's edge is open: clamped addressing repeats the edge beyond it.
float CoverageBounds::Low(uint32_t first, uint32_t size) {
  return first == 0 ? -std::numeric_limits<float>::infinity()
                    : (static_cast<float>(first) - 1.5f) / static_cast<float>(size);
}

float CoverageBounds::High(uint32_t last, uint32_t size) {
  return last + 1 >= size ? std::numeric_limits<float>::infinity()
                          : (static_cast<float>(last) + 2.5f) / static_cast<float>(size);
}

std::optional<CoverageBounds> MeasureCoverage(const Image& image) {
  const bool opaque = image.format == D3DFMT_X8R8G8B8;
  if ((image.format != D3DFMT_A8R8G8B8 && !opaque) || image.empty() ||
      image.pixels.size() < size_t(image.width) * image.height * 4)
    return std::nullopt;
  CoverageBounds bounds;
  bounds.width = image.width;
  bounds.rows.assign(image.height, {image.width, 0});
  // The first and last covering column and row (B, G, R, A in memory).
  uint32_t x0 = image.width, x1 = 0, y0 = image.height, y1 = 0;
  for (uint32_t y = 0; y < image.height; ++y) {
    const uint8_t* p = image.pixels.data() + size_t(y) * image.width * 4;
    auto& [first, last] = bounds.rows[y];
    for (uint32_t x = 0; x < image.width; ++x, p += 4) {
      if ((p[0] | p[1] | p[2]) == 0 || (!opaque && p[3] == 0)) continue;
      first = std::min(first, x);
      last = x;
    }
    if (first > last) continue;
    x0 = std::min(x0, first);
    x1 = std::max(x1, last);
    y0 = std::min(y0, y);
    y1 = y;
  }
  if (x0 > x1 || y0 > y1) return CoverageBounds{};
  bounds.u0 = CoverageBounds::Low(x0, image.width);
  bounds.v0 = CoverageBounds::Low(y0, image.height);
  bounds.u1 = CoverageBounds::High(x1, image.width);
  bounds.v1 = CoverageBounds::High(y1, image.height);
  return bounds;
}

}  // namespace lumen
