// Pictures and meshes read ahead of a scene's load, beside work that needs
// neither (a render job making its graphics context, most of which is the
// software renderer's libraries loading): pictures decode on one worker,
// meshes are read through the mesh reader on another, each in the order
// given. The load takes a result when it asks for the same bytes; one still
// being read is waited for. Bytes that were not read ahead, whose read has
// not started, or whose read failed are left to the caller, who reads them
// as it would have without a prefetch (so a damaged file fails the same way,
// with the same message). Results nobody takes go with the prefetch.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "platform/mesh.h"
#include "platform/picture_decode.h"
#include "platform/picture_prefetch.h"

namespace lumen {

class ResourcePrefetch {
 public:
  // The bytes must outlive the prefetch. Pictures decode as DecodePicture
  // does with `pictureSide`.
  ResourcePrefetch(std::vector<std::span<const uint8_t>> pictures, uint32_t pictureSide,
                   std::vector<std::span<const uint8_t>> meshes);
  // Waits for the reads in progress; nothing queued starts.
  ~ResourcePrefetch();
  ResourcePrefetch(const ResourcePrefetch&) = delete;
  ResourcePrefetch& operator=(const ResourcePrefetch&) = delete;

  // DecodePicture(bytes, maxSide), when the prefetch decoded those bytes at
  // that side; nullopt otherwise (the caller decodes). Each result is taken once.
  std::optional<DecodedPicture> TakePicture(std::span<const uint8_t> bytes, uint32_t maxSide);
  // The geometry LoadMeshGeometryFromX reads from these bytes, when the
  // prefetch read it; nullopt otherwise (the caller reads). Taken once.
  std::optional<MeshGeometry> TakeMesh(std::span<const uint8_t> bytes);

 private:
  enum class MeshState { Queued, Reading, Read, Taken };
  void ReadMeshes();

  const std::vector<std::span<const uint8_t>> pictures_;
  const uint32_t pictureSide_;
  std::vector<bool> picturesTaken_;
  PicturePrefetcher pictureWorker_;

  const std::vector<std::span<const uint8_t>> meshes_;
  std::mutex mutex_;
  std::condition_variable meshRead_;
  std::vector<MeshState> meshStates_;
  std::vector<std::optional<MeshGeometry>> meshResults_;  // nullopt: the read failed
  bool stop_ = false;
  std::thread meshWorker_;
};

}  // namespace lumen
