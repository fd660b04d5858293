// Whole-surface operations of D3DX: copies between surfaces with format
// conversion and resampling, mip-level filtering, and the pixel conversions
// and resampling they rest on (usable on plain images too).
#pragma once

#include <cstdint>
#include <memory>

#include "platform/image.h"
#include "platform/render_states.h"
#include "platform/texture.h"

namespace lumen {

struct DeviceCore;

// The texels of a surface, top row first: render targets and the back buffer
// read back as A8R8G8B8, managed texture levels in their own format.
Image ReadSurfacePixels(DeviceCore& core, const Surface& surface);

// Converts a picture between formats through floating-point RGBA. Signed
// formats (V8U8, V16U16) carry u and v in red and green in [-1, 1]; the
// conversion does not remap between signed and unsigned ranges. Block
// formats are not accepted (their pictures are already A8R8G8B8).
Image ConvertImage(const Image& source, D3DFORMAT format);

// Resamples a picture to width × height (format kept) with a D3DX filter:
// NONE copies without scaling (outside the source is transparent black),
// POINT takes the nearest texel, LINEAR interpolates, TRIANGLE and BOX
// weight each source texel by the area it covers in the destination texel.
Image ResampleImage(const Image& source, uint32_t width, uint32_t height, uint32_t filter);

// Copies a whole surface into another of any size and (texture) format.
// Texels equal to colorKey (as A8R8G8B8, when non-zero) become transparent
// black. The destination must be a texture level; the source any colour surface.
HRESULT D3DXLoadSurfaceFromSurface(Surface& destination, const Surface& source, uint32_t filter,
                                   D3DCOLOR colorKey = 0);

// Fills the levels below sourceLevel of a texture from it (D3DX_DEFAULT: box filter).
HRESULT D3DXFilterTexture(Texture& texture, uint32_t sourceLevel, uint32_t filter);

}  // namespace lumen
