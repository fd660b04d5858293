#include "platform/letterbox.h"

namespace lumen {

PlacedRect LetterboxRect(uint32_t sourceWidth, uint32_t sourceHeight, uint32_t targetWidth, uint32_t targetHeight) {
  if (sourceWidth == 0 || sourceHeight == 0 || targetWidth == 0 || targetHeight == 0) return {};
  const auto full = PlacedRect{0, 0, static_cast<int32_t>(targetWidth), static_cast<int32_t>(targetHeight)};
  // Compare the shapes in 64 bits: sourceWidth / sourceHeight against targetWidth / targetHeight.
  const uint64_t wide = uint64_t{sourceWidth} * targetHeight, tall = uint64_t{targetWidth} * sourceHeight;
  uint64_t width = targetWidth, height = targetHeight;
  if (wide > tall) {
    height = (uint64_t{targetWidth} * sourceHeight + sourceWidth / 2) / sourceWidth;  // bars above and below
  } else if (wide < tall) {
    width = (uint64_t{targetHeight} * sourceWidth + sourceHeight / 2) / sourceHeight;  // bars left and right
  }
  // Within a pixel of the whole window is the whole window: no one-pixel bar from rounding.
  if (targetWidth - width <= 1 && targetHeight - height <= 1) return full;
  return {static_cast<int32_t>((targetWidth - width) / 2), static_cast<int32_t>((targetHeight - height) / 2),
          static_cast<int32_t>(width), static_cast<int32_t>(height)};
}

}  // namespace lumen
