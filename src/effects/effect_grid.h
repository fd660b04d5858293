// The effects' own geometry: a quad of four corners spread over an N × M
// grid of position + texture vertices, drawn as an indexed triangle list.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry/render_geometry.h"

namespace lumen {

class QV_GridMesh : public QV_IndexedMesh<DX_V::PT> {
 public:
  QV_GridMesh() = default;
  // A copy keeps the grid size and the vertices; buffers are made again on
  // its own SetGridSize.
  QV_GridMesh(const QV_GridMesh& other);
  QV_GridMesh& operator=(const QV_GridMesh&) = delete;

  // N columns, M rows: (N + 1)(M + 1) vertices and 2NM triangles. The
  // buffers are made on `device` (none without one: the grid is then only
  // computed). A size whose vertices 16-bit indices cannot reach, or an
  // empty one, leaves the mesh without a grid.
  void SetGridSize(Device* device, uint32_t columns, uint32_t rows);
  // Spreads the corners (top-left, bottom-left, top-right, bottom-right) over
  // the grid, interpolating position and texture coordinates alike.
  void FillGrid(const DX_V::PT corners[4]);

  uint32_t Columns() const { return columns_; }
  uint32_t Rows() const { return rows_; }
  const std::vector<uint16_t>& Indices() const { return indices_; }
  const std::vector<DX_V::PT>& Vertices() const { return vertices_; }

  // The index list of an N × M grid: for each row j and column k, with
  // c = N + 1, the triangles (k + cj, k + cj + 1, k + c(j+1)) and
  // (k + c(j+1), k + cj + 1, k + c(j+1) + 1).
  static std::vector<uint16_t> GridIndices(uint32_t columns, uint32_t rows);

 private:
  uint32_t columns_ = 0, rows_ = 0;
  std::vector<uint16_t> indices_;
  std::vector<DX_V::PT> vertices_;
};

}  // namespace lumen
