/*
 * Turns a height map into a tangent-style normal map by differencing neighbouring heights, and
 * re-encodes such a map as two signed components per texel. ComputeNormalMap first flattens the
 * source to one float per texel, then reads that array at the four neighbours of each texel, so
 * the source pixels are visited only once. The two converters share one template that differs in
 * integer width and scale. Nothing is kept between calls, and unusable input yields an empty
 * image.
 */
#include "platform/normal_map.h"

#include <cmath>
#include <vector>

namespace lumen {
namespace {

// The exact size match is what lets the loops below index pixels without further bounds checks.
bool IsReadable(const Image& img) {
  return (img.format == D3DFMT_A8R8G8B8 || img.format == D3DFMT_X8R8G8B8) && img.width > 0 &&
         img.height > 0 && img.pixels.size() == size_t(img.width) * img.height * 4;
}

// Heights in [0, 1], one per texel.
std::vector<float> Heights(const Image& src, uint32_t channel) {
  const bool opaque = src.format == D3DFMT_X8R8G8B8;
  std::vector<float> h(size_t(src.width) * src.height);
  for (size_t i = 0; i < h.size(); ++i) {
    const uint8_t* p = &src.pixels[i * 4];
    const float b = p[0] / 255.0f, g = p[1] / 255.0f, r = p[2] / 255.0f;
    const float a = opaque ? 1.0f : p[3] / 255.0f;
    float sum = 0;
    int count = 0;
    auto add = [&](uint32_t bit, float v) {
      if (channel & bit) {
        sum += v;
        ++count;
      }
    };
    add(D3DX_CHANNEL_RED, r);
    add(D3DX_CHANNEL_GREEN, g);
    add(D3DX_CHANNEL_BLUE, b);
    add(D3DX_CHANNEL_ALPHA, a);
    add(D3DX_CHANNEL_LUMINANCE, 0.2125f * r + 0.7154f * g + 0.0721f * b);
    // The caller must pass at least one known channel bit, or this divides zero by zero. Red plus
    // alpha on an opaque format with red 0 gives (0 + 1) / 2 = 0.5.
    h[i] = sum / float(count);
  }
  return h;
}

// The neighbour index i + step (step = +-1) of a row or column of n texels.
uint32_t Neighbour(uint32_t i, int step, uint32_t n, bool mirror) {
  // With a single texel both directions return 0 in either mode, so the slope there is zero.
  if (step < 0 && i == 0) return mirror ? 0 : n - 1;
  if (step > 0 && i == n - 1) return mirror ? n - 1 : 0;
  return uint32_t(int64_t(i) + step);
}

// Expects n in [-1, 1]; 0 maps to 127.5, which lround takes away from zero to 128.
uint8_t PackUnit(float n) { return uint8_t(std::lround((n + 1.0f) * 0.5f * 255.0f)); }

template <typename T>
Image ConvertToSigned(const Image& normalMap, D3DFORMAT format, float scale) {
  if (!IsReadable(normalMap)) return {};
  Image out{normalMap.width, normalMap.height, format, {}};
  const size_t count = size_t(out.width) * out.height;
  out.pixels.resize(count * 2 * sizeof(T));
  // Bytes 0 and 255 map to -scale and +scale, so int8_t output spans -127 to 127 and never reaches
  // -128.
  auto toSigned = [&](uint8_t byte) {
    return std::lround((byte - 127.5f) / 127.5f * scale);
  };
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* p = &normalMap.pixels[i * 4];
    const long u = toSigned(p[2]), v = toSigned(p[1]);
    // Little-endian signed values: U first, then V.
    for (size_t k = 0; k < sizeof(T); ++k) {
      // The unsigned cast keeps the two's complement bits, so -127 is stored as 0x81.
      out.pixels[(i * 2) * sizeof(T) + k] = uint8_t(uint64_t(u) >> (8 * k));
      out.pixels[(i * 2 + 1) * sizeof(T) + k] = uint8_t(uint64_t(v) >> (8 * k));
    }
  }
  return out;
}

}  // namespace

Image ComputeNormalMap(const Image& src, uint32_t channel, float amplitude, uint32_t flags) {
  // Bits above the five channel bits are ignored, but at least one of the five must be set for
  // Heights to have a divisor.
  if (!IsReadable(src) || (channel & 0x1F) == 0 || !std::isfinite(amplitude)) return {};
  const std::vector<float> h = Heights(src, channel);
  const uint32_t w = src.width, hgt = src.height;
  const bool mirrorU = flags & D3DX_NORMALMAP_MIRROR_U;
  const bool mirrorV = flags & D3DX_NORMALMAP_MIRROR_V;
  const float sign = (flags & D3DX_NORMALMAP_INVERTSIGN) ? 1.0f : -1.0f;

  Image out{w, hgt, D3DFMT_A8R8G8B8, std::vector<uint8_t>(size_t(w) * hgt * 4)};
  for (uint32_t y = 0; y < hgt; ++y) {
    const uint32_t up = Neighbour(y, -1, hgt, mirrorV), down = Neighbour(y, 1, hgt, mirrorV);
    for (uint32_t x = 0; x < w; ++x) {
      const uint32_t left = Neighbour(x, -1, w, mirrorU), right = Neighbour(x, 1, w, mirrorU);
      // Heights 0 on the left and 1 on the right give dx = 0.5; with amplitude 1, default sign and
      // no vertical slope, the stored red, green and blue are 70, 128 and 242.
      const float dx = (h[size_t(y) * w + right] - h[size_t(y) * w + left]) * 0.5f;
      const float dy = (h[size_t(down) * w + x] - h[size_t(up) * w + x]) * 0.5f;
      const float nx = sign * dx * amplitude, ny = sign * dy * amplitude;
      const float inv = 1.0f / std::hypot(nx, ny, 1.0f);  // no overflow for large amplitudes
      uint8_t* p = &out.pixels[(size_t(y) * w + x) * 4];
      p[0] = PackUnit(inv);       // blue  = z
      p[1] = PackUnit(ny * inv);  // green = y
      p[2] = PackUnit(nx * inv);  // red   = x
      p[3] = 255;
    }
  }
  return out;
}

Image ConvertToV8U8(const Image& normalMap) {
  return ConvertToSigned<int8_t>(normalMap, D3DFMT_V8U8, 127.0f);
}

Image ConvertToV16U16(const Image& normalMap) {
  return ConvertToSigned<int16_t>(normalMap, D3DFMT_V16U16, 32767.0f);
}

}  // namespace lumen
