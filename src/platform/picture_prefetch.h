// Decodes pictures from files ahead of use on one worker thread, so the
// frame loop never waits for a decoder: the loop says which pictures it
// wants (the one on screen and the next), the worker decodes them in that
// order, and the loop takes each result when it is ready. Only wanted
// pictures are decoded and kept, so memory is bounded by the number wanted
// (two for a slide show), whatever the number of files.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/path_list.h"
#include "platform/picture_decode.h"

namespace lumen {

// Reads and decodes one file; nullopt when it cannot be read or decoded.
// Runs on the worker.
using PictureFileDecoder = std::function<std::optional<DecodedPicture>(const std::filesystem::path& file)>;

// Decodes picture `index` of a prefetcher made over pictures already in
// memory (a document's); nullopt when it cannot be decoded. Runs on the worker.
using PictureIndexDecoder = std::function<std::optional<DecodedPicture>(size_t index)>;

// Decodes a picture no larger than it is ever drawn on a `width` × `height`
// screen: just large enough to cover it (the "fill" position, the larger
// scale) and `zoom` times more for the camera, never above the picture's
// own size nor `maxSide`. A 50-megapixel photograph for a 1080p screen is
// decoded at about 2 megapixels, so a decode takes little memory.
PictureFileDecoder ScreenPictureDecoder(uint32_t width, uint32_t height, float zoom,
                                        uint32_t maxSide = kMaxDecodedSide);
// The size such a decoder gives the picture whose file starts with `head`,
// read from its header only; nullopt when the header is not in `head` or the
// picture would be refused.
std::optional<PictureSize> ScreenPictureSize(std::span<const uint8_t> head, uint32_t width, uint32_t height,
                                             float zoom, uint32_t maxSide = kMaxDecodedSide);

class PicturePrefetcher {
 public:
  enum class State { Unwanted, Pending, Ready, Failed };

  // The files are shared with the caller, who may go on reading the list.
  PicturePrefetcher(std::shared_ptr<const PathList> files, PictureFileDecoder decoder);
  // `count` pictures that `decoder` finds by index.
  PicturePrefetcher(size_t count, PictureIndexDecoder decoder);
  // Waits for the decode in progress, if any; nothing queued starts.
  ~PicturePrefetcher();
  PicturePrefetcher(const PicturePrefetcher&) = delete;
  PicturePrefetcher& operator=(const PicturePrefetcher&) = delete;

  size_t Count() const { return count_; }

  // The pictures wanted from now on, most urgent first. Decoded pictures not
  // in the list are freed; a decode in progress of one no longer wanted
  // finishes and is thrown away. Indices past Count() are ignored.
  void Want(const std::vector<size_t>& indices);
  State StateOf(size_t index) const;
  // Blocks until `index` is no longer pending: for offline work (a render on
  // a virtual clock) that must see every picture, never for a frame loop.
  State WaitFor(size_t index) const;
  // Every wanted picture will be waited for (WaitFor): the worker keeps its
  // priority from the start instead of from the first wait.
  void ExpectWaits() { awaited_.store(true); }
  // The decoded picture when it is ready; never waits. The picture leaves the
  // prefetcher and is no longer wanted (a later Want can ask for it again).
  std::optional<DecodedPicture> Take(size_t index);

 private:
  void Work();

  const std::shared_ptr<const PathList> files_;
  const PictureFileDecoder decoder_;
  const PictureIndexDecoder indexDecoder_;
  const size_t count_;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  mutable std::condition_variable finished_;
  std::vector<size_t> wanted_;  // in order of urgency
  std::map<size_t, std::optional<DecodedPicture>> done_;  // nullopt: failed
  bool stop_ = false;
  // Someone waits for the pictures (WaitFor): the worker stays at full priority.
  mutable std::atomic<bool> awaited_{false};
  std::thread worker_;
};

}  // namespace lumen
