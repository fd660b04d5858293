#include "platform/png_io.h"

#include <png.h>

#include <cstring>

#include "platform/surface_ops.h"

namespace lumen {

bool WritePng(const std::string& path, const Image& image, std::string* error) {
  const Image argb = ConvertImage(image, D3DFMT_A8R8G8B8);
  if (argb.empty()) {
    if (error) *error = "the picture is empty or of a format that cannot be written";
    return false;
  }
  png_image png;
  std::memset(&png, 0, sizeof(png));
  png.version = PNG_IMAGE_VERSION;
  png.width = argb.width;
  png.height = argb.height;
  png.format = PNG_FORMAT_BGRA;  // A8R8G8B8 is B, G, R, A in memory
  if (!png_image_write_to_file(&png, path.c_str(), 0, argb.pixels.data(), static_cast<png_int_32>(argb.width * 4),
                               nullptr)) {
    if (error) *error = png.message;
    png_image_free(&png);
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
  image.pixels.resize(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr)) {
    if (error) *error = png.message;
    png_image_free(&png);
    return Image{};
  }
  return image;
}

}  // namespace lumen
