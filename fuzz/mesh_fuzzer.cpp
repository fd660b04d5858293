// Feeds arbitrary bytes to the .x mesh path. Documents' meshes are read by
// assimp in a child process (it crashes on damaged files), so the first byte
// picks what is fuzzed:
//   0, 1  with LUMEN_FUZZ_MESH_IN_PROCESS set, text .x files read in this
//         process: assimp's text reader and our joining, renumbering,
//         normals and bounding sphere, with coverage. assimp's own crashes
//         end such a run, so it is for long runs with -fork=1
//         -ignore_crashes=1 whose crashes are then sorted by hand. Without
//         the variable these take the whole isolated path, as 3 does;
//   2     the child's answer as the parent checks it;
//   3     the whole isolated path, child process and all (slow, and blind to
//         coverage inside the child, but it shows the parent survives).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

#include "platform/mesh.h"

namespace {

void CheckGeometry(const lumen::MeshGeometry& geometry) {
  // Every index names a vertex, three to a face.
  if (geometry.indices.size() % 3 != 0) std::abort();
  for (uint16_t index : geometry.indices)
    if (index >= geometry.vertices.size()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool inProcess = std::getenv("LUMEN_FUZZ_MESH_IN_PROCESS") != nullptr;
  if (size < 1) return 0;
  const std::span<const uint8_t> bytes(data + 1, size - 1);
  lumen::MeshGeometry geometry;
  std::string error;
  bool loaded = false;
  switch (data[0] & 3) {
    case 0:
    case 1:
      if (!inProcess) {
        loaded = lumen::LoadMeshGeometryFromX(bytes, &geometry, &error);
        break;
      }
      if (bytes.size() < 16 || std::memcmp(bytes.data(), "xof ", 4) != 0 || std::memcmp(bytes.data() + 8, "txt ", 4) != 0)
        return 0;
      loaded = lumen::LoadMeshGeometryInProcess(bytes, &geometry, &error);
      break;
    case 2:
      loaded = lumen::DecodeMeshAnswer(bytes, &geometry, &error);
      break;
    default:
      loaded = lumen::LoadMeshGeometryFromX(bytes, &geometry, &error);
      break;
  }
  if (loaded) CheckGeometry(geometry);
  return 0;
}
