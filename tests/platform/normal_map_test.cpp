#include "platform/normal_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>

namespace lumen {
namespace {

// Height maps are built from a function giving B, G, R, A bytes per texel.
using Texel = std::array<uint8_t, 4>;

Image MakeImage(uint32_t w, uint32_t h, D3DFORMAT format,
                const std::function<Texel(uint32_t, uint32_t)>& texel) {
  Image img{w, h, format, std::vector<uint8_t>(size_t(w) * h * 4)};
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      const Texel t = texel(x, y);
      std::copy(t.begin(), t.end(), &img.pixels[(size_t(y) * w + x) * 4]);
    }
  }
  return img;
}

// Normal-map texels as R, G, B, A.
using Rgba = std::array<int, 4>;

Rgba At(const Image& img, uint32_t x, uint32_t y) {
  const uint8_t* p = &img.pixels[(size_t(y) * img.width + x) * 4];
  return {p[2], p[1], p[0], p[3]};
}

constexpr Rgba kFlat = {128, 128, 255, 255};
// A slope of 16/255 per texel times this amplitude tilts the normal by 45 degrees.
constexpr float kAmp45 = 255.0f / 16.0f;

TEST(NormalMap, FlatHeightGivesStraightUpNormals) {
  for (uint8_t level : {0, 77, 255}) {
    const Image flat = MakeImage(5, 3, D3DFMT_A8R8G8B8, [&](uint32_t, uint32_t) {
      return Texel{level, level, level, level};
    });
    for (uint32_t channel : {uint32_t(D3DX_CHANNEL_RED), uint32_t(D3DX_CHANNEL_LUMINANCE),
                             D3DX_CHANNEL_ALPHA | D3DX_CHANNEL_BLUE}) {
      const Image n = ComputeNormalMap(flat, channel, 10.0f, D3DX_NORMALMAP_MIRROR);
      ASSERT_EQ(n.format, D3DFMT_A8R8G8B8);
      ASSERT_EQ(n.width, 5u);
      ASSERT_EQ(n.height, 3u);
      for (uint32_t y = 0; y < 3; ++y) {
        for (uint32_t x = 0; x < 5; ++x) EXPECT_EQ(At(n, x, y), kFlat) << x << ", " << y;
      }
    }
  }
}

// Ramps rising by 16 per texel in one byte of the texel (B, G, R, A = 0..3),
// along x or along y.
Image Ramp(int byteIndex, bool alongY, D3DFORMAT format = D3DFMT_A8R8G8B8) {
  return MakeImage(8, 6, format, [=](uint32_t x, uint32_t y) {
    Texel t{0, 0, 0, 0};
    t[byteIndex] = uint8_t((alongY ? y : x) * 16);
    return t;
  });
}

TEST(NormalMap, RampsTiltTheNormalAgainstTheSlope) {
  // Interior texels of a ramp rising to the right at 45 degrees: n = (-1, 0, 1)/sqrt 2,
  // stored as round((n + 1) / 2 * 255).
  const Rgba tiltLeft = {37, 128, 218, 255}, tiltRight = {218, 128, 218, 255};
  const Rgba tiltUp = {128, 37, 218, 255};
  const struct {
    std::string name;
    Image height;
    uint32_t channel, flags;
    Rgba interior;
  } cases[] = {
      {"red along x", Ramp(2, false), D3DX_CHANNEL_RED, 0, tiltLeft},
      {"inverted sign", Ramp(2, false), D3DX_CHANNEL_RED, D3DX_NORMALMAP_INVERTSIGN, tiltRight},
      {"green along y", Ramp(1, true), D3DX_CHANNEL_GREEN, 0, tiltUp},
      {"blue along x", Ramp(0, false), D3DX_CHANNEL_BLUE, 0, tiltLeft},
      {"alpha along y", Ramp(3, true), D3DX_CHANNEL_ALPHA, 0, tiltUp},
      // Only the selected channel counts: the red channel of a green ramp is flat.
      {"other channel", Ramp(1, true), D3DX_CHANNEL_RED, 0, kFlat},
      // X8R8G8B8 alpha reads as opaque, whatever the byte holds.
      {"X8 alpha", Ramp(3, false, D3DFMT_X8R8G8B8), D3DX_CHANNEL_ALPHA, 0, kFlat},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Image n = ComputeNormalMap(c.height, c.channel, kAmp45, c.flags);
    ASSERT_EQ(n.pixels.size(), 8u * 6u * 4u);
    for (uint32_t y = 1; y < 5; ++y) {
      for (uint32_t x = 1; x < 7; ++x) EXPECT_EQ(At(n, x, y), c.interior) << x << ", " << y;
    }
  }

  // A grey ramp in luminance equals the single-channel ramp.
  const Image grey = MakeImage(8, 6, D3DFMT_A8R8G8B8, [](uint32_t x, uint32_t) {
    const uint8_t v = uint8_t(x * 16);
    return Texel{v, v, v, 255};
  });
  EXPECT_EQ(At(ComputeNormalMap(grey, D3DX_CHANNEL_LUMINANCE, kAmp45), 3, 2), tiltLeft);

  // Amplitude scales the tilt: half the amplitude, n = (-0.5, 0, 1) / |.|.
  EXPECT_EQ(At(ComputeNormalMap(Ramp(2, false), D3DX_CHANNEL_RED, kAmp45 / 2), 4, 4),
            (Rgba{70, 128, 242, 255}));
}

TEST(NormalMap, EdgesWrapOrMirror) {
  const Image ramp = Ramp(2, false);  // red 0, 16, ..., 112 across 8 columns
  // Wrapped: column 0 sees 112 on its left, so the slope is (16 - 112) / 2 = -48:
  // n = (3, 0, 1) / sqrt 10.
  const Image wrapped = ComputeNormalMap(ramp, D3DX_CHANNEL_RED, kAmp45);
  EXPECT_EQ(At(wrapped, 0, 2), (Rgba{248, 128, 168, 255}));
  EXPECT_EQ(At(wrapped, 7, 2), (Rgba{248, 128, 168, 255}));  // 0 on its right
  // Mirrored: column 0 is its own left neighbour, slope (16 - 0) / 2 = 8: n = (-0.5, 0, 1).
  const Image mirrored = ComputeNormalMap(ramp, D3DX_CHANNEL_RED, kAmp45, D3DX_NORMALMAP_MIRROR_U);
  EXPECT_EQ(At(mirrored, 0, 2), (Rgba{70, 128, 242, 255}));
  EXPECT_EQ(At(mirrored, 7, 2), (Rgba{70, 128, 242, 255}));
  // Mirroring v only leaves the wrap along u.
  const Image mirrorV = ComputeNormalMap(ramp, D3DX_CHANNEL_RED, kAmp45, D3DX_NORMALMAP_MIRROR_V);
  EXPECT_EQ(At(mirrorV, 0, 2), (Rgba{248, 128, 168, 255}));

  // The same along y for a vertical ramp (6 rows: 0 .. 80, wrap slope (16 - 80) / 2 = -32,
  // n = (0, 2, 1) / sqrt 5).
  const Image vertical = ComputeNormalMap(Ramp(0, true), D3DX_CHANNEL_BLUE, kAmp45);
  EXPECT_EQ(At(vertical, 3, 0), (Rgba{128, 242, 185, 255}));
  const Image verticalMirror =
      ComputeNormalMap(Ramp(0, true), D3DX_CHANNEL_BLUE, kAmp45, D3DX_NORMALMAP_MIRROR_V);
  EXPECT_EQ(At(verticalMirror, 3, 0), (Rgba{128, 70, 242, 255}));
}

TEST(NormalMap, UnusableInputGivesEmptyImage) {
  const Image ramp = Ramp(2, false);
  Image wrongFormat = ramp;
  wrongFormat.format = D3DFMT_V8U8;
  Image shortPixels = ramp;
  shortPixels.pixels.pop_back();
  EXPECT_TRUE(ComputeNormalMap(Image{}, D3DX_CHANNEL_RED, 1).empty());
  EXPECT_TRUE(ComputeNormalMap(wrongFormat, D3DX_CHANNEL_RED, 1).empty());
  EXPECT_TRUE(ComputeNormalMap(shortPixels, D3DX_CHANNEL_RED, 1).empty());
  EXPECT_TRUE(ComputeNormalMap(ramp, 0, 1).empty());
  EXPECT_TRUE(ComputeNormalMap(ramp, D3DX_CHANNEL_RED, std::nanf("")).empty());
  EXPECT_TRUE(ConvertToV8U8(wrongFormat).empty());
  EXPECT_TRUE(ConvertToV16U16(shortPixels).empty());

  // Huge amplitudes saturate instead of producing NaN: a vertical wall.
  EXPECT_EQ(At(ComputeNormalMap(ramp, D3DX_CHANNEL_RED, 1e30f), 3, 3), (Rgba{0, 128, 128, 255}));
}

TEST(NormalMap, SignedBumpFormatsTakeUFromXAndVFromY) {
  // One texel per case, as R, G (B and A do not matter).
  const struct {
    uint8_t r, g;
    int u8, v8, u16, v16;
  } cases[] = {
      {128, 128, 0, 0, 128, 128},
      {127, 127, 0, 0, -128, -128},
      {255, 0, 127, -127, 32767, -32767},
      {0, 255, -127, 127, -32767, 32767},
      {37, 218, -90, 90, -23258, 23258},  // the 45-degree tilt above
  };
  Image normals{5, 1, D3DFMT_A8R8G8B8, {}};
  for (const auto& c : cases) normals.pixels.insert(normals.pixels.end(), {200, c.g, c.r, 7});

  const Image v8 = ConvertToV8U8(normals);
  ASSERT_EQ(v8.format, D3DFMT_V8U8);
  ASSERT_EQ(v8.width, 5u);
  ASSERT_EQ(v8.pixels.size(), 10u);
  const Image v16 = ConvertToV16U16(normals);
  ASSERT_EQ(v16.format, D3DFMT_V16U16);
  ASSERT_EQ(v16.pixels.size(), 20u);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(int8_t(v8.pixels[i * 2]), cases[i].u8);
    EXPECT_EQ(int8_t(v8.pixels[i * 2 + 1]), cases[i].v8);
    // Little endian, U in the low half of the 32-bit texel.
    const uint8_t* p = &v16.pixels[i * 4];
    EXPECT_EQ(int16_t(p[0] | p[1] << 8), cases[i].u16);
    EXPECT_EQ(int16_t(p[2] | p[3] << 8), cases[i].v16);
  }
}

TEST(NormalMap, BumpMapOfASingleRaisedTexel) {
  // The lake layer's path: normal map from red, then V8U8. A map flat except
  // for one raised texel: the raised texel itself and distant texels are
  // level; its neighbours lean away from it.
  Image height = MakeImage(6, 6, D3DFMT_A8R8G8B8, [](uint32_t x, uint32_t y) {
    return Texel{0, 0, uint8_t(x == 2 && y == 3 ? 255 : 0), 255};
  });
  const Image bump = ConvertToV8U8(ComputeNormalMap(height, D3DX_CHANNEL_RED, 4.0f));
  ASSERT_EQ(bump.pixels.size(), 6u * 6u * 2u);
  auto uv = [&](uint32_t x, uint32_t y) {
    const size_t i = (size_t(y) * 6 + x) * 2;
    return std::array<int, 2>{int8_t(bump.pixels[i]), int8_t(bump.pixels[i + 1])};
  };
  EXPECT_EQ(uv(2, 3), (std::array<int, 2>{0, 0}));
  EXPECT_EQ(uv(5, 0), (std::array<int, 2>{0, 0}));
  EXPECT_LT(uv(1, 3)[0], 0);  // left of the bump: surface rises to the right
  EXPECT_GT(uv(3, 3)[0], 0);
  EXPECT_LT(uv(2, 2)[1], 0);  // above it (smaller y): rises downwards
  EXPECT_GT(uv(2, 4)[1], 0);
  EXPECT_EQ(uv(1, 3)[1], 0);
}

}  // namespace
}  // namespace lumen
