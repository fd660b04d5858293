// A decoded picture in CPU memory, the hand-over point between picture
// decoding (pictures, DirectDraw Surface files, procedural textures) and the
// graphics device.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "platform/formats.h"

namespace lumen {

// Pixels are stored row by row, top row first, with no padding, in the byte
// order Direct3D uses for the format: A8R8G8B8 is B, G, R, A in memory
// (a little-endian 0xAARRGGBB word), V8U8 is U then V (signed bytes),
// V16U16 is U then V (signed 16-bit), A8 is one byte.
struct Image {
  uint32_t width = 0;
  uint32_t height = 0;
  D3DFORMAT format = D3DFMT_UNKNOWN;
  std::vector<uint8_t> pixels;

  bool empty() const { return width == 0 || height == 0 || pixels.empty(); }
};

// Where a mask's coverage (its luminance times its alpha) can be above zero,
// in texture coordinates: outside the rectangle every texel that a bilinear
// sample of the top level reads is black or fully transparent. A side that
// reaches the picture's edge is open (±infinity), as clamped addressing
// repeats the edge beyond it.
struct CoverageBounds {
  float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
  // Each texel row's first and last covering column (first > last: none),
  // top row first, for a draw a band of rows at a time; empty when only the
  // rectangle is known.
  std::vector<std::pair<uint32_t, uint32_t>> rows;
  uint32_t width = 0;  // texels in a row

  bool Empty() const { return !(u0 < u1 && v0 < v1); }
  // The rectangle's sides for the covering columns `first` to `last` of a
  // picture `size` texels across (or rows of one `size` high).
  static float Low(uint32_t first, uint32_t size);
  static float High(uint32_t last, uint32_t size);
};

// The coverage bounds of an A8R8G8B8 or X8R8G8B8 picture (an empty
// rectangle when no texel covers anything); nothing for other formats.
std::optional<CoverageBounds> MeasureCoverage(const Image& image);

// Makes `pixels` `bytes` long (zeros) for a picture (or a picture file's
// bytes) about to be written whole. A large buffer asks the kernel for huge pages first: a decoded
// photograph touches thousands of fresh 4 KiB pages otherwise, and on a
// virtual machine with costly page faults that takes as long as the decode.
void SizePixels(std::vector<uint8_t>& pixels, size_t bytes);

}  // namespace lumen
