/*
 * Feeds picture files, taken from fixtures or built byte by byte in memory, to the decoder and
 * compares what comes back with what was put in: format, size and pixels. The builders take a
 * function or table of colours, so the expected value of a pixel comes from the same source as the
 * file's bytes. Damaged, cut or oversized variants start from a valid file with a few bytes
 * changed, so that a single property is under test. The second half covers pictures above the size
 * limit, checking the decoder's scaling against tile colours, against libjpeg-turbo's own output
 * and against small hand-computed averages. Random input comes from generators with fixed seeds,
 * so each run sees the same bytes.
 */
#include "platform/picture_decode.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "support/jpeg_writer.h"
#include "support/tile_pictures.h"

namespace lumen {
namespace {

namespace fs = std::filesystem;

const fs::path kPictures = fs::path(LUMEN_TEST_DATA_DIR) / "pictures";

// A missing fixture is recorded as a failure and an empty vector is returned, so the caller
// carries on. EXPECT is needed here because the fatal ASSERT macros only compile in functions
// returning void.
std::vector<uint8_t> ReadFixture(const std::string& name) {
  std::ifstream in(kPictures / name, std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Pixels given as R, G, B, A, compared with the B, G, R, A bytes in memory.
using Rgba = std::array<int, 4>;

// The tolerance is an absolute difference per channel. The two ASSERTs keep the index below inside
// the picture's stated size, but they return from this helper only, so the calling test goes on to
// its next pixel.
void ExpectPixel(const Image& img, uint32_t x, uint32_t y, Rgba expected, int tolerance) {
  ASSERT_LT(x, img.width);
  ASSERT_LT(y, img.height);
  const uint8_t* p = &img.pixels[(size_t(y) * img.width + x) * 4];
  const Rgba actual = {p[2], p[1], p[0], p[3]};
  for (int c = 0; c < 4; ++c) {
    EXPECT_NEAR(actual[c], expected[c], tolerance)
        << "pixel (" << x << ", " << y << ") channel " << "RGBA"[c];
  }
}

// Holds for pictures decoded at their own size only, because it compares the image with the source
// size. Tests that scale a picture down check the image size and the byte count themselves.
void ExpectWellFormed(const DecodedPicture& p) {
  EXPECT_EQ(p.image.format, D3DFMT_A8R8G8B8);
  EXPECT_EQ(p.image.width, p.sourceWidth);
  EXPECT_EQ(p.image.height, p.sourceHeight);
  EXPECT_EQ(p.image.pixels.size(), size_t(p.sourceWidth) * p.sourceHeight * 4);
}

struct PixelCheck {
  uint32_t x, y;
  Rgba rgba;
};

// Lossless formats are compared with tolerance 0, so a channel swap, a flipped row order or an
// off-by-one in palette lookup shows up. The JPEG checks use pixels away from colour edges or
// pictures of one colour, and allow a small difference.
TEST(PictureDecode, FixturesDecodeToBgraAtTheirOwnSize) {
  const struct {
    std::string file;
    PictureFileFormat format;
    uint32_t width, height;
    int tolerance;  // JPEG is lossy
    std::vector<PixelCheck> pixels;
  } cases[] = {
      {"rgb_3x2.png", PictureFileFormat::Png, 3, 2, 0,
       {{0, 0, {255, 0, 0, 255}}, {1, 0, {0, 255, 0, 255}}, {2, 0, {0, 0, 255, 255}},
        {0, 1, {255, 255, 255, 255}}, {1, 1, {0, 0, 0, 255}}, {2, 1, {10, 20, 30, 255}}}},
      {"rgba_2x2.png", PictureFileFormat::Png, 2, 2, 0,
       {{0, 0, {255, 0, 0, 255}}, {1, 0, {0, 255, 0, 128}}, {0, 1, {0, 0, 255, 0}},
        {1, 1, {255, 255, 255, 64}}}},
      {"gray_2x1.png", PictureFileFormat::Png, 2, 1, 0,
       {{0, 0, {0, 0, 0, 255}}, {1, 0, {200, 200, 200, 255}}}},
      // A palette entry made transparent by tRNS becomes alpha 0.
      {"palette_transparent_3x1.png", PictureFileFormat::Png, 3, 1, 0,
       {{0, 0, {255, 0, 0, 255}}, {1, 0, {0, 0, 0, 0}}, {2, 0, {0, 0, 255, 255}}}},
      // A palette with per-entry alpha (tRNS with partial values).
      {"palette_alpha_3x1.png", PictureFileFormat::Png, 3, 1, 0,
       {{0, 0, {255, 0, 0, 255}}, {1, 0, {0, 255, 0, 128}}, {2, 0, {0, 0, 255, 0}}}},
      {"rgba_2x2.bmp", PictureFileFormat::Bmp, 2, 2, 0,
       {{0, 0, {255, 0, 0, 255}}, {1, 0, {0, 255, 0, 128}}, {0, 1, {0, 0, 255, 0}},
        {1, 1, {255, 255, 255, 64}}}},
      {"halves_16x16.jpg", PictureFileFormat::Jpeg, 16, 16, 12,
       {{2, 2, {255, 0, 0, 255}}, {13, 13, {0, 0, 255, 255}}, {5, 12, {255, 0, 0, 255}}}},
      {"gray_16x16.jpg", PictureFileFormat::Jpeg, 16, 16, 6,
       {{3, 2, {40, 40, 40, 255}}, {12, 13, {220, 220, 220, 255}}}},
      // Adam7 passes gathered into rows.
      {"interlaced_9x7.png", PictureFileFormat::Png, 9, 7, 0,
       {{0, 0, {255, 0, 0, 255}}, {4, 6, {255, 0, 0, 255}}, {5, 0, {0, 0, 255, 255}}, {8, 6, {0, 0, 255, 255}}}},
      {"progressive_17x9.jpg", PictureFileFormat::Jpeg, 17, 9, 6,
       {{0, 0, {0, 200, 0, 255}}, {16, 8, {0, 200, 0, 255}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::vector<uint8_t> bytes = ReadFixture(c.file);
    // The format is checked twice, once from detection alone and once as the decoder reports it,
    // so the two have to agree on each file.
    EXPECT_EQ(DetectPictureFormat(bytes), c.format);
    const std::optional<DecodedPicture> picture = DecodePicture(bytes);
    // Fatal, because the lines below dereference the optional. It also ends the whole test, so
    // later files are not tried after a refusal.
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->fileFormat, c.format);
    EXPECT_EQ(picture->sourceWidth, c.width);
    EXPECT_EQ(picture->sourceHeight, c.height);
    EXPECT_EQ(picture->mipLevels, 1u);
    ExpectWellFormed(*picture);
    for (const PixelCheck& p : c.pixels) ExpectPixel(picture->image, p.x, p.y, p.rgba, c.tolerance);
  }
}

// A 24-bit BITMAPINFOHEADER bitmap; rows padded to four bytes, stored bottom
// up unless topDown. pixel(x, y) gives R, G, B.
template <typename F>
std::vector<uint8_t> MakeBmp(int32_t width, int32_t height, bool topDown, F pixel) {
  // Rounds the row up to a multiple of four. Width 5 has 15 bytes of pixels: (15 + 3) & ~3 = 16.
  // Width 2 has 6 bytes: (6 + 3) & ~3 = 8.
  const uint32_t rowBytes = (uint32_t(width) * 3 + 3) & ~3u;
  const uint32_t dataSize = rowBytes * uint32_t(height);
  // Filling with zeros matters beyond the padding: header fields that are not set below must be 0,
  // among them the compression field at offset 30, where 0 means plain uncompressed rows.
  std::vector<uint8_t> out(54 + dataSize, 0);
  // Writes the low byte first, as bitmap headers require, whatever the byte order of the machine
  // running the test. For example 54 becomes 36 00 00 00 in hex.
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = uint8_t(v >> (8 * i));
  };
  out[0] = 'B';
  out[1] = 'M';
  put32(2, uint32_t(out.size()));
  // The pixels start after the 14-byte file header and the 40-byte info header, hence 54 here and
  // 40 on the next line.
  put32(10, 54);
  put32(14, 40);
  put32(18, uint32_t(width));
  // A negative height marks a top-down bitmap. The cast keeps the two's complement bits, so -3 is
  // stored as 0xFFFFFFFD.
  put32(22, uint32_t(topDown ? -height : height));
  out[26] = 1;   // planes
  out[28] = 24;  // bits per pixel
  put32(34, dataSize);
  for (int32_t y = 0; y < height; ++y) {
    // For a height of 3 stored bottom up, picture row 0 goes to file row 2 and picture row 2 to
    // file row 0. The pixel function is called with picture coordinates in both cases, so both
    // layouts describe the same picture.
    const int32_t fileRow = topDown ? y : height - 1 - y;
    for (int32_t x = 0; x < width; ++x) {
      const std::array<uint8_t, 3> rgb = pixel(x, y);
      uint8_t* p = &out[54 + size_t(fileRow) * rowBytes + size_t(x) * 3];
      // Bitmaps store blue first, so the R, G, B triple is written in reverse.
      p[0] = rgb[2];
      p[1] = rgb[1];
      p[2] = rgb[0];
    }
  }
  return out;
}

// Gives each pixel of the 5 x 3 bitmap its own colour, so a swapped row, a shifted column or
// exchanged channels cannot go unnoticed; (4, 2) is 160, 120, 106. In larger bitmaps the products
// wrap modulo 256, which is fine where only the success of the decode is checked.
std::array<uint8_t, 3> Pattern(int32_t x, int32_t y) {
  return {uint8_t(x * 40), uint8_t(y * 60), uint8_t(100 + x + y)};
}

TEST(PictureDecode, BitmapRowOrderAndPaddingAreHonoured) {
  for (bool topDown : {false, true}) {
    SCOPED_TRACE(topDown ? "top down" : "bottom up");
    // Width 5: 15 bytes of pixels, one byte of padding per row.
    const auto picture = DecodePicture(MakeBmp(5, 3, topDown, Pattern));
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->sourceWidth, 5u);
    EXPECT_EQ(picture->sourceHeight, 3u);
    ExpectWellFormed(*picture);
    for (int32_t y = 0; y < 3; ++y) {
      for (int32_t x = 0; x < 5; ++x) {
        const auto rgb = Pattern(x, y);
        ExpectPixel(picture->image, x, y, {rgb[0], rgb[1], rgb[2], 255}, 0);
      }
    }
  }
}


// A PNG of one row written straight through libpng in the given layout:
// `samples` are the packed row bytes as the layout stores them; an optional
// palette (R, G, B triples) and tRNS chunk (palette alphas, or one grey or
// R, G, B value as 16-bit big-endian samples for the other layouts).
struct PngLayout {
  const char* name;
  uint32_t width;
  int bitDepth, colorType;
  std::vector<uint8_t> samples;
  std::vector<uint8_t> palette, trns;
  // One entry per pixel, so it needs as many entries as the width says.
  std::vector<Rgba> expected;
};

// The order of the calls matters: the header has to be set first, then the palette and
// transparency, and png_write_info writes them out before the row. An empty result is reported as
// a failure here, and the caller stops on it with its own ASSERT.
std::vector<uint8_t> WritePngRow(const PngLayout& layout) {
  std::vector<uint8_t> out = test_support::PngInMemory([&layout](png_structp png, png_infop info) {
    png_set_IHDR(png, info, layout.width, 1, layout.bitDepth, layout.colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    // Testing i + 2 means that a trailing group of fewer than three bytes is left out instead of
    // being read past the end.
    for (size_t i = 0; i + 2 < layout.palette.size(); i += 3)
      palette.push_back({layout.palette[i], layout.palette[i + 1], layout.palette[i + 2]});
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), int(palette.size()));
    png_color_16 trnsColour{};
    if (!layout.trns.empty()) {
      if (layout.colorType == PNG_COLOR_TYPE_PALETTE) {
        // One alpha byte per palette entry, starting from entry 0. The list may be shorter than
        // the palette; entries beyond it are opaque, which the case with two alphas for three
        // colours relies on.
        png_set_tRNS(png, info, layout.trns.data(), int(layout.trns.size()), nullptr);
      } else {
        // Joins two bytes, high byte first: {0, 50} gives 50. For i = 2 it reads bytes 4 and 5, so
        // a colour key needs six bytes.
        auto sample = [&](size_t i) { return png_uint_16(layout.trns[2 * i] << 8 | layout.trns[2 * i + 1]); };
        if (layout.colorType == PNG_COLOR_TYPE_GRAY) {
          trnsColour.gray = sample(0);
        } else {
          trnsColour.red = sample(0), trnsColour.green = sample(1), trnsColour.blue = sample(2);
        }
        png_set_tRNS(png, info, nullptr, 0, &trnsColour);
      }
    }
    png_write_info(png, info);
    std::vector<uint8_t> row = layout.samples;
    png_write_row(png, row.data());
  });
  if (out.empty()) ADD_FAILURE() << "libpng could not write " << layout.name;
  return out;
}

// Every colour type and depth a PNG may use, transparency included, comes
// out as 8-bit B, G, R, A with its alpha: grey with alpha, grey or colour
// made transparent by tRNS, palettes with tRNS, and 16-bit samples.
TEST(PictureDecode, EveryPngLayoutKeepsItsTransparency) {
  // Low depths are stretched to the full range: the 4-bit samples of 0xF3 are 15 and 3, times 17
  // gives 255 and 51; the 2-bit samples of 0b00011011 are 0 to 3, times 85. The transparent grey
  // is given as the raw sample, 1, not as the stretched 85. For 16-bit samples the high byte
  // remains: 0xC800 becomes 200. In the 4-bit palette row {0x01, 0x20} the indices are 0, 1, 2 and
  // the last half byte is unused.
  const PngLayout layouts[] = {
      {"grey 8 with alpha", 3, 8, PNG_COLOR_TYPE_GRAY_ALPHA, {200, 128, 50, 0, 255, 255}, {}, {},
       {{200, 200, 200, 128}, {50, 50, 50, 0}, {255, 255, 255, 255}}},
      {"grey 16 with alpha", 2, 16, PNG_COLOR_TYPE_GRAY_ALPHA, {0xC8, 0x00, 0x40, 0x00, 0x32, 0x00, 0xFF, 0xFF}, {}, {},
       {{200, 200, 200, 64}, {50, 50, 50, 255}}},
      {"grey 8, one grey transparent", 3, 8, PNG_COLOR_TYPE_GRAY, {200, 50, 51}, {}, {0, 50},
       {{200, 200, 200, 255}, {50, 50, 50, 0}, {51, 51, 51, 255}}},
      {"grey 4", 2, 4, PNG_COLOR_TYPE_GRAY, {0xF3}, {}, {}, {{255, 255, 255, 255}, {51, 51, 51, 255}}},
      {"grey 2, one grey transparent", 4, 2, PNG_COLOR_TYPE_GRAY, {0b00011011}, {}, {0, 1},
       {{0, 0, 0, 255}, {85, 85, 85, 0}, {170, 170, 170, 255}, {255, 255, 255, 255}}},
      {"colour 8, one colour transparent", 2, 8, PNG_COLOR_TYPE_RGB, {10, 20, 30, 40, 50, 60}, {}, {0, 40, 0, 50, 0, 60},
       {{10, 20, 30, 255}, {40, 50, 60, 0}}},
      {"colour 16 with alpha", 1, 16, PNG_COLOR_TYPE_RGB_ALPHA, {0xFF, 0, 0x80, 0, 0, 0, 0x40, 0x00}, {}, {},
       {{255, 128, 0, 64}}},
      {"palette 4 with partial tRNS", 3, 4, PNG_COLOR_TYPE_PALETTE, {0x01, 0x20},
       {255, 0, 0, 0, 255, 0, 0, 0, 255}, {0, 128},
       {{255, 0, 0, 0}, {0, 255, 0, 128}, {0, 0, 255, 255}}},
      {"palette 1 with tRNS", 2, 1, PNG_COLOR_TYPE_PALETTE, {0b01000000}, {9, 8, 7, 250, 240, 230}, {255, 0},
       {{9, 8, 7, 255}, {250, 240, 230, 0}}},
  };
  for (const PngLayout& layout : layouts) {
    SCOPED_TRACE(layout.name);
    const std::vector<uint8_t> bytes = WritePngRow(layout);
    ASSERT_FALSE(bytes.empty());
    const std::optional<DecodedPicture> picture = DecodePicture(bytes);
    ASSERT_TRUE(picture.has_value());
    ASSERT_EQ(picture->sourceWidth, layout.width);
    ExpectWellFormed(*picture);
    for (uint32_t x = 0; x < layout.width; ++x) ExpectPixel(picture->image, x, 0, layout.expected[x], 0);
  }
}


// A full-HD JPEG made by a different encoder path than the fixtures: a grid of
// flat 120 x 120 tiles whose colour follows the tile position.
std::vector<uint8_t> MakeLargeJpeg() {
  // The picture has 16 x 9 tiles. The largest red is 15 * 16 = 240 and the largest green 8 * 28 =
  // 224, so no value wraps and each tile has its own colour.
  std::vector<uint8_t> rgb(size_t(1920) * 1080 * 3);
  for (int y = 0; y < 1080; ++y) {
    uint8_t* row = rgb.data() + size_t(y) * 1920 * 3;
    for (int x = 0; x < 1920; ++x) {
      row[x * 3 + 0] = uint8_t(x / 120 * 16);
      row[x * 3 + 1] = uint8_t(y / 120 * 28);
      row[x * 3 + 2] = 128;
    }
  }
  return EncodeJpegRgb(rgb, 1920, 1080, 95);
}

TEST(PictureDecode, FullHdJpegKeepsSizeAndColours) {
  const std::vector<uint8_t> jpeg = MakeLargeJpeg();
  ASSERT_FALSE(jpeg.empty());
  const auto picture = DecodePicture(jpeg);
  ASSERT_TRUE(picture.has_value());
  EXPECT_EQ(picture->sourceWidth, 1920u);
  EXPECT_EQ(picture->sourceHeight, 1080u);
  ExpectWellFormed(*picture);
  // Looks at tile middles only, 60 pixels from the nearest edge, where the compression does not
  // smear neighbouring colours together. Every row is visited but only each third column: tiles 0,
  // 3, ..., 15.
  for (int ty = 0; ty < 9; ++ty) {
    for (int tx = 0; tx < 16; tx += 3) {
      ExpectPixel(picture->image, tx * 120 + 60, ty * 120 + 60, {tx * 16, ty * 28, 128, 255}, 6);
    }
  }
}

TEST(PictureDecode, FilesAreReadOnlyWhenRegularAndBounded) {
  const auto picture = DecodePictureFile(kPictures / "rgb_3x2.png");
  ASSERT_TRUE(picture.has_value());
  EXPECT_EQ(picture->sourceWidth, 3u);

  const fs::path dir = fs::path(LUMEN_TEST_OUTPUT_DIR) / "picture_decode";
  fs::create_directories(dir);
  const fs::path empty = dir / "empty.png", oversized = dir / "oversized.png";
  // Opening the stream creates the file, or truncates one left by an earlier run; closing it at
  // once leaves zero bytes.
  std::ofstream(empty, std::ios::binary).close();
  {
    // A valid PNG head followed by a hole: too large to be read at all.
    const std::vector<uint8_t> head = ReadFixture("rgb_3x2.png");
    // The stream is a temporary, destroyed at the end of this statement. That flushes and closes
    // the file before resize_file changes its length.
    std::ofstream(oversized, std::ios::binary)
        .write(reinterpret_cast<const char*>(head.data()), std::streamsize(head.size()));
    // One byte above the limit. The complete fixture sits at the front, so the bytes alone would
    // pass for a PNG and the length is what sets this file apart.
    fs::resize_file(oversized, kMaxPictureFileBytes + 1);
  }
  EXPECT_FALSE(DecodePictureFile(kPictures / "missing.png").has_value());
  EXPECT_FALSE(DecodePictureFile(kPictures).has_value());  // a directory
  EXPECT_FALSE(DecodePictureFile(empty).has_value());
  EXPECT_FALSE(DecodePictureFile(oversized).has_value());
  // Removed because its nominal size exceeds the limit, which is a lot to leave behind in the
  // output directory.
  fs::remove(oversized);
}

// Works on a copy, so one fixture can serve many cases. at() throws when a patch would run past
// the end, so a wrong offset fails the test instead of writing outside the vector.
std::vector<uint8_t> Patched(std::vector<uint8_t> bytes, size_t at,
                             std::initializer_list<uint8_t> values) {
  for (uint8_t v : values) bytes.at(at++) = v;
  return bytes;
}

TEST(PictureDecode, ForeignOrOversizedPicturesAreRefused) {
  const std::vector<uint8_t> png = ReadFixture("rgb_3x2.png");
  const std::vector<uint8_t> jpeg = ReadFixture("halves_16x16.jpg");
  // Offset of the baseline frame header's height in the JPEG fixture.
  size_t sof = 0;
  // FF C0 is the marker of a baseline frame header. The search starts at 2 to step over the
  // two-byte start-of-image marker, so 0 is free to mean "not found".
  for (size_t i = 2; i + 1 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
      sof = i;
      break;
    }
  }
  // From the marker it is two bytes of marker, two of length and one of precision to the height,
  // which is why the JPEG case patches at sof + 5: two bytes of height, then two of width.
  ASSERT_NE(sof, 0u);
  // Offsets used in the patches: a PNG has its width at 16 (8 of signature, 4 of length, 4 of
  // chunk type) and its height at 20, high byte first, so 00 01 86 A0 is 100000. A bitmap has its
  // width at 18, its height at 22 and its compression at 30, low byte first, so 40 9C 00 00 is
  // 40000 and FE FF FF FF is -2.
  const struct {
    std::string name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}},
      {"GIF", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, ';'}},
      {"PNG signature only", std::vector<uint8_t>(png.begin(), png.begin() + 8)},
      {"PNG 100000 x 100000", Patched(png, 16, {0, 1, 0x86, 0xA0, 0, 1, 0x86, 0xA0})},
      {"PNG zero width", Patched(png, 16, {0, 0, 0, 0})},
      {"PNG size changed, checksum not", Patched(png, 16, {0, 0, 0, 2, 0, 0, 0, 3})},
      // Would have libpng skip two gigabytes of bytes that are not there.
      {"PNG chunk longer than the data", [&] {
         std::vector<uint8_t> bytes = png;
         // The length 0x7FFFFFF0 is just under the largest a PNG chunk may state, 2^31 - 1. The
         // lower-case first letter of the type marks the chunk as ancillary, so a reader is
         // allowed to skip it when it does not know it.
         const uint8_t chunk[] = {0x7F, 0xFF, 0xFF, 0xF0, 'z', 'Z', 'z', 'Z', 1, 2, 3, 4};
         // Offset 33 is directly behind the header chunk: 8 bytes of signature plus 4 + 4 + 13 + 4
         // for the length, type, data and checksum.
         bytes.insert(bytes.begin() + 33, std::begin(chunk), std::end(chunk));
         return bytes;
       }()},
      {"JPEG 65535 x 65535", Patched(jpeg, sof + 5, {0xFF, 0xFF, 0xFF, 0xFF})},
      {"JPEG markers only", {0xFF, 0xD8, 0xFF, 0xD9}},
      {"BMP 40000 x 40000", Patched(MakeBmp(2, 2, false, Pattern), 18,
                                    {0x40, 0x9C, 0, 0, 0x40, 0x9C, 0, 0})},
      {"BMP negative width", Patched(MakeBmp(2, 2, false, Pattern), 18, {0xFE, 0xFF, 0xFF, 0xFF})},
      {"BMP header only", std::vector<uint8_t>{'B', 'M', 0, 0}},
      // Run-length coded bitmaps are not read (stb_image has no reader for them).
      {"BMP run-length coded", Patched(MakeBmp(2, 2, false, Pattern), 30, {1, 0, 0, 0})},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(DecodePicture(c.bytes).has_value()) << c.name;
  }
}

TEST(PictureDecode, CutPicturesFailCleanly) {
  for (const std::string file : {"rgb_3x2.png", "rgba_2x2.png", "rgba_2x2.bmp"}) {
    const std::vector<uint8_t> bytes = ReadFixture(file);
    // Runs over every proper prefix, from nothing up to one byte short of the file. So even a PNG
    // whose pixel data is complete has to be refused when part of its closing chunk is gone.
    for (size_t n = 0; n < bytes.size(); ++n) {
      ASSERT_FALSE(DecodePicture(std::span(bytes).first(n)).has_value()) << file << " cut at " << n;
    }
  }
  const std::vector<uint8_t> bmp = MakeBmp(5, 3, false, Pattern);
  // The file has 54 + 3 * 16 = 102 bytes. At n = 101 only the last padding byte is missing, and
  // that too counts as cut.
  for (size_t n = 0; n < bmp.size(); ++n) {
    ASSERT_FALSE(DecodePicture(std::span(bmp).first(n)).has_value()) << "bitmap cut at " << n;
  }
  // A JPEG cut inside its headers fails; cut inside the compressed data it
  // decodes what is there, at the full size.
  const std::vector<uint8_t> jpeg = ReadFixture("halves_16x16.jpg");
  size_t scan = 0;
  // FF DA starts the compressed data. The condition !scan ends the loop at the first match.
  for (size_t i = 2; i + 1 < jpeg.size() && !scan; ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) scan = i;
  }
  ASSERT_NE(scan, 0u);
  for (size_t n = 0; n < jpeg.size(); ++n) {
    const auto picture = DecodePicture(std::span(jpeg).first(n));
    // With n <= scan the marker is missing entirely. Past it, a refusal and a picture are both
    // accepted, but a picture must have the full 16 x 16 size, not just the rows that arrived.
    if (n <= scan) {
      EXPECT_FALSE(picture.has_value()) << "cut at " << n;
    } else if (picture) {
      EXPECT_EQ(picture->sourceWidth, 16u);
      ExpectWellFormed(*picture);
    }
  }
}

TEST(PictureDecode, DamagedBytesNeverBreakTheDecoder) {
  // Flip random bytes of every fixture; whatever comes out must be consistent.
  std::mt19937 rng(20240611);
  int decoded = 0, refused = 0;
  for (const std::string file :
       {"rgb_3x2.png", "rgba_2x2.png", "palette_transparent_3x1.png", "palette_alpha_3x1.png",
        "gray_2x1.png", "rgba_2x2.bmp", "halves_16x16.jpg", "progressive_17x9.jpg", "interlaced_9x7.png"}) {
    const std::vector<uint8_t> original = ReadFixture(file);
    for (int round = 0; round < 200; ++round) {
      std::vector<uint8_t> bytes = original;
      const int flips = 1 + int(rng() % 4);
      // A position may be drawn twice, and the new byte may equal the old one, so a round can
      // leave the file unchanged. That is why neither outcome is required of a single round.
      for (int i = 0; i < flips; ++i) bytes[rng() % bytes.size()] = uint8_t(rng());
      const auto picture = DecodePicture(bytes);
      if (picture) {
        ++decoded;
        ExpectWellFormed(*picture);
        EXPECT_LE(uint64_t(picture->sourceWidth) * picture->sourceHeight, kMaxPicturePixels);
      } else {
        ++refused;
      }
    }
  }
  // Both outcomes occur; damage in pixel data often still decodes.
  EXPECT_GT(decoded, 0);
  // Together with the check before it, this shows that the 1800 rounds reached both branches;
  // without them the loop could pass while testing just one.
  EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace lumen

// ---- pictures larger than a texture needs ------------------------------------

namespace lumen {
namespace {

using test_support::kTiles;
using test_support::MakeTilePng;
using test_support::PngKind;
using test_support::Tile;
using test_support::TileAt;

// JPEG has no alpha, so the tile's alpha is dropped here and the table below marks this case as
// opaque.
std::vector<uint8_t> MakeTileJpeg(uint32_t width, uint32_t height) {
  std::vector<uint8_t> rgb(size_t(width) * height * 3);
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* row = rgb.data() + size_t(y) * width * 3;
    for (uint32_t x = 0; x < width; ++x) {
      const Tile t = TileAt(x, y, width, height);
      row[x * 3 + 0] = t.r;
      row[x * 3 + 1] = t.g;
      row[x * 3 + 2] = t.b;
    }
  }
  return EncodeJpegRgb(rgb, int(width), int(height), 95);
}

// An uncompressed A8R8G8B8 DDS file of the tiles.
std::vector<uint8_t> MakeTileDds(uint32_t width, uint32_t height) {
  // The four magic bytes and the 124-byte header. Fields left at zero count as not given.
  std::vector<uint8_t> out(128, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + size_t(i)] = uint8_t(v >> (8 * i));
  };
  std::memcpy(out.data(), "DDS ", 4);
  put32(4, 124);
  // Says which fields are valid: caps, height, width and pixel format. Height comes before width
  // in this header, the reverse of a bitmap's.
  put32(8, 0x1 | 0x2 | 0x4 | 0x1000);
  put32(12, height);
  put32(16, width);
  put32(76, 32);
  put32(80, 0x40 | 0x1);  // RGB with alpha
  put32(88, 32);
  // The masks apply to a 32-bit value stored low byte first: blue in the lowest byte, alpha in the
  // highest. This matches the B, G, R, A order in which the pixels are appended below.
  put32(92, 0xFF0000);
  put32(96, 0xFF00);
  put32(100, 0xFF);
  put32(104, 0xFF000000);
  put32(108, 0x1000);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const Tile t = TileAt(x, y, width, height);
      out.insert(out.end(), {t.b, t.g, t.r, t.a});
    }
  }
  return out;
}

TEST(PictureDecode, LargePicturesAreScaledDownAsTheyDecode) {
  struct Case {
    std::string name;
    std::vector<uint8_t> bytes;
    PictureFileFormat format;
    PictureSize source, decoded;
    bool opaque;         // alpha 255 throughout
    bool blackAndWhite;  // the 1-bit palette: black above, white below
    int tolerance;       // JPEG is lossy
  };
  // The long side becomes 4096 and the other side is rounded to nearest: 3000 * 4096 / 5000 =
  // 2457.6 gives 2458, and 300 * 4096 / 4500 = 273.07 gives 273. JPEG moves in eighths instead:
  // 6/8 of 6000 is 4500, too wide, so 5/8 gives 3750 x 2500.
  const Case cases[] = {
      {"RGBA PNG, rows", MakeTilePng(8192, 2048, PngKind::Rgba, false), PictureFileFormat::Png,
       {8192, 2048}, {4096, 1024}, false, false, 0},
      {"RGB PNG, rows", MakeTilePng(5000, 3000, PngKind::Rgb, false), PictureFileFormat::Png,
       {5000, 3000}, {4096, 2458}, true, false, 0},
      {"RGBA PNG, interlaced", MakeTilePng(3000, 5000, PngKind::Rgba, true), PictureFileFormat::Png,
       {3000, 5000}, {2458, 4096}, false, false, 0},
      {"1-bit PNG, rows", MakeTilePng(8192, 8192, PngKind::OneBitPalette, false), PictureFileFormat::Png,
       {8192, 8192}, {4096, 4096}, true, true, 0},
      {"1-bit PNG, interlaced", MakeTilePng(4500, 300, PngKind::OneBitPalette, true), PictureFileFormat::Png,
       {4500, 300}, {4096, 273}, true, true, 0},
      // The decoder's own scaling: 5/8 is the largest step within 4096.
      {"JPEG", MakeTileJpeg(6000, 4000), PictureFileFormat::Jpeg, {6000, 4000}, {3750, 2500}, true, false, 8},
      {"BMP", MakeBmp(5000, 40, false,
                      [](int32_t x, int32_t y) {
                        const Tile t = TileAt(uint32_t(x), uint32_t(y), 5000, 40);
                        return std::array<uint8_t, 3>{t.r, t.g, t.b};
                      }),
       PictureFileFormat::Bmp, {5000, 40}, {4096, 33}, true, false, 0},
      {"DDS", MakeTileDds(4100, 8), PictureFileFormat::Dds, {4100, 8}, {4096, 8}, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.bytes.empty());
    // The size announced before decoding has to match the one the decode then produces, so both
    // are compared with the same table entry.
    const auto size = PictureSizeForDecode(c.bytes);
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(size->source, c.source);
    EXPECT_EQ(size->decoded, c.decoded);
    const auto picture = DecodePicture(c.bytes);
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->fileFormat, c.format);
    EXPECT_EQ(picture->sourceWidth, c.source.width);
    EXPECT_EQ(picture->sourceHeight, c.source.height);
    ASSERT_EQ(picture->image.width, c.decoded.width);
    ASSERT_EQ(picture->image.height, c.decoded.height);
    ASSERT_EQ(picture->image.pixels.size(), size_t(c.decoded.width) * c.decoded.height * 4);
    // Each tile's middle, well away from the edges that mix two tiles.
    for (uint32_t ty = 0; ty < 2; ++ty) {
      for (uint32_t tx = 0; tx < 2; ++tx) {
        Tile t = kTiles[ty * 2 + tx];
        // The 1-bit picture cannot hold the tile colours; its colour depends on the row of tiles
        // only.
        if (c.blackAndWhite) t = ty == 0 ? Tile{0, 0, 0, 255} : Tile{255, 255, 255, 255};
        if (c.opaque) t.a = 255;
        // Middles lie at one and three quarters of each side: for 4096 x 2458 that is x = 1024 or
        // 3072 and y = 614 or 1843. An output pixel there averages source pixels of a single
        // colour, so even the scaled lossless cases can demand exact values.
        const uint32_t x = (2 * tx + 1) * c.decoded.width / 4, y = (2 * ty + 1) * c.decoded.height / 4;
        ExpectPixel(picture->image, x, y, {t.r, t.g, t.b, t.a}, c.tolerance);
      }
    }
  }
}

// Noise over a gradient: every 8 x 8 block has detail, as in a photograph.
std::vector<uint8_t> NoisyRgb(int width, int height) {
  // Red rises along x, green along y and blue stays around 128, each with noise from -20 to 20.
  // The 20 is subtracted after the conversion to int, so a dark pixel can go below zero and be
  // clamped to 0 instead of wrapping round.
  std::vector<uint8_t> rgb(size_t(width) * height * 3);
  std::mt19937 rng(7);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c)
        rgb[(size_t(y) * width + x) * 3 + c] =
            uint8_t(std::clamp(int((c == 0 ? x * 255 / width : c == 1 ? y * 255 / height : 128) + rng() % 41) - 20,
                               0, 255));
  return rgb;
}

// What libjpeg-turbo's whole-image decoder gives at that size (its default
// settings), or nothing when it fails outright.
std::vector<uint8_t> WholeImageDecode(const std::vector<uint8_t>& jpeg, uint32_t width, uint32_t height) {
  // The deleter releases the decompressor on both ways out of the function.
  std::unique_ptr<void, int (*)(tjhandle)> handle(tjInitDecompress(), tjDestroy);
  std::vector<uint8_t> out(size_t(width) * height * 4);
  // A pitch of 0 means tightly packed rows, which matches the size of the buffer. libjpeg-turbo
  // also returns non-zero for mere warnings, as for a file that ends early; the buffer then still
  // holds a usable picture, so only real errors give an empty result.
  if (tjDecompress2(handle.get(), jpeg.data(), static_cast<unsigned long>(jpeg.size()), out.data(), int(width), 0,
                    int(height), TJPF_BGRA, 0) != 0 &&
      tjGetErrorCode(handle.get()) != TJERR_WARNING)
    return {};
  return out;
}

TEST(PictureDecode, JpegsDecodeExactlyAsTheWholeImageDecoderDoes) {
  struct Case {
    const char* name;
    int width, height, subsampling, flags;
    // Chosen to select a scale: 3/8 of 1000 is 375, 5/8 of 800 is 500, a quarter of 1200 is 300.
    // With kMaxDecodedSide these pictures keep their own size.
    uint32_t maxSide;
    size_t cutTo;  // 0: the whole file
  } cases[] = {
      {"4:2:0, own size", 333, 201, TJSAMP_420, 0, kMaxDecodedSide, 0},
      {"4:4:4, scaled by 1/2", 640, 480, TJSAMP_444, 0, 320, 0},
      {"4:2:2, scaled by 3/8", 1000, 600, TJSAMP_422, 0, 375, 0},
      {"grey, scaled by 5/8", 800, 400, TJSAMP_GRAY, 0, 500, 0},
      {"progressive, scaled by 1/4", 1200, 900, TJSAMP_420, TJFLAG_PROGRESSIVE, 300, 0},
      {"cut inside the compressed data", 640, 480, TJSAMP_420, 0, kMaxDecodedSide, 9000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> jpeg = EncodeJpegRgb(NoisyRgb(c.width, c.height), c.width, c.height, 90, c.subsampling, c.flags);
    ASSERT_FALSE(jpeg.empty());
    if (c.cutTo) {
      // Makes sure the cut really shortens the file; resize to a greater length would append zeros
      // instead.
      ASSERT_LT(c.cutTo, jpeg.size());
      jpeg.resize(c.cutTo);
    }
    const auto picture = DecodePicture(jpeg, c.maxSide);
    ASSERT_TRUE(picture.has_value());
    EXPECT_LE(std::max(picture->image.width, picture->image.height), c.maxSide);
    // Compared byte for byte, without tolerance, so the decoder has to use the same transform,
    // chroma upsampling and colour conversion as the reference. The reference is asked for the
    // size the picture came out at; for the cut file this also covers the part after the data
    // ends.
    EXPECT_EQ(picture->image.pixels, WholeImageDecode(jpeg, picture->image.width, picture->image.height));
  }
}

TEST(PictureDecode, ADecodeCalledOffStopsAndGivesNothing) {
  const int side = 512;
  const std::vector<uint8_t> jpeg = EncodeJpegRgb(NoisyRgb(side, side), side, side, 90);
  const std::vector<uint8_t> png = MakeTilePng(side, side, PngKind::Rgba, false);
  const std::vector<uint8_t> bmp = MakeBmp(40, 30, false, Pattern);
  ASSERT_FALSE(jpeg.empty());
  for (const auto* bytes : {&jpeg, &png}) {
    SCOPED_TRACE(bytes == &jpeg ? "JPEG" : "PNG");
    // A flag set to true means "called off", so `off` stops a decode and `on` lets it run. Both
    // are declared outside the scopes that use them and so outlive them.
    std::atomic<bool> off{true}, on{false};
    {
      const DecodeCancellation cancellation(off);
      EXPECT_TRUE(DecodeCancelled());
      EXPECT_FALSE(DecodePicture(*bytes).has_value());
      {
        const DecodeCancellation inner(on);  // the innermost scope counts
        EXPECT_TRUE(DecodePicture(*bytes).has_value());
      }
      // Leaving the inner scope has to bring the outer flag back into force, not clear
      // cancellation altogether.
      EXPECT_FALSE(DecodePicture(*bytes).has_value());
      // A format that is not decoded in bands goes to the end.
      EXPECT_TRUE(DecodePicture(bmp).has_value());
    }
    EXPECT_FALSE(DecodeCancelled());
    EXPECT_TRUE(DecodePicture(*bytes).has_value());  // the scope is over: the flag no longer counts
  }
}

TEST(PictureDecode, ACallerMayAskForLess) {
  // The limit of 2 applies to the long side: 3 x 2 becomes 2 x 1, as 2 * 2 / 3 = 1.33 rounds to 1.
  // The source size is still reported as stored in the file.
  const auto picture = DecodePicture(ReadFixture("rgb_3x2.png"), 2);
  ASSERT_TRUE(picture.has_value());
  EXPECT_EQ(picture->sourceWidth, 3u);
  EXPECT_EQ(picture->image.width, 2u);
  EXPECT_EQ(picture->image.height, 1u);
  // A limit of 0 leaves no room for even one pixel, so the result is empty instead of a picture
  // without pixels.
  EXPECT_FALSE(DecodePicture(ReadFixture("rgb_3x2.png"), 0).has_value());
  // An interlaced picture shrinks too: red on the left, blue on the right.
  const auto interlaced = DecodePicture(ReadFixture("interlaced_9x7.png"), 3);
  ASSERT_TRUE(interlaced.has_value());
  ASSERT_EQ(interlaced->image.width, 3u);
  // At 3 x 2 each output column covers three source columns. Red ends at source column 4, so
  // output column 0 is pure red, column 2 pure blue, and column 1 mixes both and is left out.
  ExpectPixel(interlaced->image, 0, 1, {255, 0, 0, 255}, 0);
  ExpectPixel(interlaced->image, 2, 1, {0, 0, 255, 255}, 0);
  // Small pictures keep their size, the fixtures included.
  const auto kept = PictureSizeForDecode(ReadFixture("halves_16x16.jpg"));
  ASSERT_TRUE(kept.has_value());
  // The extra parentheses keep the preprocessor from splitting the macro argument at the comma
  // inside the braces.
  EXPECT_EQ(kept->decoded, (PictureSize{16, 16}));
}

TEST(AreaDownscale, EachPixelIsTheMeanOfTheAreaItCovers) {
  struct Case {
    const char* what;
    PictureSize source, target;
    std::vector<uint8_t> in;   // B, G, R, A
    std::vector<uint8_t> out;  // B, G, R, A
  };
  // From three to two, each output covers 1.5 pixels: (0 + 90 / 2) / 1.5 = 30 and (90 / 2 + 180) /
  // 1.5 = 150. Colours are weighted by alpha: 255 * 255 / 2 divided by the rounded alpha 128 gives
  // 254, where a plain mean would give 128. With all alphas 0 there is no weight to divide by, and
  // the plain mean is expected: (10 + 10 + 30 + 30) / 4 = 20.
  const Case cases[] = {
      {"two pixels to one", {2, 1}, {1, 1}, {0, 0, 0, 255, 255, 255, 255, 255}, {128, 128, 128, 255}},
      // Thirds: the middle pixel is split between both outputs.
      {"three to two", {3, 1}, {2, 1}, {0, 0, 0, 255, 90, 90, 90, 255, 180, 180, 180, 255},
       {30, 30, 30, 255, 150, 150, 150, 255}},
      {"rows too", {1, 3}, {1, 2}, {0, 0, 0, 255, 90, 90, 90, 255, 180, 180, 180, 255},
       {30, 30, 30, 255, 150, 150, 150, 255}},
      // A transparent black pixel does not darken its opaque neighbour.
      {"transparent beside opaque", {2, 1}, {1, 1}, {255, 255, 255, 255, 0, 0, 0, 0}, {254, 254, 254, 128}},
      {"all transparent keeps its colour", {2, 2}, {1, 1},
       {10, 20, 30, 0, 10, 20, 30, 0, 30, 40, 50, 0, 30, 40, 50, 0}, {20, 30, 40, 0}},
      {"same size is a copy", {2, 1}, {2, 1}, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Image image{c.source.width, c.source.height, D3DFMT_A8R8G8B8, c.in};
    const Image out = Downscale(image, c.target);
    EXPECT_EQ(out.width, c.target.width);
    EXPECT_EQ(out.height, c.target.height);
    EXPECT_EQ(out.pixels, c.out);
  }
}

TEST(AreaDownscale, TheLongSideFitsAndTheAspectStays) {
  struct Case {
    PictureSize in;
    uint32_t maxSide;
    PictureSize out;
  };
  // Pictures that already fit are not enlarged, so 100 x 50 stays. The short side is rounded but
  // kept at 1 or more: 2 * 4096 / 16384 = 0.5 gives 1, and 1 * 2048 / 16384 = 0.125 gives 1 as
  // well, since a height of 0 would leave no picture.
  for (const Case& c : {Case{{8192, 8192}, 4096, {4096, 4096}}, Case{{5000, 3000}, 4096, {4096, 2458}},
                        Case{{3000, 5000}, 4096, {2458, 4096}}, Case{{100, 50}, 4096, {100, 50}},
                        Case{{4096, 4096}, 4096, {4096, 4096}}, Case{{16384, 2}, 4096, {4096, 1}},
                        Case{{16384, 1}, 2048, {2048, 1}}}) {
    SCOPED_TRACE(std::to_string(c.in.width) + " x " + std::to_string(c.in.height));
    EXPECT_EQ(FitWithin(c.in, c.maxSide), c.out);
  }
}

}  // namespace
}  // namespace lumen
