/*
 * Gives the storage size of one texel for the listed formats; the result can be 0, so callers must
 * check it before dividing by it.
 */
#include "platform/formats.h"

namespace lumen {

uint32_t BytesPerTexel(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_V16U16:
    case D3DFMT_D24S8:
      return 4;
    case D3DFMT_R8G8B8:
      return 3;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_V8U8:
    case D3DFMT_D16:
      return 2;
    case D3DFMT_A8:
      return 1;
    default:
      return 0;
  }
}

}  // namespace lumen
