/*
 * Walks the bits of a vertex format code in the fixed order Direct3D stores the fields, advancing
 * a running byte offset that ends up as the stride. A code that cannot be decoded gives a layout
 * with valid false, which the size query turns into 0.
 */
#include "platform/fvf.h"

#include "platform/render_states.h"

namespace lumen {

VertexLayout DecodeFvf(uint32_t fvf) {
  VertexLayout layout;
  uint32_t offset = 0;
  switch (fvf & D3DFVF_POSITION_MASK) {
    case D3DFVF_XYZ: layout.positionComponents = 3; offset = 12; break;
    case D3DFVF_XYZRHW:
      layout.positionComponents = 4;
      layout.pretransformed = true;
      offset = 16;
      break;
    case D3DFVF_XYZW: layout.positionComponents = 4; offset = 16; break;
    case 0x006: case 0x008: case 0x00A: case 0x00C: case 0x00E:
      // XYZ followed by one to five blend weights, which the device does not use.
      layout.positionComponents = 3;
      // Codes rise by 2 per weight: 0x008 means (8 - 4) / 2 = 2 weights, so the next field starts
      // at 12 + 8 = 20.
      offset = 12 + 4 * (((fvf & D3DFVF_POSITION_MASK) - 0x004) / 2);
      break;
    default: return layout;
  }
  if (fvf & D3DFVF_NORMAL) {
    layout.normal = static_cast<int32_t>(offset);
    offset += 12;
  }
  // Point size is not recorded, but its bytes must be skipped to keep later offsets right.
  if (fvf & D3DFVF_PSIZE) offset += 4;
  if (fvf & D3DFVF_DIFFUSE) {
    layout.diffuse = static_cast<int32_t>(offset);
    offset += 4;
  }
  if (fvf & D3DFVF_SPECULAR) {
    layout.specular = static_cast<int32_t>(offset);
    offset += 4;
  }
  layout.texCount = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
  if (layout.texCount > kMaxTexCoordSets) return VertexLayout{};
  static constexpr uint8_t kSizeCode[4] = {2, 3, 4, 1};
  for (uint32_t i = 0; i < layout.texCount; ++i) {
    layout.texOffset[i] = offset;
    // Each set has two bits; code 0 means two floats and code 3 means one.
    layout.texComponents[i] = kSizeCode[(fvf >> (D3DFVF_TEXCOORDSIZE_SHIFT + 2 * i)) & 3];
    offset += 4u * layout.texComponents[i];
  }
  layout.stride = offset;
  layout.valid = true;
  return layout;
}

uint32_t D3DXGetFVFVertexSize(uint32_t fvf) {
  const VertexLayout layout = DecodeFvf(fvf);
  return layout.valid ? layout.stride : 0;
}

}  // namespace lumen
