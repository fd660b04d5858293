#include "platform/png_io.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <png.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/surface_ops.h"

namespace lumen {

namespace {

// Stops at the first alpha byte below 255. A picture without pixels counts as opaque, but WritePng
// turns those away beforehand.
bool AllOpaque(const Image& bgra) {
  for (size_t i = 3; i < bgra.pixels.size(); i += 4) {
    if (bgra.pixels[i] != 0xFF) return false;
  }
  return true;
}

// Lives in WritePng's frame, outside the reach of the longjmp, so its string is still valid and
// destroyed normally after an error.
struct PngFailure {
  std::string message;
};

// Must not return to libpng. The text is copied before the jump, which abandons the frames that
// may hold it.
[[noreturn]] void OnPngError(png_structp png, png_const_charp message) {
  static_cast<PngFailure*>(png_get_error_ptr(png))->message = message;
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

struct PngRows {
  std::FILE* file;
  const uint8_t* pixels;  // B, G, R, A bytes
  uint32_t width, height;
  bool opaque;
  int level;
};

// The fast levels' files are made here rather than by libpng: their one
// filter is cheap to apply by hand, and ISA-L's deflate compresses about
// four times faster than zlib at level 1, into a stream a few percent
// longer. Rows are filtered and compressed a band at a time, so the file
// costs a few hundred KiB of memory whatever the picture's size.

// A scanline as PNG stores it under the SUB filter: the filter byte, then
// R, G, B (and A when not opaque) per pixel, each less the same channel of
// the pixel to its left.
template <bool kOpaque>
void FilterRow(const uint8_t* bgra, uint32_t width, uint8_t* out) {
  *out++ = PNG_FILTER_VALUE_SUB;
  uint8_t left[4] = {};  // R, G, B, A of the pixel before
  for (uint32_t x = 0; x < width; ++x, bgra += 4) {
    const uint8_t pixel[4] = {bgra[2], bgra[1], bgra[0], bgra[3]};
    for (int c = 0; c < (kOpaque ? 3 : 4); ++c) {
      *out++ = static_cast<uint8_t>(pixel[c] - left[c]);
      left[c] = pixel[c];
    }
  }
}

template <bool kOpaque>
void FilterRows(const PngRows& rows, uint32_t first, uint32_t count, uint8_t* out, size_t rowBytes) {
  for (uint32_t y = first; y < first + count; ++y, out += rowBytes)
    FilterRow<kOpaque>(rows.pixels + size_t(y) * rows.width * 4, rows.width, out);
}

void PutBigEndian(uint32_t value, uint8_t* out) {
  out[0] = static_cast<uint8_t>(value >> 24);
  out[1] = static_cast<uint8_t>(value >> 16);
  out[2] = static_cast<uint8_t>(value >> 8);
  out[3] = static_cast<uint8_t>(value);
}

// Length, type, data and the CRC of type and data.
bool WriteChunk(std::FILE* file, std::string_view type, const uint8_t* data, uint32_t size) {
  uint8_t head[8];
  PutBigEndian(size, head);
  std::memcpy(head + 4, type.data(), 4);
  uint8_t crc[4];
  PutBigEndian(crc32_gzip_refl(crc32_gzip_refl(0, head + 4, 4), data, size), crc);
  return std::fwrite(head, 1, sizeof head, file) == sizeof head &&
         (size == 0 || std::fwrite(data, 1, size, file) == size) && std::fwrite(crc, 1, sizeof crc, file) == sizeof crc;
}

// The level's working memory in ISA-L, by its own level (1 to 3).
uint32_t IsalLevelBytes(int level) {
  return level == 1 ? ISAL_DEF_LVL1_DEFAULT : level == 2 ? ISAL_DEF_LVL2_DEFAULT : ISAL_DEF_LVL3_DEFAULT;
}

bool WriteHeader(const PngRows& rows) {
  static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  uint8_t header[13];
  PutBigEndian(rows.width, header);
  PutBigEndian(rows.height, header + 4);
  header[8] = 8;  // bits per channel
  header[9] = rows.opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA;
  header[10] = PNG_COMPRESSION_TYPE_BASE;
  header[11] = PNG_FILTER_TYPE_BASE;
  header[12] = PNG_INTERLACE_NONE;
  return std::fwrite(kSignature, 1, sizeof kSignature, rows.file) == sizeof kSignature &&
         WriteChunk(rows.file, "IHDR", header, sizeof header);
}

bool EncodeFastPng(const PngRows& rows, PngFailure& failure) {
  constexpr size_t kBandBytes = size_t(256) << 10;  // of filtered rows, at least one row
  const size_t rowBytes = 1 + size_t(rows.width) * (rows.opaque ? 3 : 4);
  const auto bandRows = static_cast<uint32_t>(std::clamp<size_t>(kBandBytes / rowBytes, 1, rows.height));
  std::vector<uint8_t> band(rowBytes * bandRows), stream(kPngIdatBytes);
  const uint32_t levelBytes = IsalLevelBytes(rows.level);
  std::vector<uint8_t> levelBuffer(levelBytes);
  isal_zstream z;
  isal_deflate_init(&z);
  z.level = static_cast<uint32_t>(rows.level);
  z.level_buf = levelBuffer.data();
  z.level_buf_size = levelBytes;
  z.gzip_flag = IGZIP_ZLIB;
  z.flush = NO_FLUSH;
  z.next_out = stream.data();
  z.avail_out = static_cast<uint32_t>(stream.size());
  // A full stream buffer is one IDAT chunk; the rest of the stream is the last.
  auto writeStream = [&] {
    const auto size = static_cast<uint32_t>(stream.size() - z.avail_out);
    z.next_out = stream.data();
    z.avail_out = static_cast<uint32_t>(stream.size());
    return WriteChunk(rows.file, "IDAT", stream.data(), size);
  };
  bool ok = WriteHeader(rows);
  for (uint32_t first = 0; ok && first < rows.height; first += bandRows) {
    const uint32_t count = std::min(bandRows, rows.height - first);
    rows.opaque ? FilterRows<true>(rows, first, count, band.data(), rowBytes)
                : FilterRows<false>(rows, first, count, band.data(), rowBytes);
    z.next_in = band.data();
    z.avail_in = static_cast<uint32_t>(count * rowBytes);
    z.end_of_stream = first + count == rows.height;
    // The last band runs on until the stream's end (its trailer) is out.
    while (ok && (z.avail_in > 0 || (z.end_of_stream && z.internal_state.state != ZSTATE_END))) {
      if (isal_deflate(&z) != COMP_OK) {
        failure.message = "the picture cannot be compressed";
        return false;
      }
      if (z.avail_out == 0) ok = writeStream();
    }
  }
  if (!ok || (z.avail_out < stream.size() && !writeStream()) || !WriteChunk(rows.file, "IEND", nullptr, 0)) {
    failure.message = std::strerror(errno);
    return false;
  }
  return true;
}

// Only libpng's calls live between setjmp and the end, so nothing that
// longjmp could leave stale is touched after an error.
bool EncodePng(const PngRows& rows, PngFailure& failure) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, OnPngError, OnPngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    failure.message = "out of memory";
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, rows.file);
  png_set_compression_level(png, rows.level);
  // Stored rows are left unfiltered.
  if (rows.level == 0) png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_IHDR(png, info, rows.width, rows.height, 8, rows.opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  png_write_info(png, info);
  png_set_bgr(png);
  // An opaque picture's fourth byte is dropped on the way out.
  if (rows.opaque) png_set_filler(png, 0, PNG_FILLER_AFTER);
  for (uint32_t y = 0; y < rows.height; ++y)
    png_write_row(png, const_cast<png_bytep>(rows.pixels + size_t(y) * rows.width * 4));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool WritePng(const std::string& path, const Image& image, std::string* error, int compression) {
  // The back buffer's own formats are written from its bytes; anything else is converted first.
  Image converted;
  const bool direct = image.format == D3DFMT_A8R8G8B8 || image.format == D3DFMT_X8R8G8B8;
  if (!direct) converted = ConvertImage(image, D3DFMT_A8R8G8B8);
  const Image& bgra = direct ? image : converted;
  if (bgra.empty() || bgra.pixels.size() < size_t(bgra.width) * bgra.height * 4) {
    if (error) *error = "the picture is empty or of a format that cannot be written";
    return false;
  }
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) {
    if (error) *error = std::strerror(errno);
    return false;
  }
  const PngRows rows{file.get(), bgra.pixels.data(), bgra.width, bgra.height,
                     bgra.format == D3DFMT_X8R8G8B8 || AllOpaque(bgra), std::clamp(compression, 0, 9)};
  PngFailure failure;
  const bool encoded = rows.level >= kPngFastCompression && rows.level <= kPngFastCompression + 1
                           ? EncodeFastPng(rows, failure)
                           : EncodePng(rows, failure);
  if (!encoded) {
    if (error) *error = failure.message;
    return false;
  }
  if (std::fflush(file.get()) != 0 || std::ferror(file.get())) {
    if (error) *error = std::strerror(errno);
    return false;
  }
  return true;
}

Image ReadPng(const std::string& path, std::string* error) {
  Image image;
  png_image png;
  std::memset(&png, 0, sizeof(png));
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) {
    if (error) *error = png.message;
    return image;
  }
  png.format = PNG_FORMAT_BGRA;
  image.width = png.width;
  image.height = png.height;
  image.format = D3DFMT_A8R8G8B8;
  // The size follows from the format set above, four bytes a pixel.
  image.pixels.resize(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr)) {
    if (error) *error = png.message;
    png_image_free(&png);
    // A fresh picture, since `image` already has its dimensions and would not look empty.
    return Image{};
  }
  return image;
}

}  // namespace lumen
