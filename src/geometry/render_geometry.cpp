/*
 * Sizes vertex buffers: four vertices at stride 28, read as 36 bytes each, need 3 * 28 + 36 = 120
 * bytes.
 */
#include "geometry/render_geometry.h"

#include <algorithm>

#include "platform/fvf.h"

namespace lumen {

uint32_t VertexStreamBytes(uint32_t count, uint32_t stride, uint32_t fvf) {
  if (count == 0) return 0;
  return (count - 1) * stride + std::max(stride, D3DXGetFVFVertexSize(fvf));
}

}  // namespace lumen
