/*
 * Updates a frame tree from the top down, finishing each world matrix before the children are
 * multiplied by it.
 */
#include "geometry/frame.h"

#include "platform/d3dx_math.h"

namespace lumen {

void QV_Frame::UpdateWorld(const D3DXMATRIX* parent) {
  if (controller) {
    controller->Animate(*this);
  } else {
    world = local;
  }
  if (parent) D3DXMatrixMultiply(&world, &world, parent);
  for (const auto& child : children) child->UpdateWorld(&world);
}

}  // namespace lumen
