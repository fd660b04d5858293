// PNG files of captured pictures (the headless renderer's frames, golden images).
#pragma once

#include <cstddef>
#include <string>

#include "platform/image.h"

namespace lumen {

// zlib's levels: 0 stores, 9 squeezes hardest. The fast levels (1 and 2)
// keep one cheap row filter, SUB, which halves what a photograph leaves to
// compress, and are compressed by ISA-L at its level of the same number;
// the others go through libpng and zlib, which pick a filter per row at
// the higher levels and find smaller files for several times the work.
constexpr int kPngFastCompression = 1;
constexpr int kPngSmallCompression = 6;
// The compressed stream of a file written at a fast level is cut into
// IDAT chunks of this many bytes, the last one shorter.
constexpr size_t kPngIdatBytes = size_t(256) << 10;

// Writes any convertible picture as 8-bit RGB when every pixel is opaque
// (X8R8G8B8 always is) and as RGBA otherwise.
bool WritePng(const std::string& path, const Image& image, std::string* error = nullptr,
              int compression = kPngSmallCompression);
// Reads a PNG file as A8R8G8B8; an empty picture when it cannot be read.
Image ReadPng(const std::string& path, std::string* error = nullptr);

}  // namespace lumen
