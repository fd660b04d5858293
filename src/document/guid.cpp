/*
 * Converts GUIDs between their fields and the braced text form. ParseGuid rejects text that
 * departs from that form in length, punctuation or digits, and FormatGuid writes text that
 * ParseGuid reads back to the same value.
 */
#include "document/guid.h"

#include <cstdio>

namespace lumen {
namespace {

int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// The caller guarantees that pos + digits lies inside text and that digits is at most 16, or high
// bits shift out of v. *out is written only on success.
bool ParseHex(const qv_string& text, size_t pos, size_t digits, uint64_t* out) {
  uint64_t v = 0;
  for (size_t i = 0; i < digits; ++i) {
    int h = HexValue(text[pos + i]);
    if (h < 0) return false;
    v = (v << 4) | static_cast<uint64_t>(h);
  }
  *out = v;
  return true;
}

}  // namespace

std::optional<Guid> ParseGuid(const qv_string& text) {
  // The length is tested first, which keeps the fixed indexes used from here on in range.
  if (text.size() != 38 || text[0] != u'{' || text[37] != u'}' || text[9] != u'-' ||
      text[14] != u'-' || text[19] != u'-' || text[24] != u'-')
    return std::nullopt;
  Guid g;
  uint64_t v;
  if (!ParseHex(text, 1, 8, &v)) return std::nullopt;
  g.data1 = static_cast<uint32_t>(v);
  if (!ParseHex(text, 10, 4, &v)) return std::nullopt;
  g.data2 = static_cast<uint16_t>(v);
  if (!ParseHex(text, 15, 4, &v)) return std::nullopt;
  g.data3 = static_cast<uint16_t>(v);
  // The step from 22 to 25 skips the dash at 24.
  static constexpr size_t kBytePos[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (int i = 0; i < 8; ++i) {
    if (!ParseHex(text, kBytePos[i], 2, &v)) return std::nullopt;
    g.data4[i] = static_cast<uint8_t>(v);
  }
  return g;
}

qv_string FormatGuid(const Guid& g) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.data1,
                g.data2, g.data3, g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4],
                g.data4[5], g.data4[6], g.data4[7]);
  return FromUtf8(buf);
}

}  // namespace lumen
