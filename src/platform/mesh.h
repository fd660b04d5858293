// Meshes from DirectX .x files (text or binary), loaded from memory the way
// the resource store builds them: every mesh of the file's frame hierarchy
// is placed by its frame transforms and joined into one list of triangles
// grouped by material; vertices hold position, normal and one texture pair
// (32 bytes); normals are computed from the faces (each vertex gets the
// angle-weighted mean of the normals of the faces that use it, whatever
// normals the file stores); triangles are ordered for the vertex cache and
// vertices renumbered in order of first use, which also drops unused ones;
// indices are 16-bit. The bounding sphere is D3DXComputeBoundingSphere's.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/buffers.h"
#include "platform/d3dx_types.h"
#include "platform/device.h"

namespace lumen {

struct MeshVertex {
  float x, y, z;
  float nx, ny, nz;
  float u, v;
};
static_assert(sizeof(MeshVertex) == 32, "the mesh vertex is the 32-byte position, normal, texture layout");

constexpr uint32_t kMeshFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;

// The mesh in memory, before it goes to the device.
struct MeshGeometry {
  std::vector<MeshVertex> vertices;
  std::vector<uint16_t> indices;  // three per face
  D3DXVECTOR3 center;
  float radius = 0.0f;

  uint32_t faceCount() const { return static_cast<uint32_t>(indices.size() / 3); }
  bool empty() const { return indices.empty(); }
};

// False (with a message) for bytes that are not a .x mesh with triangles,
// or one with more vertices than 16-bit indices reach.
bool LoadMeshGeometryFromX(std::span<const uint8_t> bytes, MeshGeometry* out, std::string* error = nullptr);

// Starts the mesh reader process, through which LoadMeshGeometryFromX then
// reads: call it early, from the main thread, while this process is small
// and has one thread (it forks it; the reader ends when the thread that
// started it does). Without it, or once it has gone, each load forks this
// process.
// The reader ends with this process, or at StopMeshReader. False when it
// cannot be started (the loads still work).
bool StartMeshReader();
void StopMeshReader();
// The reader's process id, -1 when none runs.
int MeshReaderProcess();

// For tests and fuzzing, the two halves of LoadMeshGeometryFromX: the reading
// its child process does, here done in this process (assimp may crash on a
// damaged binary file), and the parent's check of the child's answer (counts,
// then vertices, indices, centre and radius), which trusts nothing in it.
bool LoadMeshGeometryInProcess(std::span<const uint8_t> bytes, MeshGeometry* out, std::string* error = nullptr);
bool DecodeMeshAnswer(std::span<const uint8_t> answer, MeshGeometry* out, std::string* error = nullptr);

// A mesh ready to draw: FVF kMeshFvf, stride 32, triangle list.
struct MeshData {
  std::shared_ptr<VertexBuffer> vertexBuffer;
  std::shared_ptr<IndexBuffer> indexBuffer;
  uint32_t vertexCount = 0, faceCount = 0;
  D3DXVECTOR3 center;
  float radius = 0.0f;

  bool empty() const { return !vertexBuffer || !indexBuffer || faceCount == 0; }
};

// Managed, write-only buffers filled with the geometry; empty on any failure.
MeshData CreateMesh(Device& device, const MeshGeometry& geometry);
MeshData LoadMeshFromX(Device& device, std::span<const uint8_t> bytes, std::string* error = nullptr);

// Draws the whole mesh with the device's current states.
HRESULT DrawMesh(Device& device, const MeshData& mesh);

}  // namespace lumen
