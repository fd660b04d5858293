#include "platform/picture_scale.h"

#include <algorithm>
#include <cmath>

namespace lumen {
namespace {

// Per target pixel: B, G, R weighted by alpha, the alpha weight, and A.
constexpr size_t kSums = 5;

float AlphaWeight(uint8_t alpha) { return (float(alpha) + 1.0f) / 256.0f; }

uint8_t ToByte(float v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

}  // namespace

PictureSize FitWithin(PictureSize size, uint32_t maxSide) {
  const uint32_t longSide = std::max(size.width, size.height);
  if (longSide <= maxSide || longSide == 0) return size;
  auto scaled = [&](uint32_t side) {
    const uint64_t rounded = (uint64_t(side) * maxSide + longSide / 2) / longSide;
    return static_cast<uint32_t>(std::max<uint64_t>(rounded, 1));
  };
  return {scaled(size.width), scaled(size.height)};
}

std::vector<AreaDownscaler::Span> AreaDownscaler::Spans(uint32_t from, uint32_t to) {
  // Source pixel i covers [i * to, (i + 1) * to) and target pixel j covers
  // [j * from, (j + 1) * from), in units of 1 / (from * to) of the picture:
  // a source pixel, never wider than a target one, touches one or two. The
  // weights are the fractions of the target pixel it covers.
  std::vector<Span> spans(from);
  for (uint32_t i = 0; i < from; ++i) {
    const uint64_t begin = uint64_t(i) * to, end = begin + to;
    const uint64_t first = begin / from, boundary = (first + 1) * from;
    const uint64_t inFirst = std::min(end, boundary) - begin;
    spans[i] = {static_cast<uint32_t>(first), float(inFirst) / float(from), float(end - begin - inFirst) / float(from)};
  }
  return spans;
}

AreaDownscaler::AreaDownscaler(PictureSize source, PictureSize target)
    : source_(source), target_(target), columns_(Spans(source.width, target.width)),
      rows_(Spans(source.height, target.height)) {
  rowSums_.resize(size_t(target.width) * kSums);
  for (auto& pending : pending_) pending.assign(size_t(target.width) * kSums, 0.0f);
  out_ = {target.width, target.height, D3DFMT_A8R8G8B8, {}};
  SizePixels(out_.pixels, size_t(target.width) * target.height * 4);
}

void AreaDownscaler::AddRow(const uint8_t* bgra) {
  if (Complete()) return;
  std::fill(rowSums_.begin(), rowSums_.end(), 0.0f);
  for (uint32_t x = 0; x < source_.width; ++x, bgra += 4) {
    const float w = AlphaWeight(bgra[3]);
    const float pixel[kSums] = {bgra[0] * w, bgra[1] * w, bgra[2] * w, w, float(bgra[3])};
    const Span& span = columns_[x];
    float* sums = &rowSums_[size_t(span.first) * kSums];
    for (size_t k = 0; k < kSums; ++k) sums[k] += pixel[k] * span.firstWeight;
    if (span.secondWeight > 0) {
      for (size_t k = 0; k < kSums; ++k) sums[kSums + k] += pixel[k] * span.secondWeight;
    }
  }
  const Span& span = rows_[rowsIn_++];
  // The source row's target rows are the pending one and the one after;
  // rows before are finished once a source row reaches past them.
  while (pendingRow_ < span.first) Emit(pendingRow_);
  for (size_t i = 0; i < rowSums_.size(); ++i) pending_[0][i] += rowSums_[i] * span.firstWeight;
  if (span.secondWeight > 0) {
    for (size_t i = 0; i < rowSums_.size(); ++i) pending_[1][i] += rowSums_[i] * span.secondWeight;
  }
  if (Complete()) {
    while (pendingRow_ < target_.height) Emit(pendingRow_);
  }
}

void AreaDownscaler::Emit(uint32_t row) {
  // The weights of a target pixel add up to 1: its alpha sum is the mean.
  uint8_t* out = &out_.pixels[size_t(row) * target_.width * 4];
  const float* sums = pending_[0].data();
  for (uint32_t x = 0; x < target_.width; ++x, out += 4, sums += kSums) {
    const float weight = sums[3] > 0 ? sums[3] : 1.0f;
    out[0] = ToByte(sums[0] / weight);
    out[1] = ToByte(sums[1] / weight);
    out[2] = ToByte(sums[2] / weight);
    out[3] = ToByte(sums[4]);
  }
  std::swap(pending_[0], pending_[1]);
  std::fill(pending_[1].begin(), pending_[1].end(), 0.0f);
  ++pendingRow_;
}

Image AreaDownscaler::Take() { return std::move(out_); }

Image Downscale(const Image& image, PictureSize target) {
  AreaDownscaler scaler({image.width, image.height}, target);
  for (uint32_t y = 0; y < image.height; ++y) scaler.AddRow(&image.pixels[size_t(y) * image.width * 4]);
  return scaler.Take();
}

}  // namespace lumen
