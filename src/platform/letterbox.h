// Where a back buffer lands in a window whose shape differs from it: scaled
// uniformly to the largest size that fits, centred, with black bars on the
// two sides that are left over. A 640 x 480 display mode on a 16:9 monitor
// is drawn 4:3 between bars rather than stretched a third too wide.
#pragma once

#include <cstdint>

namespace lumen {

struct PlacedRect {
  int32_t x = 0, y = 0;  // from the window's top-left corner
  int32_t width = 0, height = 0;
  bool operator==(const PlacedRect&) const = default;
};

// The rectangle of a `sourceWidth` x `sourceHeight` picture fitted into a
// `targetWidth` x `targetHeight` window. Shapes that agree to within a pixel
// fill the window exactly; empty sizes give an empty rectangle.
PlacedRect LetterboxRect(uint32_t sourceWidth, uint32_t sourceHeight, uint32_t targetWidth, uint32_t targetHeight);

}  // namespace lumen
