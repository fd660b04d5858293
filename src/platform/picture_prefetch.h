// Decodes pictures from files ahead of use on worker threads, so the frame
// loop never waits for a decoder: the loop says which pictures it wants (the
// one on screen and the next), the workers decode them in that order, and
// the loop takes each result when it is ready. Only wanted pictures are
// decoded and kept, so memory is bounded by the number wanted (two for a
// slide show), whatever the number of files.
//
// The background worker decodes the first picture at full speed (a black
// screen waits for it) and the later ones as idle-time work: the frames, and
// a software renderer's threads, always get the processor first, so a frame
// never shares it with a decode. On a machine kept busy by other work that
// decode may not progress at all; a picture still pending `hurryAfter` after
// it was first wanted (or one waited for) is taken over by the hurry worker,
// which runs at a low but fair priority, and the background decode of it is
// called off.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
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

  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration kHurryAfter = std::chrono::seconds(2);

  // The files are shared with the caller, who may go on reading the list.
  PicturePrefetcher(std::shared_ptr<const PathList> files, PictureFileDecoder decoder,
                    Clock::duration hurryAfter = kHurryAfter);
  // `count` pictures that `decoder` finds by index.
  PicturePrefetcher(size_t count, PictureIndexDecoder decoder, Clock::duration hurryAfter = kHurryAfter);
  // Calls off the decodes in progress and waits for them to end; nothing
  // queued starts.
  ~PicturePrefetcher();
  PicturePrefetcher(const PicturePrefetcher&) = delete;
  PicturePrefetcher& operator=(const PicturePrefetcher&) = delete;

  size_t Count() const { return count_; }

  // The pictures wanted from now on, most urgent first. Decoded pictures not
  // in the list are freed; a decode in progress of one no longer wanted is
  // called off (or, when its decoder cannot stop, finishes and is thrown
  // away). Indices past Count() are ignored.
  void Want(const std::vector<size_t>& indices);
  State StateOf(size_t index) const;
  // StateOf for a frame loop that looks again next frame: never waits for a
  // worker, and says Pending when one is busy with the shared state.
  State PollState(size_t index) const;
  // Blocks until `index` is no longer pending: for offline work (a render on
  // a virtual clock) that must see every picture, never for a frame loop.
  State WaitFor(size_t index) const;
  // Every wanted picture will be waited for (WaitFor): the background worker
  // keeps its priority from the start instead of from the first wait.
  void ExpectWaits() { awaited_.store(true); }
  // The decoded picture when it is ready; never waits. The picture leaves the
  // prefetcher and is no longer wanted (a later Want can ask for it again).
  std::optional<DecodedPicture> Take(size_t index);

 private:
  enum Role { kBackground, kHurry };
  struct Wanted {
    size_t index;
    Clock::time_point since;  // when it was first wanted, for the hurry worker
  };
  struct Worker {
    std::thread thread;
    std::optional<size_t> busy;  // the picture it decodes
    std::atomic<bool> cancel{false};
    bool lowered = false;  // the background worker gives way to everything else
  };

  void Start();
  void Work(Role role);
  // The picture `role` should decode next, if any now; else when to look again.
  std::optional<size_t> NextFor(Role role, Clock::time_point now, Clock::time_point* wakeAt) const;
  // Whether an entry of a wanted list is picture `index`.
  static auto Is(size_t index) {
    return [index](const Wanted& w) { return w.index == index; };
  }
  bool IsWanted(size_t index) const;
  State StateLocked(size_t index) const;
  // Calls off a worker's decode of `index` (none when it decodes another).
  void CancelDecodeOf(size_t index);

  const std::shared_ptr<const PathList> files_;
  const PictureFileDecoder decoder_;
  const PictureIndexDecoder indexDecoder_;
  const size_t count_;
  const Clock::duration hurryAfter_;

  mutable std::mutex mutex_;
  mutable std::condition_variable wake_;
  mutable std::condition_variable finished_;
  std::vector<Wanted> wanted_;  // in order of urgency
  std::map<size_t, std::optional<DecodedPicture>> done_;  // nullopt: failed
  mutable std::multiset<size_t> waitedFor_;  // pictures a WaitFor is blocked on
  bool stop_ = false;
  // Someone waits for the pictures (WaitFor): the background worker stays at full priority.
  mutable std::atomic<bool> awaited_{false};
  Worker workers_[2];
};

}  // namespace lumen
