/*
 * Compares a rendered picture with a stored PNG and reports the result as a GoogleTest assertion.
 * MatchesGolden converts the picture to A8R8G8B8, reads the golden and measures each pixel pair
 * with PixelAt and ColorDistance, building a difference picture as it goes. The difference picture
 * reaches the disk only when too many pixels differ. The update variable matters only while the
 * golden is missing, so an existing golden is not overwritten.
 */
#include "platform/golden.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "platform/png_io.h"
#include "platform/surface_ops.h"

namespace lumen::testing {

// The bytes lie as blue, green, red, alpha, so 40 30 20 FF reads as 0xFF203040. Rows are taken as
// unpadded, and x and y must lie inside the picture.
uint32_t PixelAt(const Image& image, uint32_t x, uint32_t y) {
  const uint8_t* p = image.pixels.data() + (size_t(y) * image.width + x) * 4;
  return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

// Takes the worst channel, not the sum, and alpha counts too: 0xFF203040 against 0xFF213545 gives
// 5.
int ColorDistance(uint32_t a, uint32_t b) {
  int worst = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    worst = std::max(worst, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
  }
  return worst;
}

::testing::AssertionResult MatchesGolden(const Image& actualIn, const std::string& name,
                                         const GoldenOptions& options) {
  namespace fs = std::filesystem;
  // A bare name belongs to the platform suite; "suite/name" names its own folder.
  const bool hasFolder = name.find('/') != std::string::npos;
  const fs::path golden = fs::path(LUMEN_GOLDEN_DIR) / (hasFolder ? "" : "platform") / (name + ".png");
  const fs::path outputDir = fs::path(LUMEN_TEST_OUTPUT_DIR) / (hasFolder ? "" : "platform");
  // PixelAt needs four bytes per pixel in this order, so the conversion comes before the
  // comparison.
  const Image actual = ConvertImage(actualIn, D3DFMT_A8R8G8B8);
  if (actual.empty()) return ::testing::AssertionFailure() << name << ": nothing to compare (empty picture)";

  if (!fs::exists(golden)) {
    const char* update = std::getenv("LUMEN_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
      fs::create_directories(golden.parent_path());
      std::string error;
      if (!WritePng(golden.string(), actual, &error)) {
        return ::testing::AssertionFailure() << "cannot write " << golden << ": " << error;
      }
      return ::testing::AssertionSuccess() << "wrote new golden " << golden;
    }
    fs::create_directories((outputDir / name).parent_path());
    WritePng((outputDir / (name + ".actual.png")).string(), actual);
    return ::testing::AssertionFailure() << "golden " << golden << " is missing (set LUMEN_UPDATE_GOLDEN=1 to create it)";
  }

  std::string error;
  const Image expected = ReadPng(golden.string(), &error);
  if (expected.empty()) return ::testing::AssertionFailure() << "cannot read " << golden << ": " << error;
  // The loop below indexes both pictures by the actual one's size, so unequal sizes must stop
  // here.
  if (expected.width != actual.width || expected.height != actual.height) {
    return ::testing::AssertionFailure() << name << ": size " << actual.width << "x" << actual.height
                                         << " differs from the golden's " << expected.width << "x" << expected.height;
  }
  Image diff = actual;
  uint32_t outliers = 0;
  int worst = 0;
  uint32_t firstX = 0, firstY = 0;
  for (uint32_t y = 0; y < actual.height; ++y) {
    for (uint32_t x = 0; x < actual.width; ++x) {
      const int d = ColorDistance(PixelAt(actual, x, y), PixelAt(expected, x, y));
      uint8_t* p = diff.pixels.data() + (size_t(y) * diff.width + x) * 4;
      // Scaled up so that small differences show: 2 becomes 16, and 32 or more is cut off at 255.
      const uint8_t level = static_cast<uint8_t>(std::min(255, d * 8));
      p[0] = p[1] = p[2] = level;
      p[3] = 255;
      if (d > options.tolerance) {
        if (outliers == 0) {
          firstX = x;
          firstY = y;
        }
        ++outliers;
        p[2] = 255;  // red marks pixels beyond the tolerance
      }
      worst = std::max(worst, d);
    }
  }
  // Past this line there is at least one outlier, so firstX and firstY hold a real position.
  if (outliers <= options.allowedOutliers) return ::testing::AssertionSuccess();
  fs::create_directories((outputDir / name).parent_path());
  WritePng((outputDir / (name + ".actual.png")).string(), actual);
  WritePng((outputDir / (name + ".diff.png")).string(), diff);
  char first[64];
  std::snprintf(first, sizeof(first), "0x%08X vs 0x%08X", PixelAt(actual, firstX, firstY),
                PixelAt(expected, firstX, firstY));
  return ::testing::AssertionFailure() << name << ": " << outliers << " pixels differ by more than "
                                       << options.tolerance << " (worst " << worst << "; first at " << firstX << ","
                                       << firstY << ": " << first << "); see " << outputDir;
}

}  // namespace lumen::testing
