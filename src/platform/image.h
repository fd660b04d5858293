// A decoded picture in CPU memory, the hand-over point between picture
// decoding (pictures, DirectDraw Surface files, procedural textures) and the
// graphics device.
#pragma once

#include <cstddef>
#include <cstdint>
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

// Makes `pixels` `bytes` long (zeros) for a picture (or a picture file's
// bytes) about to be written whole. A large buffer asks the kernel for huge pages first: a decoded
// photograph touches thousands of fresh 4 KiB pages otherwise, and on a
// virtual machine with costly page faults that takes as long as the decode.
void SizePixels(std::vector<uint8_t>& pixels, size_t bytes);

}  // namespace lumen
