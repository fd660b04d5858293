// PNG files of captured pictures (the headless renderer's frames, golden images).
#pragma once

#include <string>

#include "platform/image.h"

namespace lumen {

// zlib's levels: 0 stores, 9 squeezes hardest. The fast levels (up to 2)
// keep one cheap row filter; the others let libpng pick a filter per row,
// which finds smaller files for several times the work.
constexpr int kPngFastCompression = 1;
constexpr int kPngSmallCompression = 6;

// Writes any convertible picture as 8-bit RGB when every pixel is opaque
// (X8R8G8B8 always is) and as RGBA otherwise.
bool WritePng(const std::string& path, const Image& image, std::string* error = nullptr,
              int compression = kPngSmallCompression);
// Reads a PNG file as A8R8G8B8; an empty picture when it cannot be read.
Image ReadPng(const std::string& path, std::string* error = nullptr);

}  // namespace lumen
