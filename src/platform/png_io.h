// PNG files of captured pictures (the headless renderer's frames, golden images).
#pragma once

#include <string>

#include "platform/image.h"

namespace lumen {

// Writes any convertible picture as 8-bit RGBA (X8R8G8B8 as opaque).
bool WritePng(const std::string& path, const Image& image, std::string* error = nullptr);
// Reads a PNG file as A8R8G8B8; an empty picture when it cannot be read.
Image ReadPng(const std::string& path, std::string* error = nullptr);

}  // namespace lumen
