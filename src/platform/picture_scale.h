// Shrinking pictures while they are decoded. A picture far larger than any
// texture it becomes is never held at its full size as A8R8G8B8: rows go
// through the downscaler as the decoder produces them.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/image.h"

namespace lumen {

struct PictureSize {
  uint32_t width = 0, height = 0;
  bool operator==(const PictureSize&) const = default;
};

// The size within `maxSide` on both sides with the aspect of width x height
// (the long side becomes maxSide, the short one is rounded, at least 1);
// the size itself when it fits already.
PictureSize FitWithin(PictureSize size, uint32_t maxSide);

// Area averaging: each output pixel is the mean of the source area it covers,
// fractions of pixels included. Colours are weighted by alpha (plus a little,
// so a wholly transparent area keeps its colour), which keeps transparent
// pixels from darkening the edges of what is drawn.
class AreaDownscaler {
 public:
  // target <= source on both sides, neither side 0.
  AreaDownscaler(PictureSize source, PictureSize target);

  // The next source row, top first: source.width pixels of B, G, R, A.
  void AddRow(const uint8_t* bgra);
  bool Complete() const { return rowsIn_ == source_.height; }
  // The A8R8G8B8 result; valid once every row was added.
  Image Take();

 private:
  struct Span {  // where a source pixel (or row) falls in the target, in fractions of it
    uint32_t first;
    float firstWeight, secondWeight;  // the second goes to first + 1
  };
  static std::vector<Span> Spans(uint32_t from, uint32_t to);
  void Emit(uint32_t row);

  PictureSize source_, target_;
  std::vector<Span> columns_, rows_;
  std::vector<float> rowSums_;    // the current source row folded to the target width, 5 a pixel
  std::vector<float> pending_[2];  // target rows being gathered: the current and the next
  uint32_t rowsIn_ = 0, pendingRow_ = 0;
  Image out_;
};

// The whole picture at once (A8R8G8B8 in, A8R8G8B8 out).
Image Downscale(const Image& image, PictureSize target);

}  // namespace lumen
