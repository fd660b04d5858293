/*
 * Each step leans on the one before it: the decode takes the source size from the header read,
 * which first tests the container signature, so bytes failing either give nullopt before pixel
 * memory is taken. The decoder then writes into the image's own pixels, and the image is returned
 * only after a successful decode.
 */
#include "platform/webp_decode.h"

#include <webp/decode.h>

#include <cstring>

namespace lumen {

bool IsWebp(std::span<const uint8_t> b) {
  // The length test comes first so that neither compare reads past a short buffer; the size field
  // between the tags is not compared.
  return b.size() >= 12 && std::memcmp(b.data(), "RIFF", 4) == 0 && std::memcmp(b.data() + 8, "WEBP", 4) == 0;
}

std::optional<PictureSize> WebpSize(std::span<const uint8_t> bytes) {
  WebPBitstreamFeatures features;
  if (!IsWebp(bytes) || WebPGetFeatures(bytes.data(), bytes.size(), &features) != VP8_STATUS_OK) return std::nullopt;
  if (features.has_animation || features.width <= 0 || features.height <= 0) return std::nullopt;
  return PictureSize{uint32_t(features.width), uint32_t(features.height)};
}

std::optional<Image> DecodeWebp(std::span<const uint8_t> bytes, PictureSize size) {
  const auto source = WebpSize(bytes);
  if (!source || size.width == 0 || size.height == 0 || size.width > source->width || size.height > source->height)
    return std::nullopt;
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return std::nullopt;
  if (size != *source) {
    config.options.use_scaling = 1;
    config.options.scaled_width = int(size.width);
    config.options.scaled_height = int(size.height);
  }
  // Decoded straight into our buffer: A8R8G8B8 is B, G, R, A in memory.
  Image image;
  image.width = size.width;
  image.height = size.height;
  image.format = D3DFMT_A8R8G8B8;
  SizePixels(image.pixels, size_t(size.width) * size.height * 4);
  config.output.colorspace = MODE_BGRA;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = image.pixels.data();
  config.output.u.RGBA.stride = int(size.width * 4);
  config.output.u.RGBA.size = image.pixels.size();
  const bool ok = WebPDecode(bytes.data(), bytes.size(), &config) == VP8_STATUS_OK;
  // Frees only what libwebp allocated: with external memory set, image.pixels stays intact.
  WebPFreeDecBuffer(&config.output);
  if (!ok) return std::nullopt;
  return image;
}

}  // namespace lumen
