// How each surface format is held in OpenGL: the internal format, the
// client-side layout matching Direct3D's byte order, and the swizzle that
// gives the channels Direct3D reports for missing components.
#pragma once

#include <cstdint>

#include "platform/formats.h"

namespace lumen {

struct GlFormat {
  uint32_t internalFormat = 0;  // 0: the format cannot be a texture
  uint32_t format = 0;
  uint32_t type = 0;
  bool swizzled = false;
  int32_t swizzle[4] = {0, 0, 0, 0};
  uint32_t bytesPerTexel = 0;         // of the locked (client) layout
  bool renderable = false;
};

// DXT1/3/5 textures hold their pictures already decoded: they are stored and
// locked as A8R8G8B8 while GetLevelDesc still reports the compressed format.
GlFormat GlFormatOf(D3DFORMAT format);

}  // namespace lumen
