/*
 * Gives device types their short names and sorts colour formats into 32-bit and 16-bit; a format
 * in neither list fails both tests.
 */
#include "shell/display/adapters.h"

namespace lumen {

const char* DeviceTypeName(DeviceType type) {
  switch (type) {
    case DeviceType::Hardware: return "HAL";
    case DeviceType::Reference: return "REF";
    case DeviceType::Software: return "SW";
  }
  // Reached only by a value that matches no enumerator.
  return "?";
}

bool IsThirtyTwoBit(D3DFORMAT format) { return format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8; }

bool IsSixteenBit(D3DFORMAT format) {
  return format == D3DFMT_R5G6B5 || format == D3DFMT_X1R5G5B5 || format == D3DFMT_A1R5G5B5;
}

}  // namespace lumen
