#include "platform/picture_prefetch.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace lumen {

namespace {

// ioprio_set(2) for the calling thread: the best-effort class at its lowest level.
constexpr int kIoprioWhoProcess = 1;
constexpr int kIoprioBestEffortLowest = (2 << 13) | 7;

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

PicturePrefetcher::PicturePrefetcher(std::shared_ptr<const PathList> files, PictureFileDecoder decoder,
                                     Clock::duration hurryAfter)
    : files_(std::move(files)),
      decoder_(std::move(decoder)),
      count_(files_ ? files_->size() : 0),
      hurryAfter_(hurryAfter) {
  Start();
}

PicturePrefetcher::PicturePrefetcher(size_t count, PictureIndexDecoder decoder, Clock::duration hurryAfter)
    : indexDecoder_(std::move(decoder)), count_(count), hurryAfter_(hurryAfter) {
  Start();
}

void PicturePrefetcher::Start() {
  workers_[kBackground].thread = std::thread([this] { Work(kBackground); });
  workers_[kHurry].thread = std::thread([this] { Work(kHurry); });
}

PicturePrefetcher::~PicturePrefetcher() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
    for (Worker& worker : workers_) worker.cancel = true;
  }
  wake_.notify_all();
  for (Worker& worker : workers_) worker.thread.join();
}

bool PicturePrefetcher::IsWanted(size_t index) const {
  return std::any_of(wanted_.begin(), wanted_.end(), Is(index));
}

void PicturePrefetcher::CancelDecodeOf(size_t index) {
  for (Worker& worker : workers_)
    if (worker.busy == index) worker.cancel = true;
}

void PicturePrefetcher::Want(const std::vector<size_t>& indices) {
  {
    std::lock_guard lock(mutex_);
    const Clock::time_point now = Clock::now();
    std::vector<Wanted> wanted;
    for (size_t index : indices) {
      if (index >= count_ ||
          std::any_of(wanted.begin(), wanted.end(), Is(index)))
        continue;
      // A picture wanted before keeps the time it was first wanted.
      const auto before = std::find_if(wanted_.begin(), wanted_.end(), Is(index));
      wanted.push_back({index, before != wanted_.end() ? before->since : now});
    }
    wanted_ = std::move(wanted);
    for (const Worker& worker : workers_)
      if (worker.busy && !IsWanted(*worker.busy)) CancelDecodeOf(*worker.busy);
    std::erase_if(done_, [this](const auto& entry) { return !IsWanted(entry.first); });
  }
  wake_.notify_all();
  finished_.notify_all();
}

PicturePrefetcher::State PicturePrefetcher::StateLocked(size_t index) const {
  if (auto it = done_.find(index); it != done_.end()) return it->second ? State::Ready : State::Failed;
  return IsWanted(index) ? State::Pending : State::Unwanted;
}

PicturePrefetcher::State PicturePrefetcher::StateOf(size_t index) const {
  std::lock_guard lock(mutex_);
  return StateLocked(index);
}

PicturePrefetcher::State PicturePrefetcher::PollState(size_t index) const {
  // A worker that holds the lock may be one running at idle priority, which
  // a busy machine leaves waiting: the frame does not wait with it.
  std::unique_lock lock(mutex_, std::try_to_lock);
  if (!lock.owns_lock()) return State::Pending;
  return StateLocked(index);
}

PicturePrefetcher::State PicturePrefetcher::WaitFor(size_t index) const {
  awaited_.store(true);
  std::unique_lock lock(mutex_);
  const auto waiting = waitedFor_.insert(index);
  wake_.notify_all();  // a picture waited for is late at once
  finished_.wait(lock, [&] { return done_.contains(index) || !IsWanted(index); });
  waitedFor_.erase(waiting);
  return StateLocked(index);
}

std::optional<DecodedPicture> PicturePrefetcher::Take(size_t index) {
  std::lock_guard lock(mutex_);
  auto it = done_.find(index);
  if (it == done_.end() || !it->second) return std::nullopt;
  std::optional<DecodedPicture> picture = std::move(it->second);
  // A picture taken is the caller's now: it is not decoded again unless asked for anew.
  done_.erase(it);
  std::erase_if(wanted_, Is(index));
  return picture;
}

std::optional<size_t> PicturePrefetcher::NextFor(Role role, Clock::time_point now, Clock::time_point* wakeAt) const {
  const Worker& other = workers_[role == kBackground ? kHurry : kBackground];
  for (const Wanted& w : wanted_) {
    if (done_.contains(w.index)) continue;
    const bool otherOnIt = other.busy == w.index;
    if (role == kBackground) {
      if (!otherOnIt) return w.index;
      continue;
    }
    // The hurry worker takes late pictures: those wanted for longer than
    // hurryAfter, and those waited for that no worker has started. It takes
    // one over from the background worker only when that one gives way to
    // everything else and has had its time (a decode at full priority, or
    // one the processor's idle time may still finish, is not made faster by
    // starting it again).
    if (otherOnIt && !other.lowered) continue;
    const bool waited = !otherOnIt && waitedFor_.contains(w.index);
    const Clock::time_point due = waited ? now : w.since + hurryAfter_;
    if (due <= now) return w.index;
    *wakeAt = std::min(*wakeAt, due);
  }
  return std::nullopt;
}

void PicturePrefetcher::Work(Role role) {
  Worker& self = workers_[role];
  // Late pictures still give way to the frames (ten nice steps below them,
  // whatever the saver was started at), though not to idle time only. Linux
  // sets nice values per thread; failing to set one changes nothing else.
  if (role == kHurry) {
    const auto thread = static_cast<id_t>(gettid());
    setpriority(PRIO_PROCESS, thread, std::min(19, getpriority(PRIO_PROCESS, thread) + 10));
  }
  std::unique_lock lock(mutex_);
  for (;;) {
    std::optional<size_t> next;
    for (;;) {
      if (stop_) return;
      Clock::time_point wakeAt = Clock::time_point::max();
      next = NextFor(role, Clock::now(), &wakeAt);
      if (next) break;
      if (wakeAt == Clock::time_point::max())
        wake_.wait(lock);
      else
        wake_.wait_until(lock, wakeAt);
    }
    const size_t index = *next;
    CancelDecodeOf(index);  // the background worker's slower decode of it, if any
    self.busy = index;
    self.cancel = false;
    const std::filesystem::path file = indexDecoder_ ? std::filesystem::path() : (*files_)[index];
    lock.unlock();
    std::optional<DecodedPicture> picture;
    {
      const DecodeCancellation cancellation(self.cancel);
      picture = indexDecoder_ ? indexDecoder_(index) : decoder_(file);
    }
    bool lowering = false;
    if (role == kBackground && !self.lowered && !awaited_.load()) {
      // The first picture is awaited by a black screen and decodes at full
      // speed; the later ones are decoded ahead while frames show, in the
      // processor's idle time only. A renderer that waits for every picture
      // (WaitFor) gains nothing from that and would only be starved, so its
      // worker keeps its priority. A thread cannot raise its priority again:
      // pictures that idle time does not decode in time go to the hurry
      // worker. The file reads keep the normal I/O class (idle time on the
      // processor is not idle time on the disk).
      sched_param param{};
      pthread_setschedparam(pthread_self(), SCHED_IDLE, &param);
      syscall(SYS_ioprio_set, kIoprioWhoProcess, 0, kIoprioBestEffortLowest);
      lowering = true;
    }
    lock.lock();
    if (lowering) self.lowered = true;
    self.busy.reset();
    // Kept only when still wanted and not called off; otherwise its memory goes now.
    if (!self.cancel.load() && IsWanted(index) && !done_.contains(index)) done_[index] = std::move(picture);
    finished_.notify_all();
    wake_.notify_all();  // the other worker may take what this one held
  }
}

}  // namespace lumen
