// PNG files made in memory for the tests' documents and libraries. Never
// through a file: tests run side by side in separate processes, and one
// that wrote its picture to a file of the same name would hand another
// test the wrong picture, or half of one.
#pragma once

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/image.h"

namespace lumen::test_support {

inline void AppendPng(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// The PNG file that `write(png, info)` makes (its header and rows; the end
// is written here); empty when libpng gives up on it.
template <class Write>
std::vector<uint8_t> PngInMemory(const Write& write) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, AppendPng, nullptr);
  write(png, info);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

// An A8R8G8B8 picture as WritePng writes it: 8-bit RGB when every pixel is
// opaque, RGBA otherwise. Empty when it is no such picture.
inline std::vector<uint8_t> PngBytes(const Image& bgra) {
  if (bgra.format != D3DFMT_A8R8G8B8 || bgra.empty() || bgra.pixels.size() != size_t{bgra.width} * bgra.height * 4)
    return {};
  return PngInMemory([&bgra](png_structp png, png_infop info) {
    bool opaque = true;
    for (size_t i = 3; i < bgra.pixels.size(); i += 4) opaque = opaque && bgra.pixels[i] == 0xFF;
    png_set_IHDR(png, info, bgra.width, bgra.height, 8, opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const size_t channels = opaque ? 3 : 4;
    std::vector<uint8_t> row(size_t{bgra.width} * channels);
    for (uint32_t y = 0; y < bgra.height; ++y) {
      const uint8_t* pixel = &bgra.pixels[size_t{y} * bgra.width * 4];
      for (uint32_t x = 0; x < bgra.width; ++x, pixel += 4) {
        uint8_t* p = &row[x * channels];
        p[0] = pixel[2];
        p[1] = pixel[1];
        p[2] = pixel[0];
        if (!opaque) p[3] = pixel[3];
      }
      png_write_row(png, row.data());
    }
  });
}

// An A8R8G8B8 picture of one colour (0xAARRGGBB).
inline Image SolidImage(uint32_t width, uint32_t height, uint32_t argb) {
  Image image;
  image.width = width;
  image.height = height;
  image.format = D3DFMT_A8R8G8B8;
  image.pixels.resize(size_t{width} * height * 4);
  for (size_t i = 0; i < image.pixels.size(); i += 4) std::memcpy(&image.pixels[i], &argb, 4);
  return image;
}

// A PNG of one colour (0xAARRGGBB).
inline std::vector<uint8_t> SolidPngBytes(uint32_t width, uint32_t height, uint32_t argb) {
  return PngBytes(SolidImage(width, height, argb));
}

}  // namespace lumen::test_support
