// WebP pictures to A8R8G8B8 images with libwebp, scaled down by the decoder
// itself when a smaller size is asked for (the full-size picture is never
// held). Animated WebP files are refused here; their first frame is not
// what a still picture should show on its own.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "platform/image.h"
#include "platform/picture_scale.h"

namespace lumen {

// "RIFF" size "WEBP": the container every WebP file starts with.
bool IsWebp(std::span<const uint8_t> bytes);
// The picture's size from its header; nullopt when it cannot be read.
std::optional<PictureSize> WebpSize(std::span<const uint8_t> bytes);
// Decodes at `size` (the file's own size or smaller, keeping its aspect).
std::optional<Image> DecodeWebp(std::span<const uint8_t> bytes, PictureSize size);

}  // namespace lumen
