// Plain vector and matrix types with D3DX's layout: row vectors, row-major
// 4x4 matrices, left-handed conventions. The functions live in d3dx_math.h.
#pragma once

namespace lumen {

struct D3DXVECTOR2 {
  float x = 0, y = 0;
  bool operator==(const D3DXVECTOR2&) const = default;
};

struct D3DXVECTOR3 {
  float x = 0, y = 0, z = 0;
  bool operator==(const D3DXVECTOR3&) const = default;
};

struct D3DXVECTOR4 {
  float x = 0, y = 0, z = 0, w = 0;
  bool operator==(const D3DXVECTOR4&) const = default;
};

struct D3DXMATRIX {
  float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  float& operator()(int row, int col) { return m[row][col]; }
  float operator()(int row, int col) const { return m[row][col]; }
  bool operator==(const D3DXMATRIX&) const = default;
};

}  // namespace lumen
