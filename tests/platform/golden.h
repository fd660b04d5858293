// Golden-image comparison for rendering tests: a picture is compared with
// tests/golden/platform/NAME.png channel by channel within a tolerance.
// A missing golden is written when LUMEN_UPDATE_GOLDEN=1 is set (and the
// comparison fails otherwise); a mismatch writes NAME.actual.png and
// NAME.diff.png into the test output folder.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/image.h"

namespace lumen::testing {

struct GoldenOptions {
  int tolerance = 2;             // largest accepted difference per channel (0–255)
  uint32_t allowedOutliers = 0;  // pixels that may exceed the tolerance
};

::testing::AssertionResult MatchesGolden(const Image& actual, const std::string& name,
                                         const GoldenOptions& options = {});

// The 0xAARRGGBB value of a pixel of an A8R8G8B8 picture.
uint32_t PixelAt(const Image& image, uint32_t x, uint32_t y);

// Largest per-channel difference between two colours.
int ColorDistance(uint32_t a, uint32_t b);

}  // namespace lumen::testing
