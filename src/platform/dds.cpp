/*
 * Turns the bytes of a DDS file into one 32-bit picture plus a mip count. DecodeDds checks the
 * size, the header and the dimensions, then hands the bytes after the header either to the block
 * decoder or to the bit-mask decoder. Each of those checks that enough bytes are present before it
 * allocates the picture, and both write through PutPixel. The small readers do no bounds checks of
 * their own, so they rely on these earlier tests. A refusal at any stage comes back as an empty
 * optional.
 */
#include "platform/dds.h"

#include <algorithm>
#include <bit>

#include "platform/picture_decode.h"

namespace lumen {
namespace {

// File layout: the magic, then a 124-byte header whose pixel format block
// (32 bytes) starts 72 bytes in; pixel data follows at byte 128.
constexpr uint32_t kMagic = 0x20534444;  // "DDS "
constexpr size_t kHeaderSize = 124;
constexpr size_t kPixelFormatSize = 32;
constexpr size_t kDataOffset = 4 + kHeaderSize;

constexpr uint32_t kFlagMipMapCount = 0x20000;  // DDSD_MIPMAPCOUNT
constexpr uint32_t kPfAlphaPixels = 0x1;        // DDPF_ALPHAPIXELS
constexpr uint32_t kPfAlpha = 0x2;              // DDPF_ALPHA
constexpr uint32_t kPfFourCC = 0x4;             // DDPF_FOURCC
constexpr uint32_t kPfRgb = 0x40;               // DDPF_RGB
constexpr uint32_t kPfLuminance = 0x20000;      // DDPF_LUMINANCE

// Assembles the value byte by byte, so it needs no alignment and does not depend on the host's
// byte order. The caller guarantees four bytes from at.
uint32_t ReadU32(std::span<const uint8_t> d, size_t at) {
  return uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 | uint32_t(d[at + 2]) << 16 |
         uint32_t(d[at + 3]) << 24;
}

uint16_t ReadU16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

void PutPixel(Image& img, uint32_t x, uint32_t y, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  // Stored as blue, green, red, alpha, the little-endian byte order of A8R8G8B8. x and y must lie
  // inside the picture; the index is widened before multiplying.
  uint8_t* p = &img.pixels[(size_t(y) * img.width + x) * 4];
  p[0] = b;
  p[1] = g;
  p[2] = r;
  p[3] = a;
}

// One channel described by a bit mask, widened to 8 bits with rounding.
struct Channel {
  // A mask of 0 means the channel is absent, which is valid and differs from the empty optional
  // returned for a malformed mask.
  uint32_t mask = 0;
  int shift = 0;
  uint32_t max = 0;

  // A mask must be one contiguous run of bits inside the pixel.
  static std::optional<Channel> From(uint32_t mask, uint32_t bitCount) {
    Channel c;
    if (mask == 0) return c;
    // The width test comes first because shifting a 32-bit value by 32 is undefined.
    if (bitCount < 32 && (mask >> bitCount) != 0) return std::nullopt;
    c.mask = mask;
    c.shift = std::countr_zero(mask);
    const uint32_t run = mask >> c.shift;
    // A solid run plus one shares no bit with itself: 0x1F & 0x20 is 0, while 0x1B & 0x1C is 0x18
    // and is refused. A full 32-bit mask wraps to 0 and passes.
    if ((run & (run + 1)) != 0) return std::nullopt;  // holes in the mask
    c.max = run;
    return c;
  }

  uint8_t Get(uint32_t pixel, uint8_t absent) const {
    if (mask == 0) return absent;
    // Held in 64 bits because a wide mask times 255 would overflow 32. For a 5-bit channel the
    // value 16 gives (4080 + 15) / 31 = 132, and the maximum 31 gives 255.
    const uint64_t v = (pixel & mask) >> shift;
    return uint8_t((v * 255 + max / 2) / max);
  }
};

std::optional<Image> DecodeMasked(std::span<const uint8_t> src, uint32_t width, uint32_t height,
                                  uint32_t pfFlags, uint32_t bitCount, const uint32_t masks[4]) {
  if (bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32) return std::nullopt;
  // Luminance wins when both flags are set, and its level is then read through the red mask.
  const bool luminance = pfFlags & kPfLuminance;
  const bool rgb = (pfFlags & kPfRgb) && !luminance;
  const bool hasAlpha = pfFlags & (kPfAlphaPixels | kPfAlpha);
  // The alpha mask counts only when the flags announce alpha, so a stray mask in an X8R8G8B8 file
  // leaves the picture opaque. The colour masks are checked even where they go unused.
  auto r = Channel::From(masks[0], bitCount), g = Channel::From(masks[1], bitCount),
       b = Channel::From(masks[2], bitCount), a = Channel::From(hasAlpha ? masks[3] : 0, bitCount);
  if (!r || !g || !b || !a) return std::nullopt;
  if (rgb && (!r->mask || !g->mask || !b->mask)) return std::nullopt;
  if (luminance && !r->mask) return std::nullopt;
  if (!rgb && !luminance && !a->mask) return std::nullopt;  // alpha-only needs its mask

  const size_t bytesPerPixel = bitCount / 8;
  const size_t rowBytes = size_t(width) * bytesPerPixel;
  // Counts the whole rows present. Dividing avoids an overflowing product, and the divisor cannot
  // be 0 because DecodeDds has refused a zero width.
  if (src.size() / rowBytes < height) return std::nullopt;

  Image img{width, height, D3DFMT_A8R8G8B8, std::vector<uint8_t>(size_t(width) * height * 4)};
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* row = src.data() + y * rowBytes;
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t* p = row + x * bytesPerPixel;
      uint32_t pixel = 0;
      // Gathers one to four bytes, lowest first, which also covers 24-bit pixels that no plain
      // integer type can load.
      for (size_t i = 0; i < bytesPerPixel; ++i) pixel |= uint32_t(p[i]) << (8 * i);
      const uint8_t alpha = a->Get(pixel, 255);
      if (rgb) {
        PutPixel(img, x, y, r->Get(pixel, 0), g->Get(pixel, 0), b->Get(pixel, 0), alpha);
      } else if (luminance) {
        const uint8_t l = r->Get(pixel, 0);
        PutPixel(img, x, y, l, l, l, alpha);
      } else {
        PutPixel(img, x, y, 0, 0, 0, alpha);
      }
    }
  }
  return img;
}

struct Rgba {
  uint8_t r = 0, g = 0, b = 0, a = 255;
};

Rgba Expand565(uint16_t c) {
  const uint32_t r = c >> 11, g = (c >> 5) & 63, b = c & 31;
  // The top bits are repeated in the low ones so that the range reaches both ends: red 31 becomes
  // 248 | 7 = 255, and 16 becomes 128 | 4 = 132.
  return {uint8_t(r << 3 | r >> 2), uint8_t(g << 2 | g >> 4), uint8_t(b << 3 | b >> 2), 255};
}

Rgba Mix(Rgba p, Rgba q, int wp, int wq) {
  const int sum = wp + wq;
  // The weighted mean is truncated: 255 and 0 with weights 2 and 1 give 170.
  return {uint8_t((p.r * wp + q.r * wq) / sum), uint8_t((p.g * wp + q.g * wq) / sum),
          uint8_t((p.b * wp + q.b * wq) / sum), 255};
}

// The colour half of a block: two 565 end points and 2-bit indices. When the
// first end point is not greater than the second, a DXT1 block uses its
// three-colour mode whose fourth entry is transparent black; DXT3/DXT5 always
// use four colours.
void ColourPalette(const uint8_t* block, bool allowThreeColour, Rgba out[4]) {
  // The mode depends on the raw 16-bit values, so they are compared before being expanded.
  const uint16_t c0 = ReadU16(block), c1 = ReadU16(block + 2);
  out[0] = Expand565(c0);
  out[1] = Expand565(c1);
  if (c0 > c1 || !allowThreeColour) {
    out[2] = Mix(out[0], out[1], 2, 1);
    out[3] = Mix(out[0], out[1], 1, 2);
  } else {
    out[2] = Mix(out[0], out[1], 1, 1);
    out[3] = {0, 0, 0, 0};
  }
}

// DXT5 alpha: two 8-bit end points and 3-bit indices over 48 bits.
void AlphaPalette(uint8_t a0, uint8_t a1, uint8_t out[8]) {
  out[0] = a0;
  out[1] = a1;
  // The order of the end points selects the mode. With 255 and 0 there are six steps between them,
  // from 218 down to 36; with 0 and 255 there are four, 51, 102, 153 and 204, followed by fixed
  // entries 0 and 255.
  if (a0 > a1) {
    for (int i = 1; i < 7; ++i) out[i + 1] = uint8_t(((7 - i) * a0 + i * a1) / 7);
  } else {
    for (int i = 1; i < 5; ++i) out[i + 1] = uint8_t(((5 - i) * a0 + i * a1) / 5);
    out[6] = 0;
    out[7] = 255;
  }
}

std::optional<Image> DecodeBlocks(std::span<const uint8_t> src, uint32_t width, uint32_t height,
                                  uint32_t fourCC) {
  const size_t blockBytes = fourCC == D3DFMT_DXT1 ? 8 : 16;
  // Rounded up to whole blocks, so a width of 5 takes two blocks per row.
  const size_t blocksX = (size_t(width) + 3) / 4, blocksY = (size_t(height) + 3) / 4;
  if (src.size() / blockBytes / blocksX < blocksY) return std::nullopt;

  Image img{width, height, D3DFMT_A8R8G8B8, std::vector<uint8_t>(size_t(width) * height * 4)};
  for (size_t by = 0; by < blocksY; ++by) {
    for (size_t bx = 0; bx < blocksX; ++bx) {
      const uint8_t* block = src.data() + (by * blocksX + bx) * blockBytes;
      // DXT3 and DXT5 blocks store eight bytes of alpha before the colour half; a DXT1 block is
      // the colour half alone.
      const uint8_t* colour = fourCC == D3DFMT_DXT1 ? block : block + 8;
      Rgba palette[4];
      ColourPalette(colour, fourCC == D3DFMT_DXT1, palette);
      const uint32_t colourBits = ReadU32({colour, 8}, 4);
      uint8_t alphas[8];
      uint64_t alphaBits = 0;
      if (fourCC == D3DFMT_DXT5) {
        AlphaPalette(block[0], block[1], alphas);
        for (int i = 0; i < 6; ++i) alphaBits |= uint64_t(block[2 + i]) << (8 * i);
      }
      for (uint32_t py = 0; py < 4; ++py) {
        for (uint32_t px = 0; px < 4; ++px) {
          const uint32_t x = uint32_t(bx * 4 + px), y = uint32_t(by * 4 + py);
          if (x >= width || y >= height) continue;  // edge blocks hang over the picture
          // Texels are numbered row by row from the lowest bits up: px = 1, py = 2 is texel 9,
          // with its colour index in bits 18 and 19 and its DXT5 alpha index in bits 27 to 29.
          const uint32_t i = py * 4 + px;
          Rgba c = palette[(colourBits >> (2 * i)) & 3];
          if (fourCC == D3DFMT_DXT3) {
            const uint8_t nibble = (block[i / 2] >> (4 * (i % 2))) & 15;
            // Multiplying by 17 spreads four bits evenly over eight: 15 becomes 255 and 8 becomes
            // 136. DXT1 keeps the alpha of its palette entry.
            c.a = uint8_t(nibble * 17);
          } else if (fourCC == D3DFMT_DXT5) {
            c.a = alphas[(alphaBits >> (3 * i)) & 7];
          }
          PutPixel(img, x, y, c.r, c.g, c.b, c.a);
        }
      }
    }
  }
  return img;
}

}  // namespace

bool IsDds(std::span<const uint8_t> data) {
  return data.size() >= 4 && ReadU32(data, 0) == kMagic;
}

std::optional<DdsPicture> DecodeDds(std::span<const uint8_t> data) {
  // Once 128 bytes are known to be there, every fixed header offset read below lies inside the
  // data.
  if (data.size() < kDataOffset || !IsDds(data)) return std::nullopt;
  if (ReadU32(data, 4) != kHeaderSize || ReadU32(data, 76) != kPixelFormatSize) {
    return std::nullopt;
  }
  const uint32_t flags = ReadU32(data, 8);
  const uint32_t height = ReadU32(data, 12);
  const uint32_t width = ReadU32(data, 16);
  const uint32_t mipCount = ReadU32(data, 28);
  const uint32_t pfFlags = ReadU32(data, 80);
  const uint32_t fourCC = ReadU32(data, 84);
  const uint32_t bitCount = ReadU32(data, 88);
  const uint32_t masks[4] = {ReadU32(data, 92), ReadU32(data, 96), ReadU32(data, 100),
                             ReadU32(data, 104)};

  // These limits come before any decoding because the header alone decides how much memory is
  // allocated. The product is formed in 64 bits so that it cannot wrap.
  if (width == 0 || height == 0 || width > kMaxPictureSide || height > kMaxPictureSide ||
      uint64_t(width) * height > kMaxPicturePixels) {
    return std::nullopt;
  }
  // Only the first level is read, so only its bytes must be present; the
  // header pitch is ignored because writers disagree on it; rows are packed.
  const std::span<const uint8_t> pixels = data.subspan(kDataOffset);

  std::optional<Image> image;
  // A four-character code takes precedence over the bit masks. If no known format flag is set,
  // image stays empty and the file is refused.
  if (pfFlags & kPfFourCC) {
    if (fourCC != D3DFMT_DXT1 && fourCC != D3DFMT_DXT3 && fourCC != D3DFMT_DXT5) {
      return std::nullopt;
    }
    image = DecodeBlocks(pixels, width, height, fourCC);
  } else if (pfFlags & (kPfRgb | kPfLuminance | kPfAlpha)) {
    image = DecodeMasked(pixels, width, height, pfFlags, bitCount, masks);
  }
  if (!image) return std::nullopt;

  DdsPicture result{std::move(*image), 1};
  if ((flags & kFlagMipMapCount) && mipCount > 1) {
    // A full chain halves the longer side down to 1, so 256 x 64 has bit_width(256) = 9 levels,
    // and a header claiming 20 is cut to 9.
    const uint32_t fullChain = uint32_t(std::bit_width(std::max(width, height)));
    result.mipLevels = std::min(mipCount, fullChain);
  }
  return result;
}

}  // namespace lumen
