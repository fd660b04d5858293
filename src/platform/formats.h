// Surface formats, with the numeric codes Direct3D 9 gives them so values
// written by authoring tools keep their meaning.
#pragma once

#include <cstdint>

namespace lumen {

enum D3DFORMAT : uint32_t {
  D3DFMT_UNKNOWN = 0,
  D3DFMT_R8G8B8 = 20,
  D3DFMT_A8R8G8B8 = 21,
  D3DFMT_X8R8G8B8 = 22,
  D3DFMT_R5G6B5 = 23,
  D3DFMT_X1R5G5B5 = 24,
  D3DFMT_A1R5G5B5 = 25,
  D3DFMT_A4R4G4B4 = 26,
  D3DFMT_A8 = 28,
  D3DFMT_X4R4G4B4 = 30,
  D3DFMT_V8U8 = 60,
  D3DFMT_V16U16 = 64,
  D3DFMT_D24S8 = 75,
  D3DFMT_D24X8 = 77,
  D3DFMT_D16 = 80,
  D3DFMT_INDEX16 = 101,
  D3DFMT_INDEX32 = 102,
  D3DFMT_DXT1 = 0x31545844,  // 'DXT1'
  D3DFMT_DXT3 = 0x33545844,  // 'DXT3'
  D3DFMT_DXT5 = 0x35545844,  // 'DXT5'
};

// Bytes per texel of an uncompressed format; 0 for block-compressed or unknown ones.
uint32_t BytesPerTexel(D3DFORMAT format);

}  // namespace lumen
