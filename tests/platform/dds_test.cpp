/*
 * Builds small DDS files in memory and checks the picture, the mip count or the refusal that
 * DecodeDds gives for them. MakeDds turns a size, a pixel format and raw pixel bytes into a file,
 * and ColourBlock packs the colour half of a compressed block, which the DXT3 and DXT5 tests
 * append to an alpha half. Decoded pixels are read back through PixelAt in B, G, R, A byte order.
 * The tests share constants and helpers but no mutable state, so they can run in any order. The
 * last one reaches the decoder through DetectPictureFormat and DecodePicture instead of calling it
 * directly.
 */
#include "platform/dds.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "platform/picture_decode.h"

namespace lumen {
namespace {

constexpr uint32_t kRgb = 0x40, kAlphaPixels = 0x1, kAlphaOnly = 0x2, kFourCC = 0x4,
                   kLuminance = 0x20000;
// Equal in value to kLuminance but written to another field: this one goes into the header flags
// at offset 8, kLuminance into the pixel format flags at offset 80.
constexpr uint32_t kMipMapCountFlag = 0x20000;

// The tests fill this with brace lists, so the member order matters. Members left out at the end
// stay zero: {kFourCC, D3DFMT_DXT1} has no bit count and no masks.
struct PixelFormat {
  uint32_t flags = 0, fourCC = 0, bitCount = 0, r = 0, g = 0, b = 0, a = 0;
};

// Writes the low byte first whatever the host's byte order, so 124 becomes 7C 00 00 00. The vector
// must already hold at + 4 bytes, as nothing is grown here.
void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = uint8_t(v >> (8 * i));
}

// A DDS file as the writers we meet produce it: magic, 124-byte header, pixels.
std::vector<uint8_t> MakeDds(uint32_t width, uint32_t height, const PixelFormat& pf,
                             const std::vector<uint8_t>& pixels, uint32_t mipCount = 0,
                             uint32_t extraFlags = 0) {
  // 4 bytes of magic plus the 124-byte header, zeroed so that fields not set below read as 0.
  // Pixel data therefore starts at offset 128.
  std::vector<uint8_t> out(128, 0);
  std::memcpy(out.data(), "DDS ", 4);
  Put32(out, 4, 124);
  Put32(out, 8, 0x1 | 0x2 | 0x4 | 0x1000 | extraFlags);  // caps, height, width, pixel format
  Put32(out, 12, height);
  Put32(out, 16, width);
  // Written whether or not extraFlags announces it, which lets a test declare a count without its
  // flag.
  Put32(out, 28, mipCount);
  Put32(out, 76, 32);
  Put32(out, 80, pf.flags);
  Put32(out, 84, pf.fourCC);
  Put32(out, 88, pf.bitCount);
  Put32(out, 92, pf.r);
  Put32(out, 96, pf.g);
  Put32(out, 100, pf.b);
  Put32(out, 104, pf.a);
  Put32(out, 108, 0x1000);  // DDSCAPS_TEXTURE
  // The data is appended as given, without comparing it with the width, height or format, so the
  // same helper also makes files that are too short.
  out.insert(out.end(), pixels.begin(), pixels.end());
  return out;
}

using Bgra = std::array<uint8_t, 4>;

// Rows are taken as tightly packed, 4 bytes a pixel. Nothing is range-checked, so the caller must
// have a decoded picture that contains (x, y).
Bgra PixelAt(const Image& img, uint32_t x, uint32_t y) {
  const uint8_t* p = &img.pixels[(size_t(y) * img.width + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

// A tolerance of 1 is meant for interpolated colours, where an exact third or half falls between
// two byte values.
void ExpectPixel(const Image& img, uint32_t x, uint32_t y, Bgra expected, int tolerance = 0) {
  const Bgra actual = PixelAt(img, x, y);
  for (int c = 0; c < 4; ++c) {
    EXPECT_NEAR(actual[c], expected[c], tolerance)
        << "pixel (" << x << ", " << y << ") byte " << c << " (B, G, R, A order)";
  }
}

// Blue has the lowest mask, so in little-endian storage the file bytes are already B, G, R, A and
// decoding leaves them unchanged.
const PixelFormat kA8R8G8B8{kRgb | kAlphaPixels, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000};

TEST(Dds, MaskedFormatsDecodeToBgra) {
  // Narrow channels must be stretched to the full 0 to 255 range. In A4R4G4B4 the bytes A5 F0 form
  // 0xF0A5: alpha 15, red 0, green 10, blue 5, and each times 17 gives 255, 0, 170, 85.
  const struct {
    std::string name;
    PixelFormat pf;
    std::vector<uint8_t> pixels;  // two pixels, 2 x 1
    Bgra first, second;
  } cases[] = {
      {"A8R8G8B8", kA8R8G8B8, {0x33, 0x22, 0x11, 0x80, 0x00, 0x00, 0xFF, 0x00},
       {0x33, 0x22, 0x11, 0x80}, {0, 0, 255, 0}},
      // Without DDPF_ALPHAPIXELS the alpha mask is ignored: opaque.
      {"X8R8G8B8", {kRgb, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
       {0x33, 0x22, 0x11, 0x00, 0x01, 0x02, 0x03, 0x04},
       {0x33, 0x22, 0x11, 255}, {1, 2, 3, 255}},
      {"R8G8B8", {kRgb, 0, 24, 0xFF0000, 0xFF00, 0xFF, 0}, {10, 20, 30, 40, 50, 60},
       {10, 20, 30, 255}, {40, 50, 60, 255}},
      // 0x8410: red 16 of 31 -> 132, green 32 of 63 -> 130, blue 16 of 31 -> 132.
      {"R5G6B5", {kRgb, 0, 16, 0xF800, 0x07E0, 0x001F, 0}, {0x00, 0xF8, 0x10, 0x84},
       {0, 0, 255, 255}, {132, 130, 132, 255}},
      {"A1R5G5B5", {kRgb | kAlphaPixels, 0, 16, 0x7C00, 0x03E0, 0x001F, 0x8000},
       {0x00, 0xFC, 0x1F, 0x00}, {0, 0, 255, 255}, {255, 0, 0, 0}},
      {"A4R4G4B4", {kRgb | kAlphaPixels, 0, 16, 0x0F00, 0x00F0, 0x000F, 0xF000},
       {0xA5, 0xF0, 0x3C, 0x01}, {85, 170, 0, 255}, {204, 51, 17, 0}},
      // BGR order in the masks (as some writers use) must work as well.
      {"A8B8G8R8", {kRgb | kAlphaPixels, 0, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000},
       {1, 2, 3, 4, 5, 6, 7, 8}, {3, 2, 1, 4}, {7, 6, 5, 8}},
      {"L8", {kLuminance, 0, 8, 0xFF, 0, 0, 0}, {0x40, 0xFF}, {0x40, 0x40, 0x40, 255},
       {255, 255, 255, 255}},
      {"A8L8", {kLuminance | kAlphaPixels, 0, 16, 0xFF, 0, 0, 0xFF00}, {0x40, 0x80, 0x00, 0xFF},
       {0x40, 0x40, 0x40, 0x80}, {0, 0, 0, 255}},
      {"A8", {kAlphaOnly, 0, 8, 0, 0, 0, 0xFF}, {0x7F, 0x00}, {0, 0, 0, 0x7F}, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<DdsPicture> dds = DecodeDds(MakeDds(2, 1, c.pf, c.pixels));
    ASSERT_TRUE(dds.has_value());
    EXPECT_EQ(dds->image.width, 2u);
    EXPECT_EQ(dds->image.height, 1u);
    EXPECT_EQ(dds->image.format, D3DFMT_A8R8G8B8);
    // Stops the test on a wrong size, because ExpectPixel would otherwise index outside the
    // buffer.
    ASSERT_EQ(dds->image.pixels.size(), 8u);
    ExpectPixel(dds->image, 0, 0, c.first);
    ExpectPixel(dds->image, 1, 0, c.second);
    EXPECT_EQ(dds->mipLevels, 1u);
  }
}

TEST(Dds, RowsAreStoredTopDownWithoutPadding) {
  // 3 x 2 R8G8B8: 9-byte rows, not padded to 12.
  std::vector<uint8_t> pixels;
  // Pixel i gets blue i and green 10 * i, so a wrong value shows which source pixel was read
  // instead.
  for (uint8_t i = 0; i < 6; ++i) pixels.insert(pixels.end(), {i, uint8_t(i * 10), 0});
  const auto dds = DecodeDds(MakeDds(3, 2, {kRgb, 0, 24, 0xFF0000, 0xFF00, 0xFF, 0}, pixels));
  ASSERT_TRUE(dds.has_value());
  ExpectPixel(dds->image, 2, 0, {2, 20, 0, 255});
  // Pixel 3 starts at byte 9. A reader that padded rows to 12 bytes would find pixel 4 here, that
  // is 4 and 40.
  ExpectPixel(dds->image, 0, 1, {3, 30, 0, 255});
  ExpectPixel(dds->image, 2, 1, {5, 50, 0, 255});
}

// Builds a colour block: end points and sixteen 2-bit indices, row by row.
std::vector<uint8_t> ColourBlock(uint16_t c0, uint16_t c1, const std::array<int, 16>& index) {
  uint32_t bits = 0;
  // Pixel 0 takes the lowest two bits. A row of 0, 1, 2, 3 packs to 0 + 4 + 32 + 192 = 0xE4, one
  // byte per row. Indices must stay within 0 to 3, or they spill into the next pixel's bits.
  for (int i = 0; i < 16; ++i) bits |= uint32_t(index[i]) << (2 * i);
  return {uint8_t(c0), uint8_t(c0 >> 8), uint8_t(c1), uint8_t(c1 >> 8),
          uint8_t(bits), uint8_t(bits >> 8), uint8_t(bits >> 16), uint8_t(bits >> 24)};
}

constexpr uint16_t kRed565 = 0xF800, kBlue565 = 0x001F;
// Column x uses palette entry x in each row, so one row of the decoded block shows the whole
// palette.
constexpr std::array<int, 16> kIndexRamp = {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3};

TEST(Dds, Dxt1DecodesFourAndThreeColourBlocks) {
  const PixelFormat dxt1{kFourCC, D3DFMT_DXT1};
  // c0 > c1: two interpolated colours at 1/3 and 2/3.
  auto dds = DecodeDds(MakeDds(4, 4, dxt1, ColourBlock(kRed565, kBlue565, kIndexRamp)));
  ASSERT_TRUE(dds.has_value());
  for (uint32_t y = 0; y < 4; ++y) {
    ExpectPixel(dds->image, 0, y, {0, 0, 255, 255});
    ExpectPixel(dds->image, 1, y, {255, 0, 0, 255});
    // Entry 2 is two thirds c0 and one third c1: red 170, blue 85. Entry 3 swaps the weights.
    ExpectPixel(dds->image, 2, y, {85, 0, 170, 255}, 1);
    ExpectPixel(dds->image, 3, y, {170, 0, 85, 255}, 1);
  }
  // c0 <= c1: the midpoint and a transparent black entry (the 1-bit alpha mode).
  dds = DecodeDds(MakeDds(4, 4, dxt1, ColourBlock(kBlue565, kRed565, kIndexRamp)));
  ASSERT_TRUE(dds.has_value());
  ExpectPixel(dds->image, 0, 2, {255, 0, 0, 255});
  ExpectPixel(dds->image, 1, 2, {0, 0, 255, 255});
  // The midpoint is 127.5, so the tolerance accepts rounding either way.
  ExpectPixel(dds->image, 2, 2, {127, 0, 127, 255}, 1);
  ExpectPixel(dds->image, 3, 2, {0, 0, 0, 0});
  // Equal end points count as the three-colour mode too.
  dds = DecodeDds(MakeDds(4, 4, dxt1, ColourBlock(kRed565, kRed565, kIndexRamp)));
  ASSERT_TRUE(dds.has_value());
  ExpectPixel(dds->image, 2, 1, {0, 0, 255, 255});
  // This entry tells the modes apart: four-colour interpolation between two equal reds would give
  // opaque red.
  ExpectPixel(dds->image, 3, 1, {0, 0, 0, 0});
}

TEST(Dds, Dxt1PictureSmallerThanItsBlocksIsClipped) {
  // 5 x 3 needs two blocks side by side; the second is solid green.
  std::vector<uint8_t> blocks = ColourBlock(kRed565, kRed565, {});
  // The empty index list means sixteen zeros, so all pixels take the first end point.
  const std::vector<uint8_t> green = ColourBlock(0x07E0, 0x07E0, {});
  blocks.insert(blocks.end(), green.begin(), green.end());
  const auto dds = DecodeDds(MakeDds(5, 3, {kFourCC, D3DFMT_DXT1}, blocks));
  ASSERT_TRUE(dds.has_value());
  // The two blocks cover 8 x 4 pixels, but only the 5 x 3 that belong to the picture may be
  // stored.
  EXPECT_EQ(dds->image.pixels.size(), 5u * 3u * 4u);
  ExpectPixel(dds->image, 3, 2, {0, 0, 255, 255});
  ExpectPixel(dds->image, 4, 0, {0, 255, 0, 255});
  ExpectPixel(dds->image, 4, 2, {0, 255, 0, 255});
}

TEST(Dds, Dxt3UsesExplicitAlphaAndAlwaysFourColours) {
  std::vector<uint8_t> block(8);
  // Two pixels share a byte, the even one in the low half: pixels 0 and 1 give 0x10, pixels 2 and
  // 3 give 0x32.
  for (int i = 0; i < 16; ++i) block[i / 2] |= uint8_t(i << (4 * (i % 2)));  // alpha i at pixel i
  // c0 <= c1 would be the three-colour mode in DXT1; DXT3 ignores it.
  const std::vector<uint8_t> colour = ColourBlock(kBlue565, kRed565, kIndexRamp);
  block.insert(block.end(), colour.begin(), colour.end());
  const auto dds = DecodeDds(MakeDds(4, 4, {kFourCC, D3DFMT_DXT3}, block));
  ASSERT_TRUE(dds.has_value());
  for (uint32_t i = 0; i < 16; ++i) {
    // Four-bit alpha widens by 17, so 15 becomes 255.
    EXPECT_EQ(PixelAt(dds->image, i % 4, i / 4)[3], i * 17) << "pixel " << i;
  }
  ExpectPixel(dds->image, 3, 0, {85, 0, 170, 51}, 1);  // two thirds towards red, not transparent
}

TEST(Dds, Dxt5InterpolatesAlphaInBothModes) {
  const struct {
    uint8_t a0, a1;
    // With 255 and 0, index 2 is 6/7 of 255, about 219. With 0 and 255 the steps are fifths, so
    // index 2 is 51, and indices 6 and 7 are the fixed 0 and 255.
    std::array<int, 8> expected;  // alpha for indices 0..7
  } cases[] = {
      {255, 0, {255, 0, 219, 182, 146, 109, 73, 36}},  // eight-value mode, sevenths
      {0, 255, {0, 255, 51, 102, 153, 204, 0, 255}},   // six values plus 0 and 255
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.a0));
    // Pixel i uses alpha index i % 8.
    uint64_t bits = 0;
    // Sixteen 3-bit indices fill 48 bits, the six bytes pushed below. Some straddle a byte border,
    // such as index 2 in bits 6 to 8, hence the single 64-bit value.
    for (int i = 0; i < 16; ++i) bits |= uint64_t(i % 8) << (3 * i);
    std::vector<uint8_t> block = {c.a0, c.a1};
    for (int i = 0; i < 6; ++i) block.push_back(uint8_t(bits >> (8 * i)));
    const std::vector<uint8_t> colour = ColourBlock(0xFFFF, 0xFFFF, {});
    block.insert(block.end(), colour.begin(), colour.end());
    const auto dds = DecodeDds(MakeDds(4, 4, {kFourCC, D3DFMT_DXT5}, block));
    ASSERT_TRUE(dds.has_value());
    for (int i = 0; i < 16; ++i) {
      const Bgra p = PixelAt(dds->image, i % 4, i / 4);
      EXPECT_NEAR(p[3], c.expected[i % 8], 1) << "pixel " << i;
      EXPECT_EQ(p[0], 255);
    }
  }
}

TEST(Dds, ReportsDeclaredMipLevels) {
  // 8 x 8 A8R8G8B8; only the first level's bytes need to be present.
  const std::vector<uint8_t> level0(8 * 8 * 4, 0x11);
  // A full chain for 8 x 8 is 8, 4, 2, 1, so four levels is the ceiling.
  const struct {
    uint32_t mipCount, flags, expected;
  } cases[] = {
      {4, kMipMapCountFlag, 4},
      {4, 0, 1},                  // count without its flag is not trusted
      {0, kMipMapCountFlag, 1},
      {12, kMipMapCountFlag, 4},  // more than an 8 x 8 chain can hold
  };
  for (const auto& c : cases) {
    const auto dds = DecodeDds(MakeDds(8, 8, kA8R8G8B8, level0, c.mipCount, c.flags));
    ASSERT_TRUE(dds.has_value());
    EXPECT_EQ(dds->mipLevels, c.expected) << "declared " << c.mipCount;
  }
}

TEST(Dds, MalformedFilesAreRefused) {
  const std::vector<uint8_t> twoPixels(8, 0x55);
  const std::vector<uint8_t> valid = MakeDds(2, 1, kA8R8G8B8, twoPixels);
  // The patched cases differ from this file in one field, so its acceptance ties their refusal to
  // that field.
  ASSERT_TRUE(DecodeDds(valid).has_value());
  auto patched = [&](size_t at, uint32_t value) {
    std::vector<uint8_t> v = valid;
    Put32(v, at, value);
    return v;
  };
  // The 2 x 1 cases carry enough bytes for their declared size, so the header has to be what
  // refuses them. The short ones are truly short: 2 x 2 needs 16 bytes and gets 8, and two DXT1
  // blocks need 16 and get 15.
  const struct {
    std::string name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"magic only", {'D', 'D', 'S', ' '}},
      {"wrong magic", patched(0, 0x20534443)},
      {"header size", patched(4, 100)},
      {"pixel format size", patched(76, 24)},
      {"zero width", patched(16, 0)},
      {"zero height", patched(12, 0)},
      {"too wide", patched(16, kMaxPictureSide + 1)},
      {"huge", MakeDds(16384, 16384, kA8R8G8B8, twoPixels)},
      {"pixels cut short", MakeDds(2, 2, kA8R8G8B8, twoPixels)},
      {"blocks cut short", MakeDds(8, 4, {kFourCC, D3DFMT_DXT1}, std::vector<uint8_t>(15))},
      {"premultiplied DXT2", MakeDds(4, 4, {kFourCC, 0x32545844}, std::vector<uint8_t>(16))},
      {"extended DX10 header", MakeDds(4, 4, {kFourCC, 0x30315844}, std::vector<uint8_t>(256))},
      {"no format flags", MakeDds(2, 1, {0, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0}, twoPixels)},
      {"12 bits per pixel", MakeDds(2, 1, {kRgb, 0, 12, 0xF00, 0xF0, 0xF, 0}, twoPixels)},
      {"zero bits per pixel", MakeDds(2, 1, {kRgb, 0, 0, 0xF00, 0xF0, 0xF, 0}, twoPixels)},
      {"mask with a hole", MakeDds(2, 1, {kRgb, 0, 32, 0xFF00FF, 0xFF00, 0xFF, 0}, twoPixels)},
      {"mask beyond the pixel", MakeDds(2, 1, {kRgb, 0, 16, 0xFF0000, 0xFF00, 0xFF, 0}, twoPixels)},
      {"missing colour mask", MakeDds(2, 1, {kRgb, 0, 32, 0xFF0000, 0, 0xFF, 0}, twoPixels)},
      {"alpha-only without mask", MakeDds(2, 1, {kAlphaOnly, 0, 8, 0, 0, 0, 0}, twoPixels)},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(DecodeDds(c.bytes).has_value()) << c.name;
  }

  // Every cut of a valid file, whatever the format, fails cleanly.
  const std::vector<std::vector<uint8_t>> files = {
      valid,
      MakeDds(4, 4, {kFourCC, D3DFMT_DXT1}, std::vector<uint8_t>(8, 0xA5)),
      MakeDds(4, 4, {kFourCC, D3DFMT_DXT5}, std::vector<uint8_t>(16, 0xA5)),
      MakeDds(3, 3, {kRgb, 0, 24, 0xFF0000, 0xFF00, 0xFF, 0}, std::vector<uint8_t>(27, 1)),
  };
  for (const auto& file : files) {
    ASSERT_TRUE(DecodeDds(file).has_value());
    // The files hold exactly the bytes they need, so even the longest cut, one byte short, must
    // fail.
    for (size_t n = 0; n < file.size(); ++n) {
      ASSERT_FALSE(DecodeDds(std::span(file).first(n)).has_value()) << "cut at " << n;
    }
  }
}

TEST(Dds, PictureDecoderRoutesDdsFiles) {
  const std::vector<uint8_t> level0(4 * 2 * 4, 0x7E);
  // Three levels is the full chain for 4 x 2 (4 x 2, 2 x 1, 1 x 1), so the declared count comes
  // through unreduced.
  const std::vector<uint8_t> file = MakeDds(4, 2, kA8R8G8B8, level0, 3, kMipMapCountFlag);
  EXPECT_EQ(DetectPictureFormat(file), PictureFileFormat::Dds);
  const std::optional<DecodedPicture> picture = DecodePicture(file);
  ASSERT_TRUE(picture.has_value());
  EXPECT_EQ(picture->sourceWidth, 4u);
  EXPECT_EQ(picture->sourceHeight, 2u);
  EXPECT_EQ(picture->mipLevels, 3u);
  EXPECT_EQ(picture->fileFormat, PictureFileFormat::Dds);
  // Alpha is 0x7E as well, so swapping the channels would go unnoticed here, but multiplying
  // colour by alpha would not.
  EXPECT_EQ(picture->image.pixels, level0);
}

}  // namespace
}  // namespace lumen
