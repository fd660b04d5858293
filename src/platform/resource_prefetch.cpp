/*
 * Matches requested bytes to read-ahead entries and binds the two readers to their workers.
 * ResourcePrefetch runs one ReadAhead for pictures and one for meshes, and its Take methods pass
 * the caller's bytes on to the matching one.
 */
#include "platform/resource_prefetch.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

namespace lumen {

namespace {

// Below the load's own thread: on a busy machine the read-ahead takes only what it leaves.
constexpr int kReadAheadNiceness = 5;

}  // namespace

namespace read_ahead {

// Compares addresses first, so the usual request for the same memory never reads contents. With
// duplicate contents at different addresses, the first pass still finds the exact entry; a copy
// gets the earliest equal one.
std::optional<size_t> FindBytes(const std::vector<std::span<const uint8_t>>& entries, std::span<const uint8_t> bytes) {
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i].data() == bytes.data() && entries[i].size() == bytes.size()) return i;
  for (size_t i = 0; i < entries.size(); ++i)
    if (std::ranges::equal(entries[i], bytes)) return i;
  return std::nullopt;
}

void LowerThisThread(int niceness) {
  // Linux sets nice values per thread; failing to lower it changes nothing else.
  if (niceness > 0) setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), getpriority(PRIO_PROCESS, 0) + niceness);
}

}  // namespace read_ahead

ResourcePrefetch::ResourcePrefetch(std::vector<std::span<const uint8_t>> pictures, uint32_t pictureSide,
                                   std::vector<std::span<const uint8_t>> meshes)
    : pictureSide_(pictureSide),
      pictures_(
          std::move(pictures),
          [pictureSide](std::span<const uint8_t> bytes) { return DecodePicture(bytes, pictureSide); },
          kReadAheadNiceness),
      meshes_(
          std::move(meshes),
          [](std::span<const uint8_t> bytes) -> std::optional<MeshGeometry> {
            MeshGeometry geometry;
            if (!LoadMeshGeometryFromX(bytes, &geometry)) return std::nullopt;
            return geometry;
          },
          kReadAheadNiceness) {}

std::optional<DecodedPicture> ResourcePrefetch::TakePicture(std::span<const uint8_t> bytes, uint32_t maxSide) {
  // A picture decoded for another side could differ in size. Returning before Take leaves the
  // entry unclaimed for a later request at the right side.
  if (maxSide != pictureSide_) return std::nullopt;
  return pictures_.Take(bytes);
}

std::optional<MeshGeometry> ResourcePrefetch::TakeMesh(std::span<const uint8_t> bytes) { return meshes_.Take(bytes); }

// The workers run side by side, so waiting in turn lasts only as long as the slower one.
void ResourcePrefetch::AwaitAll() {
  pictures_.AwaitAll();
  meshes_.AwaitAll();
}

}  // namespace lumen
