// The common resource pack: every default picture that scene objects name in
// "common_res.dll" is compiled in, decodes at the size resources/common/
// README.md gives, and has the shape its user needs (a glyph strip the code
// rain can index, wrapping noise, a normal map, highlights with alpha, ...).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/picture_decode.h"
#include "builtin/builtin_resources.h"

namespace lumen {
namespace {

enum Channel { kBlue = 0, kGreen = 1, kRed = 2, kAlpha = 3 };  // A8R8G8B8 byte order

int At(const Image& image, uint32_t x, uint32_t y, Channel c) {
  return image.pixels[(size_t(y) * image.width + x) * 4 + c];
}

double MeanOver(const Image& image, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, Channel c) {
  double sum = 0;
  for (uint32_t y = y0; y < y1; ++y) {
    for (uint32_t x = x0; x < x1; ++x) sum += At(image, x, y, c);
  }
  return sum / (double(x1 - x0) * (y1 - y0));
}

int MaxOver(const Image& image, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, Channel c) {
  int best = 0;
  for (uint32_t y = y0; y < y1; ++y) {
    for (uint32_t x = x0; x < x1; ++x) best = std::max(best, At(image, x, y, c));
  }
  return best;
}

int MinOver(const Image& image, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, Channel c) {
  int least = 255;
  for (uint32_t y = y0; y < y1; ++y) {
    for (uint32_t x = x0; x < x1; ++x) least = std::min(least, At(image, x, y, c));
  }
  return least;
}

::testing::AssertionResult Grey(const Image& image) {
  for (uint32_t y = 0; y < image.height; ++y) {
    for (uint32_t x = 0; x < image.width; ++x) {
      if (At(image, x, y, kRed) != At(image, x, y, kGreen) || At(image, x, y, kRed) != At(image, x, y, kBlue)) {
        return ::testing::AssertionFailure() << "coloured pixel at " << x << ", " << y;
      }
    }
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult Opaque(const Image& image) {
  for (uint32_t y = 0; y < image.height; ++y) {
    for (uint32_t x = 0; x < image.width; ++x) {
      if (At(image, x, y, kAlpha) != 255) {
        return ::testing::AssertionFailure() << "alpha " << At(image, x, y, kAlpha) << " at " << x << ", " << y;
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// A picture that wraps: the step across the seam (last column to first, or
// last row to first) is no larger than the usual step between neighbours.
// Two unrelated edges of smooth noise differ many times more than that.
::testing::AssertionResult WrapsAround(const Image& image, Channel c, bool acrossColumns) {
  const uint32_t along = acrossColumns ? image.height : image.width;
  const uint32_t across = acrossColumns ? image.width : image.height;
  auto value = [&](uint32_t a, uint32_t i) {
    return acrossColumns ? At(image, i, a, c) : At(image, a, i, c);
  };
  double seam = 0, inner = 0;
  for (uint32_t a = 0; a < along; ++a) {
    seam += std::abs(value(a, across - 1) - value(a, 0));
    for (uint32_t i = 0; i + 1 < across; ++i) inner += std::abs(value(a, i + 1) - value(a, i));
  }
  seam /= along;
  inner /= double(along) * (across - 1);
  if (seam <= 2 * inner + 1) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "mean step across the " << (acrossColumns ? "left/right" : "top/bottom")
                                       << " seam " << seam << ", between neighbours " << inner;
}

// Every pixel that shows (alpha > 0) has the given grey in red, green and blue.
::testing::AssertionResult ColourWhereVisible(const Image& image, int grey, int tolerance) {
  for (uint32_t y = 0; y < image.height; ++y) {
    for (uint32_t x = 0; x < image.width; ++x) {
      if (At(image, x, y, kAlpha) == 0) continue;
      for (Channel c : {kRed, kGreen, kBlue}) {
        if (std::abs(At(image, x, y, c) - grey) > tolerance) {
          return ::testing::AssertionFailure() << "colour " << At(image, x, y, c) << " at " << x << ", " << y;
        }
      }
    }
  }
  return ::testing::AssertionSuccess();
}

void ExpectTransparentCorners(const Image& p) {
  EXPECT_EQ(At(p, 0, 0, kAlpha), 0);
  EXPECT_EQ(At(p, p.width - 1, 0, kAlpha), 0);
  EXPECT_EQ(At(p, 0, p.height - 1, kAlpha), 0);
  EXPECT_EQ(At(p, p.width - 1, p.height - 1, kAlpha), 0);
}

// The alpha-weighted centre of a picture, in fractions of its size.
void AlphaCentre(const Image& p, double* x, double* y) {
  double sum = 0, sx = 0, sy = 0;
  for (uint32_t j = 0; j < p.height; ++j) {
    for (uint32_t i = 0; i < p.width; ++i) {
      const int a = At(p, i, j, kAlpha);
      sum += a;
      sx += a * (i + 0.5);
      sy += a * (j + 0.5);
    }
  }
  *x = sum > 0 ? sx / sum / p.width : 0.5;
  *y = sum > 0 ? sy / sum / p.height : 0.5;
}

// What each picture is used for decides what it must look like.
enum class Role {
  Photo,          // default slide picture and border picture: opaque
  FireBand,       // flame tongues along the fire quad, wrapping left to right
  FireNoise,      // grey noise the fire scrolls in both directions
  FlameShape,     // one flame, dark at the sides so that it tiles
  NormalMap,      // wrapping bump map: unit normals, R and G around 128
  Highlight,      // white overlay with alpha on the upper left of the ball
  BallShadow,     // black ellipse with alpha falling to 0 at the border
  GlyphStrip,     // the code rain's glyphs, N = h / w + 2 equal cells
  ArcStrip,       // two halves, each a line through its middle at the joins
  ClockFace,      // round dial, transparent outside
  ClockHands,     // one hand, narrow at its tip (top), wide at its base
};

void CheckRole(Role role, const Image& p) {
  const uint32_t w = p.width, h = p.height;
  switch (role) {
    case Role::Photo:
      EXPECT_TRUE(Opaque(p));
      break;
    case Role::FireBand:
      EXPECT_TRUE(Opaque(p));
      EXPECT_TRUE(Grey(p));
      EXPECT_TRUE(WrapsAround(p, kRed, true));
      EXPECT_GT(MeanOver(p, 0, h - h / 8, w, h, kRed), 200);  // the fire's base burns white
      EXPECT_LT(MeanOver(p, 0, 0, w, h / 8, kRed), 30);       // above the tongues it is dark
      break;
    case Role::FireNoise:
      EXPECT_TRUE(Opaque(p));
      EXPECT_TRUE(WrapsAround(p, kRed, true));
      EXPECT_TRUE(WrapsAround(p, kRed, false));
      EXPECT_TRUE(Grey(p));
      EXPECT_LT(MinOver(p, 0, 0, w, h, kRed), 30);  // uses the whole range
      EXPECT_GT(MaxOver(p, 0, 0, w, h, kRed), 225);
      EXPECT_NEAR(MeanOver(p, 0, 0, w, h, kRed), 128, 32);
      break;
    case Role::FlameShape:
      EXPECT_TRUE(Opaque(p));
      EXPECT_TRUE(Grey(p));
      EXPECT_LT(MaxOver(p, 0, 0, 2, h, kRed), 8);          // dark left edge
      EXPECT_LT(MaxOver(p, w - 2, 0, w, h, kRed), 8);      // dark right edge
      EXPECT_LT(MaxOver(p, 0, 0, w, 2, kRed), 8);          // nothing above the tip
      EXPECT_GT(MeanOver(p, w / 2 - 2, h - h / 4, w / 2 + 2, h, kRed), 200);  // bright core at the base
      break;
    case Role::NormalMap: {
      EXPECT_TRUE(Opaque(p));
      for (Channel c : {kRed, kGreen, kBlue}) {
        EXPECT_TRUE(WrapsAround(p, c, true)) << "channel " << c;
        EXPECT_TRUE(WrapsAround(p, c, false)) << "channel " << c;
      }
      // The displacement averages out, so the picture does not drift.
      EXPECT_NEAR(MeanOver(p, 0, 0, w, h, kRed), 127.5, 4);
      EXPECT_NEAR(MeanOver(p, 0, 0, w, h, kGreen), 127.5, 4);
      double worst = 0;
      int lowestZ = 255;
      for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
          const double nx = At(p, x, y, kRed) / 127.5 - 1, ny = At(p, x, y, kGreen) / 127.5 - 1;
          const double nz = At(p, x, y, kBlue) / 127.5 - 1;
          worst = std::max(worst, std::abs(std::sqrt(nx * nx + ny * ny + nz * nz) - 1));
          lowestZ = std::min(lowestZ, At(p, x, y, kBlue));
        }
      }
      EXPECT_LT(worst, 0.03) << "not unit normals";
      EXPECT_GT(lowestZ, 160) << "normals should face out of the surface";
      EXPECT_GT(MaxOver(p, 0, 0, w, h, kRed), 180) << "too flat to bend anything";
      break;
    }
    case Role::Highlight: {
      EXPECT_TRUE(ColourWhereVisible(p, 255, 0));
      ExpectTransparentCorners(p);
      EXPECT_GT(MaxOver(p, 0, 0, w, h, kAlpha), 200);
      double cx = 0, cy = 0;
      AlphaCentre(p, &cx, &cy);
      EXPECT_LT(cx, 0.5);
      EXPECT_LT(cy, 0.5);
      break;
    }
    case Role::BallShadow:
      EXPECT_TRUE(ColourWhereVisible(p, 0, 0));
      EXPECT_GT(At(p, w / 2, h / 2, kAlpha), 150);
      EXPECT_LT(At(p, w / 2, h / 2, kAlpha), 255);   // a shadow, not a hole
      EXPECT_EQ(MaxOver(p, 0, 0, w, 1, kAlpha), 0);  // no visible edge around the quad
      EXPECT_EQ(MaxOver(p, 0, h - 1, w, h, kAlpha), 0);
      EXPECT_EQ(MaxOver(p, 0, 0, 1, h, kAlpha), 0);
      EXPECT_EQ(MaxOver(p, w - 1, 0, w, h, kAlpha), 0);
      for (uint32_t x = w / 2; x + 1 < w; ++x) {
        ASSERT_GE(At(p, x, h / 2, kAlpha), At(p, x + 1, h / 2, kAlpha)) << "alpha rises again at " << x;
      }
      break;
    case Role::GlyphStrip: {
      // The layer counts N = h / w + 2 glyphs and gives glyph c the rows
      // (c - 1) h / N .. c h / N: those bands must be whole pixel rows.
      const uint32_t n = h / w + 2;
      ASSERT_EQ(h % n, 0u) << n << " glyphs do not divide " << h << " rows";
      const uint32_t cell = h / n;
      EXPECT_TRUE(ColourWhereVisible(p, 255, 0));
      for (uint32_t g = 0; g < n; ++g) {
        SCOPED_TRACE("glyph " + std::to_string(g + 1));
        const uint32_t top = g * cell;
        EXPECT_EQ(MaxOver(p, 0, top, w, top + 1, kAlpha), 0);  // clear of the neighbours
        EXPECT_EQ(MaxOver(p, 0, top + cell - 1, w, top + cell, kAlpha), 0);
        EXPECT_GT(MaxOver(p, 0, top, w, top + cell, kAlpha), 200);  // holds a glyph
      }
      break;
    }
    case Role::ArcStrip: {
      // The arc shows the upper or the lower half on each segment; segments
      // meet at u = 0.195 and 0.805, the arc's ends are u = 0 and 1.
      ASSERT_EQ(h % 2, 0u);
      const uint32_t half = h / 2;
      for (uint32_t row : {0u, half - 1, half, h - 1}) {
        EXPECT_EQ(MaxOver(p, 0, row, w, row + 1, kAlpha), 0) << "row " << row;
      }
      for (uint32_t top : {0u, half}) {
        const uint32_t middle = top + half / 2;
        for (double u : {0.0, 0.195, 0.805, 1.0}) {
          const uint32_t x = std::min(w - 1, uint32_t(std::lround(u * w)));
          EXPECT_GT(MaxOver(p, x, middle - 2, x + 1, middle + 2, kAlpha), 128)
              << "no line through the middle of the half at row " << top << ", u " << u;
        }
      }
      break;
    }
    case Role::ClockFace:
      ASSERT_EQ(w, h);
      ExpectTransparentCorners(p);
      EXPECT_EQ(At(p, w / 2, h / 2, kAlpha), 255);
      EXPECT_EQ(At(p, w / 2, h / 40, kAlpha), 255);  // the rim reaches almost to the edge
      break;
    case Role::ClockHands: {
      ExpectTransparentCorners(p);
      auto opaqueWidth = [&](uint32_t y) {
        uint32_t n = 0;
        for (uint32_t x = 0; x < w; ++x) n += At(p, x, y, kAlpha) > 128;
        return n;
      };
      for (uint32_t y = h / 20; y < h - h / 20; ++y) ASSERT_GT(opaqueWidth(y), 0u) << "the hand breaks at row " << y;
      EXPECT_LT(opaqueWidth(h / 10), opaqueWidth(h * 3 / 4) / 2);  // tip at the top
      break;
    }
  }
}

struct PackPicture {
  uint32_t id;
  uint32_t width, height;
  Role role;
};

constexpr PackPicture kPack[] = {
    {5, 1024, 640, Role::Photo},        // default slide picture
    {6, 64, 64, Role::Photo},           // border bars
    {7, 256, 256, Role::FireBand},      // flame layer's fire pattern
    {8, 256, 256, Role::FireNoise},     // fire noise
    {93, 128, 256, Role::FlameShape},   // fire effect's own pattern
    {62, 256, 256, Role::NormalMap},    // heat haze
    {89, 256, 256, Role::NormalMap},    // water
    {58, 256, 256, Role::Highlight},    // glass ball, large highlight
    {59, 256, 256, Role::Highlight},    // glass ball, small highlight
    {60, 256, 128, Role::BallShadow},   // glass ball's shadow
    {40, 32, 960, Role::GlyphStrip},    // code rain
    {95, 256, 128, Role::ArcStrip},     // glow arc, variant 1
    {98, 256, 128, Role::ArcStrip},     // glow arc, other variant
    {71, 512, 512, Role::ClockFace},    // clock dial
    {72, 64, 256, Role::ClockHands},    // clock hands
};

TEST(CommonPackTest, EveryDefaultPictureDecodesAtItsSizeAndSuitsItsUse) {
  for (const PackPicture& entry : kPack) {
    SCOPED_TRACE("common picture " + std::to_string(entry.id));
    const std::optional<std::span<const uint8_t>> bytes = FindCommonResource(entry.id);
    ASSERT_TRUE(bytes.has_value());
    const std::optional<DecodedPicture> picture = DecodePicture(*bytes);
    ASSERT_TRUE(picture.has_value());
    ASSERT_EQ(picture->image.format, D3DFMT_A8R8G8B8);
    ASSERT_EQ(picture->image.width, entry.width);
    ASSERT_EQ(picture->image.height, entry.height);
    CheckRole(entry.role, picture->image);
  }
}

}  // namespace
}  // namespace lumen
