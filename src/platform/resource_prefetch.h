// Pictures and meshes read ahead of a scene's load, beside work that needs
// neither (a render job making its graphics context, most of which is the
// software renderer's libraries loading): pictures decode on one worker,
// meshes are read through the mesh reader on another, each in the order
// given. The workers run at a lowered priority, so on a busy machine they
// take only what the load's own thread leaves.
//
// The load takes a result when it asks for the same bytes; one being read is
// waited for. Bytes that were not read ahead, whose read has not started
// (the worker will not start it then), or whose read failed are left to the
// caller, who reads them as it would have without a prefetch: a damaged file
// fails the same way, with the same message, and a prefetch that is late
// costs nothing but the read in progress. Results nobody takes go with it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "platform/mesh.h"
#include "platform/picture_decode.h"

namespace lumen {

namespace read_ahead {
// The entry holding these bytes: the same memory, or (a copy) the same contents.
std::optional<size_t> FindBytes(const std::vector<std::span<const uint8_t>>& entries, std::span<const uint8_t> bytes);
// Adds `niceness` to the calling thread's nice value.
void LowerThisThread(int niceness);
}  // namespace read_ahead

// One worker reading a list of byte blocks in order into results of type T.
template <typename T>
class ReadAhead {
 public:
  // nullopt: the read failed.
  using Reader = std::function<std::optional<T>(std::span<const uint8_t> bytes)>;

  // The bytes must outlive the read-ahead. `niceness` is added to the worker's priority.
  ReadAhead(std::vector<std::span<const uint8_t>> entries, Reader reader, int niceness);
  // Waits for the read in progress; nothing queued starts.
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // The result for these bytes (the same memory or a copy): waited for while
  // it is being read; nullopt when it was not read ahead, not started, failed
  // or already taken.
  std::optional<T> Take(std::span<const uint8_t> bytes);
  // Waits until the worker has gone through the list: for tests.
  void AwaitAll();

 private:
  enum class State { Queued, Reading, Read, Taken };
  void Work(int niceness);

  const std::vector<std::span<const uint8_t>> entries_;
  const Reader reader_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<State> states_;
  std::vector<std::optional<T>> results_;
  size_t next_ = 0;  // the first entry the worker has not come to
  bool stop_ = false;
  std::thread worker_;
};

template <typename T>
ReadAhead<T>::ReadAhead(std::vector<std::span<const uint8_t>> entries, Reader reader, int niceness)
    : entries_(std::move(entries)),
      reader_(std::move(reader)),
      states_(entries_.size(), State::Queued),
      results_(entries_.size()) {
  if (!entries_.empty()) worker_ = std::thread([this, niceness] { Work(niceness); });
}

template <typename T>
ReadAhead<T>::~ReadAhead() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  if (worker_.joinable()) worker_.join();
}

template <typename T>
std::optional<T> ReadAhead<T>::Take(std::span<const uint8_t> bytes) {
  const std::optional<size_t> index = read_ahead::FindBytes(entries_, bytes);
  if (!index) return std::nullopt;
  std::unique_lock lock(mutex_);
  State& state = states_[*index];
  // Not started: the caller reads it now, rather than wait for the entries before it.
  if (state == State::Queued || state == State::Taken) {
    state = State::Taken;
    return std::nullopt;
  }
  changed_.wait(lock, [&] { return state == State::Read; });
  state = State::Taken;
  return std::move(results_[*index]);
}

template <typename T>
void ReadAhead<T>::AwaitAll() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return next_ == entries_.size(); });
}

template <typename T>
void ReadAhead<T>::Work(int niceness) {
  read_ahead::LowerThisThread(niceness);
  std::unique_lock lock(mutex_);
  for (; next_ < entries_.size(); ++next_, changed_.notify_all()) {
    if (stop_) {
      next_ = entries_.size();
      changed_.notify_all();
      return;
    }
    if (states_[next_] != State::Queued) continue;
    states_[next_] = State::Reading;
    lock.unlock();
    std::optional<T> result = reader_(entries_[next_]);
    lock.lock();
    results_[next_] = std::move(result);
    states_[next_] = State::Read;
  }
}

class ResourcePrefetch {
 public:
  // The bytes must outlive the prefetch. Pictures decode as DecodePicture
  // does with `pictureSide`.
  ResourcePrefetch(std::vector<std::span<const uint8_t>> pictures, uint32_t pictureSide,
                   std::vector<std::span<const uint8_t>> meshes);

  // DecodePicture(bytes, maxSide), when the prefetch decoded those bytes at
  // that side; nullopt otherwise (the caller decodes). Each result is taken once.
  std::optional<DecodedPicture> TakePicture(std::span<const uint8_t> bytes, uint32_t maxSide);
  // The geometry LoadMeshGeometryFromX reads from these bytes, when the
  // prefetch read it; nullopt otherwise (the caller reads). Taken once.
  std::optional<MeshGeometry> TakeMesh(std::span<const uint8_t> bytes);
  // Waits until both workers have gone through their lists: for tests.
  void AwaitAll();

 private:
  const uint32_t pictureSide_;
  ReadAhead<DecodedPicture> pictures_;
  ReadAhead<MeshGeometry> meshes_;
};

}  // namespace lumen
