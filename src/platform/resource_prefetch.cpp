#include "platform/resource_prefetch.h"

#include <algorithm>
#include <numeric>

namespace lumen {

namespace {

// The entry holding these bytes: the same memory, or (a copy) the same contents.
std::optional<size_t> FindBytes(const std::vector<std::span<const uint8_t>>& entries, std::span<const uint8_t> bytes) {
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i].data() == bytes.data() && entries[i].size() == bytes.size()) return i;
  for (size_t i = 0; i < entries.size(); ++i)
    if (std::ranges::equal(entries[i], bytes)) return i;
  return std::nullopt;
}

}  // namespace

ResourcePrefetch::ResourcePrefetch(std::vector<std::span<const uint8_t>> pictures, uint32_t pictureSide,
                                   std::vector<std::span<const uint8_t>> meshes)
    : pictures_(std::move(pictures)),
      pictureSide_(pictureSide),
      picturesTaken_(pictures_.size(), false),
      pictureWorker_(pictures_.size(), [this](size_t index) { return DecodePicture(pictures_[index], pictureSide_); }),
      meshes_(std::move(meshes)),
      meshStates_(meshes_.size(), MeshState::Queued),
      meshResults_(meshes_.size()) {
  // The load waits for what it takes: the worker keeps its priority.
  pictureWorker_.ExpectWaits();
  std::vector<size_t> all(pictures_.size());
  std::iota(all.begin(), all.end(), size_t(0));
  pictureWorker_.Want(all);
  if (!meshes_.empty()) meshWorker_ = std::thread([this] { ReadMeshes(); });
}

ResourcePrefetch::~ResourcePrefetch() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  if (meshWorker_.joinable()) meshWorker_.join();
}

std::optional<DecodedPicture> ResourcePrefetch::TakePicture(std::span<const uint8_t> bytes, uint32_t maxSide) {
  if (maxSide != pictureSide_) return std::nullopt;
  const std::optional<size_t> index = FindBytes(pictures_, bytes);
  if (!index) return std::nullopt;
  {
    std::lock_guard lock(mutex_);
    if (picturesTaken_[*index]) return std::nullopt;
    picturesTaken_[*index] = true;
  }
  pictureWorker_.WaitFor(*index);
  return pictureWorker_.Take(*index);
}

std::optional<MeshGeometry> ResourcePrefetch::TakeMesh(std::span<const uint8_t> bytes) {
  const std::optional<size_t> index = FindBytes(meshes_, bytes);
  if (!index) return std::nullopt;
  std::unique_lock lock(mutex_);
  MeshState& state = meshStates_[*index];
  // Not started: the caller reads it now rather than wait for the meshes before it.
  if (state == MeshState::Queued || state == MeshState::Taken) {
    state = MeshState::Taken;
    return std::nullopt;
  }
  meshRead_.wait(lock, [&] { return state == MeshState::Read; });
  state = MeshState::Taken;
  return std::move(meshResults_[*index]);
}

void ResourcePrefetch::ReadMeshes() {
  std::unique_lock lock(mutex_);
  for (size_t i = 0; i < meshes_.size() && !stop_; ++i) {
    if (meshStates_[i] != MeshState::Queued) continue;
    meshStates_[i] = MeshState::Reading;
    lock.unlock();
    MeshGeometry geometry;
    const bool read = LoadMeshGeometryFromX(meshes_[i], &geometry);
    lock.lock();
    if (read) meshResults_[i] = std::move(geometry);
    meshStates_[i] = MeshState::Read;
    meshRead_.notify_all();
  }
}

}  // namespace lumen
