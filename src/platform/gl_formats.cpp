#include "platform/gl_formats.h"

#include <epoxy/gl.h>

namespace lumen {

GlFormat GlFormatOf(D3DFORMAT format) {
  GlFormat f;
  switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_DXT1:
    case D3DFMT_DXT3:
    case D3DFMT_DXT5:
      f = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, false, {}, 4, true};
      break;
    case D3DFMT_X8R8G8B8:
      // An RGB internal format makes the missing alpha read (and blend) as 1.
      f = {GL_RGB8, GL_BGRA, GL_UNSIGNED_BYTE, false, {}, 4, true};
      break;
    case D3DFMT_R8G8B8:
      f = {GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE, false, {}, 3, true};
      break;
    case D3DFMT_R5G6B5:
      f = {GL_RGB8, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, false, {}, 2, true};
      break;
    case D3DFMT_X1R5G5B5:
      f = {GL_RGB8, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, false, {}, 2, true};
      break;
    case D3DFMT_A1R5G5B5:
      f = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, false, {}, 2, true};
      break;
    case D3DFMT_A4R4G4B4:
      f = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, false, {}, 2, true};
      break;
    case D3DFMT_X4R4G4B4:
      f = {GL_RGB8, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, false, {}, 2, true};
      break;
    case D3DFMT_A8:
      // Direct3D reads A8 as black with alpha.
      f = {GL_R8, GL_RED, GL_UNSIGNED_BYTE, true, {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED}, 1, false};
      break;
    case D3DFMT_V8U8:
      // Signed bump maps: (u, v) in red and green; the missing blue and alpha read as 1.
      f = {GL_RG8_SNORM, GL_RG, GL_BYTE, true, {GL_RED, GL_GREEN, GL_ONE, GL_ONE}, 2, false};
      break;
    case D3DFMT_V16U16:
      f = {GL_RG16_SNORM, GL_RG, GL_SHORT, true, {GL_RED, GL_GREEN, GL_ONE, GL_ONE}, 4, false};
      break;
    default:
      break;
  }
  return f;
}

}  // namespace lumen
