// GUIDs as the resource store keys its pictures, canvases and fonts.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "document/wide_string.h"

namespace lumen {

struct Guid {
  uint32_t data1 = 0;
  uint16_t data2 = 0, data3 = 0;
  std::array<uint8_t, 8> data4{};
  auto operator<=>(const Guid&) const = default;
  bool operator==(const Guid&) const = default;
};

// Parses "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (hex digits in either case).
std::optional<Guid> ParseGuid(const qv_string& text);
// Formats as "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case.
qv_string FormatGuid(const Guid& guid);

}  // namespace lumen
