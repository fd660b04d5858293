/*
 * Runs LetterboxRect over a table of picture and target sizes and expects exact placements, then
 * checks that both scale factors agree.
 */
#include "platform/letterbox.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace lumen {
namespace {

// A picture keeps its shape in any window: never a non-uniform stretch.
TEST(LetterboxRect, KeepsThePictureShape) {
  struct Case {
    const char* name;
    uint32_t sw, sh, tw, th;
    PlacedRect expected;
  };
  // For 640x480 in 1280x720 the smaller scale, 720 / 480 = 1.5, gives a width of 960 and leaves
  // (1280 - 960) / 2 = 160 on each side. An odd leftover of 201 splits into 100 before and 101
  // after.
  const Case cases[] = {
      {"same size", 1280, 720, 1280, 720, {0, 0, 1280, 720}},
      {"same shape, scaled up", 640, 360, 1280, 720, {0, 0, 1280, 720}},
      {"4:3 mode on a 16:9 monitor: bars left and right", 640, 480, 1280, 720, {160, 0, 960, 720}},
      {"16:9 picture in a 4:3 window: bars above and below", 1280, 720, 1024, 768, {0, 96, 1024, 576}},
      {"5:4 mode on a 16:10 monitor", 1280, 1024, 1920, 1200, {210, 0, 1500, 1200}},
      {"a pixel of rounding is no bar", 1280, 720, 1281, 720, {0, 0, 1281, 720}},
      {"odd leftover goes to the far side", 100, 100, 301, 100, {100, 0, 100, 100}},
      {"empty picture", 0, 480, 1280, 720, {}},
      {"empty window", 640, 480, 0, 0, {}},
      {"huge sizes do not overflow", 65536, 65536, 65535, 16384, {24575, 0, 16384, 16384}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PlacedRect r = LetterboxRect(c.sw, c.sh, c.tw, c.th);
    EXPECT_EQ(r, c.expected) << r.x << "," << r.y << " " << r.width << "x" << r.height;
    // Empty results are skipped, as the divisions below need nonzero sizes.
    if (r.width > 0 && c.sw > 0) {
      // Uniform: the two scale factors agree to within a pixel's rounding.
      const double sx = double(r.width) / c.sw, sy = double(r.height) / c.sh;
      // For the 1281x720 target the factors are about 1.0008 and 1, within the 1/720 allowed.
      EXPECT_NEAR(sx, sy, 1.0 / std::min(r.width, r.height));
    }
  }
}

}  // namespace
}  // namespace lumen
