// Flexible vertex format codes: what a vertex holds and where.
#pragma once

#include <cstdint>

namespace lumen {

constexpr uint32_t kMaxTexCoordSets = 8;

struct VertexLayout {
  bool valid = false;
  bool pretransformed = false;  // XYZRHW: screen pixels, depth and 1/w
  uint32_t positionComponents = 0;
  uint32_t stride = 0;
  int32_t normal = -1;  // byte offsets; -1 when absent
  int32_t diffuse = -1;
  int32_t specular = -1;
  uint32_t texCount = 0;
  uint32_t texOffset[kMaxTexCoordSets] = {};
  uint8_t texComponents[kMaxTexCoordSets] = {};
};

VertexLayout DecodeFvf(uint32_t fvf);

// Bytes per vertex of an FVF code (0 for a code that is not valid).
uint32_t D3DXGetFVFVertexSize(uint32_t fvf);

}  // namespace lumen
