/*
 * Encodes pictures to PNG through libpng's row interface and reads them back through its
 * simplified one. WritePng brings the picture to four-byte B, G, R, A pixels, opens the file and
 * hands both to EncodePng as PngRows. A libpng error jumps back into EncodePng, and its text
 * travels through PngFailure to the caller's error string.
 */
#include "platform/png_io.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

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
  // Reached a second time, with a nonzero value, when any libpng call below fails.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, rows.file);
  png_set_compression_level(png, rows.level);
  if (rows.level <= kPngFastCompression + 1) {
    // One filter for every row: SUB costs little and still halves what zlib sees in a photograph.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, rows.level == 0 ? PNG_FILTER_NONE : PNG_FILTER_SUB);
  }
  png_set_IHDR(png, info, rows.width, rows.height, 8, rows.opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  png_write_info(png, info);
  // The filler call depends on the colour type in the header, so it follows png_write_info.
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
  // EncodePng reads width * height * 4 bytes unchecked: a 2 × 2 picture needs 16.
  if (bgra.empty() || bgra.pixels.size() < size_t(bgra.width) * bgra.height * 4) {
    if (error) *error = "the picture is empty or of a format that cannot be written";
    return false;
  }
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) {
    if (error) *error = std::strerror(errno);
    return false;
  }
  // The format test comes first, so the fourth byte of X8R8G8B8, which carries no alpha, is never
  // examined.
  const PngRows rows{file.get(), bgra.pixels.data(), bgra.width, bgra.height,
                     bgra.format == D3DFMT_X8R8G8B8 || AllOpaque(bgra), std::clamp(compression, 0, 9)};
  PngFailure failure;
  if (!EncodePng(rows, failure)) {
    if (error) *error = failure.message;
    return false;
  }
  // Buffered bytes are forced out here because FileCloser drops fclose's result, and a full disk
  // would go unreported.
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
