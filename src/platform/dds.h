// A bounded reader for DirectDraw Surface (.dds) pictures: the first surface
// of the file decoded to A8R8G8B8.
//
// Handled pixel formats: any 8/16/24/32-bit RGB, luminance or alpha-only
// layout described by contiguous bit masks (A8R8G8B8, X8R8G8B8, R8G8B8,
// R5G6B5, A1R5G5B5, A4R4G4B4, L8, A8L8, A8...), and the block-compressed
// DXT1, DXT3 and DXT5. Luminance L decodes to (L, L, L); an alpha-only
// surface to black with its alpha, as Direct3D samples them. Premultiplied
// DXT2/DXT4, the "DX10" extended header, bump (DuDv) and floating-point
// formats are refused.
//
// Every size is checked against the data before it is read; anything
// malformed or cut short yields nullopt.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "platform/image.h"

namespace lumen {

struct DdsPicture {
  Image image;             // the first mip level (for cube maps the first face,
                           // for volumes the first slice), A8R8G8B8
  uint32_t mipLevels = 1;  // levels the file declares, at least 1
};

// True when the bytes start with the "DDS " magic.
bool IsDds(std::span<const uint8_t> data);

std::optional<DdsPicture> DecodeDds(std::span<const uint8_t> data);

}  // namespace lumen
