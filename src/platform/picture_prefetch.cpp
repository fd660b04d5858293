#include "platform/picture_prefetch.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace lumen {

namespace {

// The longest side a screen decode asks of DecodePicture for the picture
// `bytes` hold; nullopt when its header cannot be read.
std::optional<uint32_t> ScreenDecodeSide(std::span<const uint8_t> bytes, uint32_t width, uint32_t height, float zoom,
                                         uint32_t maxSide) {
  const auto size = PictureSizeForDecode(bytes, kMaxPictureSide);
  if (!size) return std::nullopt;
  const double sw = size->source.width, sh = size->source.height;
  const double cover = std::max(double(width) / sw, double(height) / sh) * std::max(1.0f, zoom);
  const double side = std::ceil(std::max(sw, sh) * std::min(1.0, cover));
  return std::clamp<uint32_t>(static_cast<uint32_t>(side), 1, maxSide);
}

}  // namespace

PictureFileDecoder ScreenPictureDecoder(uint32_t width, uint32_t height, float zoom, uint32_t maxSide) {
  return [=](const std::filesystem::path& file) -> std::optional<DecodedPicture> {
    const auto bytes = ReadPictureFile(file);
    if (!bytes) return std::nullopt;
    const auto side = ScreenDecodeSide(*bytes, width, height, zoom, maxSide);
    if (!side) return std::nullopt;
    return DecodePicture(*bytes, *side);
  };
}

std::optional<PictureSize> ScreenPictureSize(std::span<const uint8_t> head, uint32_t width, uint32_t height,
                                             float zoom, uint32_t maxSide) {
  const auto side = ScreenDecodeSide(head, width, height, zoom, maxSide);
  if (!side) return std::nullopt;
  const auto size = PictureSizeForDecode(head, *side);
  if (!size) return std::nullopt;
  return size->decoded;
}

PicturePrefetcher::PicturePrefetcher(std::shared_ptr<const PathList> files, PictureFileDecoder decoder)
    : files_(std::move(files)), decoder_(std::move(decoder)), count_(files_ ? files_->size() : 0) {
  worker_ = std::thread([this] { Work(); });
}

PicturePrefetcher::PicturePrefetcher(size_t count, PictureIndexDecoder decoder)
    : indexDecoder_(std::move(decoder)), count_(count) {
  worker_ = std::thread([this] { Work(); });
}

PicturePrefetcher::~PicturePrefetcher() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  worker_.join();
}

void PicturePrefetcher::Want(const std::vector<size_t>& indices) {
  {
    std::lock_guard lock(mutex_);
    wanted_.clear();
    for (size_t index : indices)
      if (index < count_ && std::find(wanted_.begin(), wanted_.end(), index) == wanted_.end())
        wanted_.push_back(index);
    std::erase_if(done_, [this](const auto& entry) {
      return std::find(wanted_.begin(), wanted_.end(), entry.first) == wanted_.end();
    });
  }
  wake_.notify_all();
  finished_.notify_all();
}

PicturePrefetcher::State PicturePrefetcher::StateOf(size_t index) const {
  std::lock_guard lock(mutex_);
  if (auto it = done_.find(index); it != done_.end()) return it->second ? State::Ready : State::Failed;
  return std::find(wanted_.begin(), wanted_.end(), index) != wanted_.end() ? State::Pending : State::Unwanted;
}

PicturePrefetcher::State PicturePrefetcher::WaitFor(size_t index) const {
  awaited_.store(true);
  std::unique_lock lock(mutex_);
  finished_.wait(lock, [&] {
    return done_.contains(index) || std::find(wanted_.begin(), wanted_.end(), index) == wanted_.end();
  });
  if (auto it = done_.find(index); it != done_.end()) return it->second ? State::Ready : State::Failed;
  return State::Unwanted;
}

std::optional<DecodedPicture> PicturePrefetcher::Take(size_t index) {
  std::lock_guard lock(mutex_);
  auto it = done_.find(index);
  if (it == done_.end() || !it->second) return std::nullopt;
  std::optional<DecodedPicture> picture = std::move(it->second);
  // A picture taken is the caller's now: it is not decoded again unless asked for anew.
  done_.erase(it);
  std::erase(wanted_, index);
  return picture;
}

void PicturePrefetcher::Work() {
  std::unique_lock lock(mutex_);
  bool lowered = false;
  for (;;) {
    wake_.wait(lock, [this] {
      if (stop_) return true;
      return std::any_of(wanted_.begin(), wanted_.end(), [this](size_t i) { return !done_.contains(i); });
    });
    if (stop_) return;
    const size_t index = *std::find_if(wanted_.begin(), wanted_.end(), [this](size_t i) { return !done_.contains(i); });
    const std::filesystem::path file = indexDecoder_ ? std::filesystem::path() : (*files_)[index];
    lock.unlock();
    std::optional<DecodedPicture> picture = indexDecoder_ ? indexDecoder_(index) : decoder_(file);
    if (!lowered && !awaited_.load()) {
      // The first picture is awaited by a black screen and decodes at full
      // speed; the later ones are decoded ahead while frames show, as
      // background work: on a busy machine the frames (and a software
      // renderer's threads) get the processor first. A renderer that waits
      // for every picture (WaitFor) gains nothing from that and would only
      // be starved, so its worker keeps its priority. Linux sets nice values
      // per thread; failing to lower it changes nothing else.
      setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
      lowered = true;
    }
    lock.lock();
    // Kept only when still wanted; otherwise its memory goes now.
    if (std::find(wanted_.begin(), wanted_.end(), index) != wanted_.end()) done_[index] = std::move(picture);
    finished_.notify_all();
  }
}

}  // namespace lumen
