// PNG files of captured pictures: what WritePng writes is read back by libpng
// itself, strictly (any warning, benign error or bad checksum fails), with
// the header it should have and every pixel as it went in.
#include "platform/png_io.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/surface_ops.h"

namespace lumen {
namespace {

namespace fs = std::filesystem;

fs::path OutputDir() {
  const fs::path dir = fs::path(LUMEN_TEST_OUTPUT_DIR) / "platform" / "png_io";
  fs::create_directories(dir);
  return dir;
}

// Noise, so that neighbouring pixels differ both ways and the SUB filter's
// differences wrap around; `alpha` < 0 leaves the fourth byte noisy too
// (the first pixel's half transparent, so no such picture is opaque by chance).
Image Noise(uint32_t width, uint32_t height, D3DFORMAT format, int alpha) {
  Image image;
  image.width = width;
  image.height = height;
  image.format = format;
  image.pixels.resize(size_t(width) * height * 4);
  uint32_t state = 12345u + width * 31u + height;
  for (size_t i = 0; i < image.pixels.size(); ++i) {
    state = state * 1664525u + 1013904223u;
    image.pixels[i] = (i % 4 == 3 && alpha >= 0) ? static_cast<uint8_t>(alpha) : static_cast<uint8_t>(state >> 24);
  }
  if (alpha < 0) image.pixels[3] = 0x80;
  return image;
}

struct StrictRead {
  bool ok = false;
  std::string complaint;  // libpng's first warning or error
  uint32_t width = 0, height = 0;
  int bitDepth = 0, colourType = -1, interlace = -1;
  std::vector<uint8_t> rows;  // as stored: R, G, B (, A) per pixel
};

void Complain(png_structp png, png_const_charp message) {
  auto* read = static_cast<StrictRead*>(png_get_error_ptr(png));
  if (read->complaint.empty()) read->complaint = message;
}

[[noreturn]] void Fail(png_structp png, png_const_charp message) {
  Complain(png, message);
  png_longjmp(png, 1);
}

// Reads the file to its IEND chunk through libpng's own row interface.
// Only libpng's calls and plain writes to `read` live after setjmp.
StrictRead ReadStrictly(const fs::path& path) {
  StrictRead read;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    read.complaint = "cannot open the file";
    return read;
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &read, Fail, Complain);
  png_infop info = png_create_info_struct(png);
  png_infop endInfo = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, &endInfo);
    std::fclose(file);
    read.ok = false;
    return read;
  }
  png_set_benign_errors(png, 0);
  png_init_io(png, file);
  png_read_info(png, info);
  png_uint_32 width = 0, height = 0;
  png_get_IHDR(png, info, &width, &height, &read.bitDepth, &read.colourType, &read.interlace, nullptr, nullptr);
  read.width = width;
  read.height = height;
  const size_t rowBytes = png_get_rowbytes(png, info);
  read.rows.resize(rowBytes * height);
  for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, read.rows.data() + y * rowBytes, nullptr);
  png_read_end(png, endInfo);
  png_destroy_read_struct(&png, &info, &endInfo);
  std::fclose(file);
  read.ok = read.complaint.empty();
  return read;
}

// The picture's pixels in the order a PNG stores them.
std::vector<uint8_t> StoredOrder(const Image& picture, bool withAlpha) {
  const Image bgra = ConvertImage(picture, D3DFMT_A8R8G8B8);
  std::vector<uint8_t> out;
  for (size_t i = 0; i < bgra.pixels.size(); i += 4) {
    out.insert(out.end(), {bgra.pixels[i + 2], bgra.pixels[i + 1], bgra.pixels[i]});
    if (withAlpha) out.push_back(bgra.pixels[i + 3]);
  }
  return out;
}

std::vector<uint8_t> FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Chunk types in file order, after checking each length lies inside the file.
std::vector<std::string> ChunkTypes(const std::vector<uint8_t>& file) {
  std::vector<std::string> types;
  for (size_t at = 8; at + 12 <= file.size();) {
    const uint32_t length = uint32_t(file[at]) << 24 | uint32_t(file[at + 1]) << 16 | uint32_t(file[at + 2]) << 8 |
                            file[at + 3];
    types.emplace_back(reinterpret_cast<const char*>(&file[at + 4]), 4);
    at += 12 + size_t(length);
    if (at > file.size()) types.emplace_back("(past the end)");
  }
  return types;
}

// Sizes that leave no row a multiple of 4 bytes or of one pixel's width,
// one-pixel rows and columns among them, in every layout the writer takes:
// opaque pictures (X8R8G8B8 always is) lose only their alpha channel;
// pictures of other formats are converted first.
TEST(PngFiles, EveryLayoutAndSizeReadsBackExactlyAtEveryLevel) {
  struct Layout {
    const char* name;
    D3DFORMAT format;
    int alpha;  // of every pixel; < 0: noise
    int colourType;
  };
  const Layout layouts[] = {
      {"x8r8g8b8", D3DFMT_X8R8G8B8, -1, PNG_COLOR_TYPE_RGB},
      {"opaque a8r8g8b8", D3DFMT_A8R8G8B8, 255, PNG_COLOR_TYPE_RGB},
      {"translucent a8r8g8b8", D3DFMT_A8R8G8B8, -1, PNG_COLOR_TYPE_RGB_ALPHA},
      {"r5g6b5, converted", D3DFMT_R5G6B5, -1, PNG_COLOR_TYPE_RGB},
  };
  const struct {
    uint32_t width, height;
  } sizes[] = {{1, 1}, {2, 1}, {1, 5}, {7, 3}, {13, 11}, {130, 9}};
  for (const Layout& layout : layouts) {
    for (const auto size : sizes) {
      Image picture = Noise(size.width, size.height, layout.format, layout.alpha);
      if (layout.format == D3DFMT_R5G6B5) picture.pixels.resize(picture.pixels.size() / 2);
      const bool withAlpha = layout.colourType == PNG_COLOR_TYPE_RGB_ALPHA;
      const std::vector<uint8_t> expected = StoredOrder(picture, withAlpha);
      for (int level : {0, kPngFastCompression, kPngFastCompression + 1, kPngSmallCompression, 9}) {
        const std::string name = std::string(layout.name) + " " + std::to_string(size.width) + "x" +
                                 std::to_string(size.height) + " level " + std::to_string(level);
        SCOPED_TRACE(name);
        const fs::path path = OutputDir() / (name + ".png");
        std::string error;
        ASSERT_TRUE(WritePng(path.string(), picture, &error, level)) << error;
        const StrictRead read = ReadStrictly(path);
        ASSERT_TRUE(read.ok) << read.complaint;
        EXPECT_EQ(read.width, size.width);
        EXPECT_EQ(read.height, size.height);
        EXPECT_EQ(read.bitDepth, 8);
        EXPECT_EQ(read.colourType, layout.colourType);
        EXPECT_EQ(read.interlace, PNG_INTERLACE_NONE);
        EXPECT_EQ(read.rows, expected);
        const std::vector<std::string> chunks = ChunkTypes(FileBytes(path));
        ASSERT_GE(chunks.size(), 3u);
        EXPECT_EQ(chunks.front(), "IHDR");
        EXPECT_EQ(chunks.back(), "IEND");  // and nothing after it
      }
    }
  }
}

// A stream longer than one IDAT chunk is cut into several, which libpng
// joins again; a picture that does not compress shows it.
TEST(PngFiles, StreamLongerThanOneChunkIsSplitAcrossChunks) {
  const uint32_t width = 640;
  const auto height = static_cast<uint32_t>(kPngIdatBytes * 5 / 2 / (width * 4) + 1);
  const Image noise = Noise(width, height, D3DFMT_A8R8G8B8, -1);
  const fs::path path = OutputDir() / "several-chunks.png";
  ASSERT_TRUE(WritePng(path.string(), noise, nullptr, kPngFastCompression));
  const StrictRead read = ReadStrictly(path);
  ASSERT_TRUE(read.ok) << read.complaint;
  EXPECT_EQ(read.rows, StoredOrder(noise, true));
  const std::vector<std::string> chunks = ChunkTypes(FileBytes(path));
  EXPECT_EQ(std::count(chunks.begin(), chunks.end(), "IDAT"), 3);
  EXPECT_EQ(chunks.back(), "IEND");
}

// The strict reader does catch a damaged file, so the checks above can fail.
TEST(PngFiles, StrictReaderRejectsAFlippedByte) {
  const fs::path path = OutputDir() / "damaged.png";
  ASSERT_TRUE(WritePng(path.string(), Noise(9, 4, D3DFMT_X8R8G8B8, -1), nullptr, kPngFastCompression));
  std::vector<uint8_t> bytes = FileBytes(path);
  // The first byte of the compressed stream, after the signature, IHDR and IDAT's length and type.
  bytes[8 + 25 + 8] ^= 0x01;
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(bytes.data()),
                                                                static_cast<std::streamsize>(bytes.size()));
  EXPECT_FALSE(ReadStrictly(path).ok);
}

}  // namespace
}  // namespace lumen
