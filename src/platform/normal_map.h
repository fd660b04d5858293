// Normal maps from height maps, with the semantics of D3DXComputeNormalMap,
// and their conversion to the signed bump formats V8U8 and V16U16.
#pragma once

#include <cstdint>

#include "platform/image.h"

namespace lumen {

// Channel selection; D3DX numbers blue before green.
enum : uint32_t {
  D3DX_CHANNEL_RED = 1 << 0,
  D3DX_CHANNEL_BLUE = 1 << 1,
  D3DX_CHANNEL_GREEN = 1 << 2,
  D3DX_CHANNEL_ALPHA = 1 << 3,
  D3DX_CHANNEL_LUMINANCE = 1 << 4,
};

enum : uint32_t {
  D3DX_NORMALMAP_MIRROR_U = 0x00010000,
  D3DX_NORMALMAP_MIRROR_V = 0x00020000,
  D3DX_NORMALMAP_MIRROR = 0x00030000,
  D3DX_NORMALMAP_INVERTSIGN = 0x00080000,
  D3DX_NORMALMAP_COMPUTE_OCCLUSION = 0x00100000,  // accepted, not computed: alpha stays 255
};

// Builds an A8R8G8B8 normal map of the source's size from an A8R8G8B8 or
// X8R8G8B8 height map (X8R8G8B8 alpha reads as 1).
//
// Height h is the selected channel in [0, 1]; several channel bits average
// their channels; luminance weighs R, G, B by 0.2125, 0.7154, 0.0721. At each
// texel the slopes are central differences, dh/dx = (h[x+1] - h[x-1]) / 2 and
// dh/dy likewise along rows (y grows downwards, with the texture's v).
// Neighbours beyond an edge wrap to the other side, or with the MIRROR flags
// reflect onto the edge texel itself (texture mirror addressing). The normal is
// normalize(-dh/dx * amplitude, -dh/dy * amplitude, 1); INVERTSIGN negates x
// and y. It is stored as round((n + 1) / 2 * 255) in R, G, B with A = 255,
// so a flat map is (128, 128, 255).
//
// Returns an empty image for an empty or unsupported source, no channel bit
// or a non-finite amplitude.
Image ComputeNormalMap(const Image& src, uint32_t channel, float amplitude, uint32_t flags = 0);

// Signed bump maps from a normal map made above: U from the normal's x (red),
// V from its y (green), each n * 127 (V8U8) or n * 32767 (V16U16), rounded,
// where n = (byte - 127.5) / 127.5: a flat 128 gives 0 in V8U8 and 128 in
// V16U16, the half-step an 8-bit normal map cannot avoid.
Image ConvertToV8U8(const Image& normalMap);
Image ConvertToV16U16(const Image& normalMap);

}  // namespace lumen
