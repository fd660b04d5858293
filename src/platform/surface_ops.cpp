/*
 * Reads surfaces back into plain images, converts and resizes those images on the CPU, and uploads
 * the results to texture levels. Pixels pass through float RGBA: Load unpacks a texel, the filters
 * blend in float, and Store rounds back to the format's bits. Failure travels as an empty Image
 * through the image functions, and the two D3DX entry points turn it into D3DERR_INVALIDCALL. A
 * surface copy runs in a fixed order: read, colour key, resize, convert, upload.
 */
#include "platform/surface_ops.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/device_core.h"

namespace lumen {

namespace {

struct Rgba {
  float r = 0, g = 0, b = 0, a = 0;
};

uint16_t Read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
void Write16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
// Maps the field's largest value to exactly 1: for 0xF800, Bits(v, 11, 5) gives 31 / 31 = 1.0.
float Bits(uint32_t value, uint32_t shift, uint32_t bits) {
  const uint32_t max = (1u << bits) - 1;
  return static_cast<float>((value >> shift) & max) / static_cast<float>(max);
}
// Clamps before rounding so that an out-of-range value cannot spill into neighbouring fields when
// Store shifts and ORs them. Halves round up: 0.5 in 8 bits is 127.5, stored as 128.
uint32_t Quantize(float v, uint32_t bits) {
  const float max = static_cast<float>((1u << bits) - 1);
  return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * max));
}
// Two's complement has one more negative step than positive: -128 / 127 falls below -1 and is
// clamped, so -128 and -127 both load as -1, and QuantizeSigned writes either back as -127.
float Signed(int32_t v, float max) { return std::max(-1.0f, static_cast<float>(v) / max); }
int32_t QuantizeSigned(float v, float max) { return static_cast<int32_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * max)); }

// Must list the same formats as the switches in Load and Store. A format accepted here but absent
// there would load as zeros or leave its texels unwritten, with no error.
bool Convertible(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_A8R8G8B8: case D3DFMT_X8R8G8B8: case D3DFMT_R8G8B8: case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5: case D3DFMT_A1R5G5B5: case D3DFMT_A4R4G4B4: case D3DFMT_X4R4G4B4:
    case D3DFMT_A8: case D3DFMT_V8U8: case D3DFMT_V16U16:
      return true;
    default:
      return false;
  }
}

// Format names run from the highest bits to the lowest while the bytes are little-endian, so blue
// comes first in memory. Channels a format lacks get fixed values: alpha is 1 without an alpha
// field, A8 has black colour, and signed formats get blue and alpha 1.
Rgba Load(D3DFORMAT format, const uint8_t* p) {
  switch (format) {
    case D3DFMT_A8R8G8B8: return {p[2] / 255.0f, p[1] / 255.0f, p[0] / 255.0f, p[3] / 255.0f};
    case D3DFMT_X8R8G8B8: return {p[2] / 255.0f, p[1] / 255.0f, p[0] / 255.0f, 1.0f};
    case D3DFMT_R8G8B8: return {p[2] / 255.0f, p[1] / 255.0f, p[0] / 255.0f, 1.0f};
    case D3DFMT_R5G6B5: { const uint16_t v = Read16(p); return {Bits(v, 11, 5), Bits(v, 5, 6), Bits(v, 0, 5), 1.0f}; }
    case D3DFMT_X1R5G5B5: { const uint16_t v = Read16(p); return {Bits(v, 10, 5), Bits(v, 5, 5), Bits(v, 0, 5), 1.0f}; }
    case D3DFMT_A1R5G5B5: { const uint16_t v = Read16(p); return {Bits(v, 10, 5), Bits(v, 5, 5), Bits(v, 0, 5), Bits(v, 15, 1)}; }
    case D3DFMT_A4R4G4B4: { const uint16_t v = Read16(p); return {Bits(v, 8, 4), Bits(v, 4, 4), Bits(v, 0, 4), Bits(v, 12, 4)}; }
    case D3DFMT_X4R4G4B4: { const uint16_t v = Read16(p); return {Bits(v, 8, 4), Bits(v, 4, 4), Bits(v, 0, 4), 1.0f}; }
    case D3DFMT_A8: return {0, 0, 0, p[0] / 255.0f};
    case D3DFMT_V8U8: return {Signed(static_cast<int8_t>(p[0]), 127.0f), Signed(static_cast<int8_t>(p[1]), 127.0f), 1, 1};
    case D3DFMT_V16U16:
      return {Signed(static_cast<int16_t>(Read16(p)), 32767.0f), Signed(static_cast<int16_t>(Read16(p + 2)), 32767.0f), 1, 1};
    default: return {};
  }
}

// Unused X bits are written as ones, so the texel also reads as opaque if its bits are taken as
// the matching alpha format. One-bit alpha is set from 0.5 upwards.
void Store(D3DFORMAT format, const Rgba& c, uint8_t* p) {
  switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
      p[0] = static_cast<uint8_t>(Quantize(c.b, 8));
      p[1] = static_cast<uint8_t>(Quantize(c.g, 8));
      p[2] = static_cast<uint8_t>(Quantize(c.r, 8));
      p[3] = static_cast<uint8_t>(format == D3DFMT_X8R8G8B8 ? 255 : Quantize(c.a, 8));
      break;
    case D3DFMT_R8G8B8:
      p[0] = static_cast<uint8_t>(Quantize(c.b, 8));
      p[1] = static_cast<uint8_t>(Quantize(c.g, 8));
      p[2] = static_cast<uint8_t>(Quantize(c.r, 8));
      break;
    case D3DFMT_R5G6B5: Write16(p, Quantize(c.r, 5) << 11 | Quantize(c.g, 6) << 5 | Quantize(c.b, 5)); break;
    case D3DFMT_X1R5G5B5: Write16(p, 0x8000 | Quantize(c.r, 5) << 10 | Quantize(c.g, 5) << 5 | Quantize(c.b, 5)); break;
    case D3DFMT_A1R5G5B5:
      Write16(p, Quantize(c.a, 1) << 15 | Quantize(c.r, 5) << 10 | Quantize(c.g, 5) << 5 | Quantize(c.b, 5));
      break;
    case D3DFMT_A4R4G4B4:
      Write16(p, Quantize(c.a, 4) << 12 | Quantize(c.r, 4) << 8 | Quantize(c.g, 4) << 4 | Quantize(c.b, 4));
      break;
    case D3DFMT_X4R4G4B4: Write16(p, 0xF000 | Quantize(c.r, 4) << 8 | Quantize(c.g, 4) << 4 | Quantize(c.b, 4)); break;
    case D3DFMT_A8: p[0] = static_cast<uint8_t>(Quantize(c.a, 8)); break;
    case D3DFMT_V8U8:
      p[0] = static_cast<uint8_t>(static_cast<int8_t>(QuantizeSigned(c.r, 127.0f)));
      p[1] = static_cast<uint8_t>(static_cast<int8_t>(QuantizeSigned(c.g, 127.0f)));
      break;
    case D3DFMT_V16U16:
      Write16(p, static_cast<uint16_t>(static_cast<int16_t>(QuantizeSigned(c.r, 32767.0f))));
      Write16(p + 2, static_cast<uint16_t>(static_cast<int16_t>(QuantizeSigned(c.g, 32767.0f))));
      break;
    default: break;
  }
}

// Expects tightly packed rows, with texel i at byte i * bpp and no padding between rows.
std::vector<Rgba> ToFloat(const Image& image) {
  std::vector<Rgba> out(size_t(image.width) * image.height);
  const uint32_t bpp = BytesPerTexel(image.format);
  for (size_t i = 0; i < out.size(); ++i) out[i] = Load(image.format, image.pixels.data() + i * bpp);
  return out;
}

Image FromFloat(const std::vector<Rgba>& texels, uint32_t width, uint32_t height, D3DFORMAT format) {
  Image image;
  image.width = width;
  image.height = height;
  image.format = format;
  const uint32_t bpp = BytesPerTexel(format);
  image.pixels.assign(size_t(width) * height * bpp, 0);
  for (size_t i = 0; i < texels.size(); ++i) Store(format, texels[i], image.pixels.data() + i * bpp);
  return image;
}

// Weights of the source texels for each destination texel along one axis.
struct Tap {
  uint32_t index;
  float weight;
};
// Both sizes must be at least 1, since sourceSize - 1 would wrap at zero. The weights for each
// destination texel add up to 1 within rounding, so flat colours keep their value.
std::vector<std::vector<Tap>> AxisWeights(uint32_t sourceSize, uint32_t destSize, uint32_t filter) {
  std::vector<std::vector<Tap>> taps(destSize);
  const double scale = double(sourceSize) / destSize;
  for (uint32_t d = 0; d < destSize; ++d) {
    auto& t = taps[d];
    if (filter == D3DX_FILTER_POINT) {
      // Samples at the destination texel's centre: going from 4 to 2 texels, d = 0 gives 0.5 * 2 =
      // 1 and d = 1 gives 3.
      t.push_back({std::min(sourceSize - 1, static_cast<uint32_t>((d + 0.5) * scale)), 1.0f});
    } else if (filter == D3DX_FILTER_LINEAR) {
      // Subtracting 0.5 converts from texel edges to texel centres. Going from 2 to 4, d = 0 gives
      // -0.25, clamped to texel 0, while d = 1 gives 0.25, a mix of 0.75 and 0.25. At most two
      // texels are used, so a strong reduction skips the others.
      const double x = std::clamp((d + 0.5) * scale - 0.5, 0.0, double(sourceSize - 1));
      const uint32_t x0 = static_cast<uint32_t>(x);
      const uint32_t x1 = std::min(x0 + 1, sourceSize - 1);
      const float f = static_cast<float>(x - x0);
      t.push_back({x0, 1.0f - f});
      if (x1 != x0) t.push_back({x1, f});
    } else {
      // Area coverage: the destination texel spans [d, d + 1) × scale in the source.
      const double begin = d * scale, end = (d + 1) * scale;
      // Going from 3 to 2, scale is 1.5 and d = 0 spans [0, 1.5): texel 0 overlaps by 1 and texel
      // 1 by 0.5, giving weights 2/3 and 1/3.
      for (uint32_t s = static_cast<uint32_t>(begin); s < sourceSize && s < end; ++s) {
        const double overlap = std::min(end, s + 1.0) - std::max(begin, double(s));
        // Drops slivers that exist only because begin or end was rounded slightly past a texel
        // edge.
        if (overlap > 1e-9) t.push_back({s, static_cast<float>(overlap / scale)});
      }
    }
  }
  return taps;
}

}  // namespace

// The equality test comes first, so an image already in the wanted format is returned as it is,
// even in a format that Load cannot read.
Image ConvertImage(const Image& source, D3DFORMAT format) {
  if (source.format == format) return source;
  if (source.empty() || !Convertible(source.format) || !Convertible(format)) return Image{};
  return FromFloat(ToFloat(source), source.width, source.height, format);
}

Image ResampleImage(const Image& source, uint32_t width, uint32_t height, uint32_t filter) {
  if (source.empty() || width == 0 || height == 0 || !Convertible(source.format)) return Image{};
  // The low byte selects the filter; higher bits are option flags and are ignored here. An
  // all-ones D3DX_DEFAULT becomes 0xFF, which is above D3DX_FILTER_BOX and so also ends up as
  // TRIANGLE.
  filter &= 0xFF;
  if (filter == D3DX_DEFAULT || filter == 0 || filter > D3DX_FILTER_BOX) filter = D3DX_FILTER_TRIANGLE;
  // At equal sizes each filter would reproduce the source texels, so the work is skipped.
  if (width == source.width && height == source.height) return source;
  // Source texels are read as they are needed rather than converted all at
  // once: a large frame scaled down would otherwise first become a float copy
  // four times its size.
  const uint32_t bpp = BytesPerTexel(source.format);
  const auto texel = [&](uint32_t x, uint32_t y) {
    return Load(source.format, source.pixels.data() + (size_t(y) * source.width + x) * bpp);
  };
  std::vector<Rgba> out(size_t(width) * height);
  if (filter == D3DX_FILTER_NONE) {
    for (uint32_t y = 0; y < std::min(height, source.height); ++y) {
      for (uint32_t x = 0; x < std::min(width, source.width); ++x) out[size_t(y) * width + x] = texel(x, y);
    }
    return FromFloat(out, width, height, source.format);
  }
  const auto xTaps = AxisWeights(source.width, width, filter);
  const auto yTaps = AxisWeights(source.height, height, filter);
  // The filters are separable, so width is resized first for each source row and height
  // afterwards. Shrinking 1920 × 1080 to 480 × 270 keeps 480 × 1080 float texels here. Values stay
  // in float between the passes and are rounded once, at the end.
  std::vector<Rgba> rows(size_t(width) * source.height);
  for (uint32_t y = 0; y < source.height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      Rgba sum;
      for (const Tap& t : xTaps[x]) {
        const Rgba c = texel(t.index, y);
        sum.r += c.r * t.weight; sum.g += c.g * t.weight; sum.b += c.b * t.weight; sum.a += c.a * t.weight;
      }
      rows[size_t(y) * width + x] = sum;
    }
  }
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      Rgba sum;
      for (const Tap& t : yTaps[y]) {
        const Rgba& c = rows[size_t(t.index) * width + x];
        sum.r += c.r * t.weight; sum.g += c.g * t.weight; sum.b += c.b * t.weight; sum.a += c.a * t.weight;
      }
      out[size_t(y) * width + x] = sum;
    }
  }
  return FromFloat(out, width, height, source.format);
}

Image ReadSurfacePixels(DeviceCore& core, const Surface& surface) {
  Image image;
  if (!core.EnsureCurrent() || !surface.valid() || surface.kind() == Surface::Kind::DepthStencil) return image;
  if (surface.texture() && surface.texture()->pool() == D3DPOOL_MANAGED) {
    return surface.texture()->ReadLevel(surface.level());
  }
  core.gl.BindReadFramebuffer(core.readFbo);
  if (surface.texture()) {
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, surface.texture()->glName(),
                           static_cast<GLint>(surface.level()));
  } else {
    glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, surface.renderbuffer());
  }
  image.width = surface.width();
  image.height = surface.height();
  image.format = D3DFMT_A8R8G8B8;
  image.pixels.resize(size_t(image.width) * image.height * 4);
  // BGRA bytes match the A8R8G8B8 layout Load expects, and four-byte texels need no row padding at
  // GL's default pack alignment of 4.
  glReadPixels(0, 0, static_cast<GLsizei>(image.width), static_cast<GLsizei>(image.height), GL_BGRA,
               GL_UNSIGNED_BYTE, image.pixels.data());
  // Attaching renderbuffer 0 clears the attachment whether it held a texture or a renderbuffer, so
  // the shared framebuffer keeps no hold on the surface's storage.
  glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
  return image;
}

HRESULT D3DXLoadSurfaceFromSurface(Surface& destination, const Surface& source, uint32_t filter, D3DCOLOR colorKey) {
  Texture* texture = destination.texture();
  if (!texture || !source.valid() || !texture->core() || !texture->core()->alive()) return D3DERR_INVALIDCALL;
  Image pixels = ReadSurfacePixels(*texture->core(), source);
  if (pixels.empty()) return D3DERR_INVALIDCALL;
  // Keying precedes resizing because filtering would blend key texels with their neighbours and
  // spoil the exact match. Alpha takes part in the comparison: 0xFF000000 matches opaque black
  // only.
  if (colorKey != 0) {
    pixels = ConvertImage(pixels, D3DFMT_A8R8G8B8);
    for (size_t i = 0; i + 3 < pixels.pixels.size(); i += 4) {
      uint32_t argb;
      std::memcpy(&argb, &pixels.pixels[i], 4);
      if (argb == colorKey) std::memset(&pixels.pixels[i], 0, 4);
    }
  }
  D3DFORMAT target = texture->format();
  // Store cannot write block formats, so UploadLevel is given A8R8G8B8 for them.
  if (target == D3DFMT_DXT1 || target == D3DFMT_DXT3 || target == D3DFMT_DXT5) target = D3DFMT_A8R8G8B8;
  // Resample in the richer of the two formats, then convert.
  const Image resized = ResampleImage(pixels, destination.width(), destination.height(), filter);
  // An empty image from a failed resize stays empty here, so the one check below covers both
  // steps.
  const Image converted = ConvertImage(resized, target);
  if (converted.empty()) return D3DERR_INVALIDCALL;
  return texture->UploadLevel(destination.level(), converted);
}

HRESULT D3DXFilterTexture(Texture& texture, uint32_t sourceLevel, uint32_t filter) {
  if (texture.pool() != D3DPOOL_MANAGED || sourceLevel >= texture.GetLevelCount()) return D3DERR_INVALIDCALL;
  // Must be replaced before ResampleImage, which would choose TRIANGLE; AxisWeights computes the
  // same area weights for both.
  if (filter == D3DX_DEFAULT) filter = D3DX_FILTER_BOX;
  Image previous = texture.ReadLevel(sourceLevel);
  for (uint32_t level = sourceLevel + 1; level < texture.GetLevelCount(); ++level) {
    D3DSURFACE_DESC desc;
    texture.GetLevelDesc(level, &desc);
    // Each level is made from the one just above it, for example 256 to 128 to 64, not from
    // sourceLevel directly. If a level fails, those already uploaded keep their new contents.
    previous = ResampleImage(previous, desc.Width, desc.Height, filter);
    if (previous.empty() || FAILED(texture.UploadLevel(level, previous))) return D3DERR_INVALIDCALL;
  }
  return D3D_OK;
}

}  // namespace lumen
