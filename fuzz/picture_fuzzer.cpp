// Feeds arbitrary bytes to the picture decoder: JPEG through libjpeg-turbo,
// PNG through libpng, BMP through stb_image, DDS through our reader. The first byte
// picks the largest side, so small inputs also take the paths that scale a
// picture down as it decodes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/picture_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static constexpr uint32_t kSides[4] = {lumen::kMaxDecodedSide, 64, 7, 1};
  const uint32_t maxSide = kSides[data[0] & 3];
  const std::span<const uint8_t> bytes(data + 1, size - 1);
  const auto expected = lumen::PictureSizeForDecode(bytes, maxSide);
  const auto picture = lumen::DecodePicture(bytes, maxSide);
  if (picture) {
    // What decodes has the size the header promised, within the limits.
    const lumen::Image& image = picture->image;
    if (!expected || image.width != expected->decoded.width || image.height != expected->decoded.height ||
        image.width > maxSide || image.height > maxSide ||
        image.pixels.size() != size_t(image.width) * image.height * 4) {
      std::abort();
    }
  }
  return 0;
}
