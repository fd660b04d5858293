/*
 * Builds a triangle grid and keeps a copy of its vertices and indices in memory beside the device
 * buffers. SetGridSize fixes the topology and must come first; FillGrid then computes the vertices
 * from four corners and uploads them when the vertex buffer can be locked.
 */
#include "effects/effect_grid.h"

#include <cstring>

namespace lumen {

// The base is default-constructed, so its buffers and counts are not taken over, and only the
// world matrix is copied by hand.
QV_GridMesh::QV_GridMesh(const QV_GridMesh& other)
    : QV_IndexedMesh<DX_V::PT>(), columns_(other.columns_), rows_(other.rows_), indices_(other.indices_),
      vertices_(other.vertices_) {
  world = other.world;
}

std::vector<uint16_t> QV_GridMesh::GridIndices(uint32_t columns, uint32_t rows) {
  std::vector<uint16_t> out;
  out.reserve(size_t{6} * columns * rows);
  const uint32_t c = columns + 1;
  for (uint32_t j = 0; j < rows; ++j) {
    for (uint32_t k = 0; k < columns; ++k) {
      // With 2 columns c is 3, so the first cell has a = 0 and b = 3 and yields the triangles 0,
      // 1, 3 and 3, 1, 4.
      const uint32_t a = k + c * j, b = k + c * (j + 1);
      for (uint32_t i : {a, a + 1, b, b, a + 1, b + 1}) out.push_back(static_cast<uint16_t>(i));
    }
  }
  return out;
}

void QV_GridMesh::SetGridSize(Device* device, uint32_t columns, uint32_t rows) {
  // Everything is cleared before the size is checked, so a refused size leaves an empty mesh
  // rather than the previous grid.
  vertexBuffer.reset();
  indexBuffer.reset();
  indices_.clear();
  vertices_.clear();
  vertexCount = primitiveCount = indexedPrimitiveCount = 0;
  columns_ = rows_ = 0;
  // Exactly 65536 vertices still fit, since the highest index is then 65535: 255 × 255 cells pass,
  // 256 × 255 do not.
  if (columns == 0 || rows == 0 || uint64_t{columns + 1ull} * (rows + 1ull) > 0x10000) return;
  columns_ = columns;
  rows_ = rows;
  vertexCount = (columns + 1) * (rows + 1);
  primitiveType = D3DPT_TRIANGLELIST;
  indexedPrimitiveCount = 2 * columns * rows;
  indices_ = GridIndices(columns, rows);
  vertices_.resize(vertexCount);
  if (!device) return;
  vertexBuffer = device->CreateVertexBuffer(vertexCount * sizeof(DX_V::PT), D3DUSAGE_WRITEONLY, DX_V::PT::kFvf,
                                            D3DPOOL_MANAGED);
  // 16 bytes are reserved per triangle, more than its three indices need.
  indexBuffer = device->CreateIndexBuffer(indexedPrimitiveCount * 16, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16,
                                          D3DPOOL_MANAGED);
  void* data = nullptr;
  if (!vertexBuffer || !indexBuffer || indexBuffer->Lock(0, 0, &data) != D3D_OK) {
    // Both buffers are dropped together, while the arrays in memory stay and FillGrid can still
    // compute the vertices.
    vertexBuffer.reset();
    indexBuffer.reset();
    return;
  }
  std::memcpy(data, indices_.data(), indices_.size() * sizeof(uint16_t));
  indexBuffer->Unlock();
}

void QV_GridMesh::FillGrid(const DX_V::PT corners[4]) {
  if (vertices_.empty()) return;
  auto lerp = [](const DX_V::PT& a, const DX_V::PT& b, float t) {
    return DX_V::PT{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z), a.u + t * (b.u - a.u),
                    a.v + t * (b.v - a.v)};
  };
  for (uint32_t j = 0; j <= rows_; ++j) {
    const float tj = static_cast<float>(j) / static_cast<float>(rows_);
    // A grid row is a strip from top to bottom: p walks along the top edge and q along the bottom
    // edge as j grows, and i then steps from p down to q.
    const DX_V::PT p = lerp(corners[0], corners[2], tj), q = lerp(corners[1], corners[3], tj);
    for (uint32_t i = 0; i <= columns_; ++i)
      vertices_[j * (columns_ + 1) + i] = lerp(p, q, static_cast<float>(i) / static_cast<float>(columns_));
  }
  if (DX_V::PT* v = LockVertices()) {
    std::memcpy(v, vertices_.data(), vertices_.size() * sizeof(DX_V::PT));
    UnlockVertices();
  }
}

}  // namespace lumen
