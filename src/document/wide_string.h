// Document strings are UTF-16; these helpers convert at the edges.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace lumen {

using qv_string = std::u16string;

// UTF-16 to UTF-8. Unpaired surrogates become U+FFFD unless `strict`, in
// which case the conversion fails.
std::optional<std::string> Utf16ToUtf8(std::u16string_view text, bool strict);
std::string ToUtf8(std::u16string_view text);
// UTF-8 to UTF-16; nullopt on malformed input.
std::optional<std::u16string> Utf8ToUtf16(std::string_view text);
std::u16string FromUtf8(std::string_view ascii_or_utf8);

// The same code units. Compared eight bytes a step, inline: the standard
// comparison of UTF-16 text goes unit by unit, a call to memcmp costs more
// than the compare itself for names this short, and every record of a
// document compares its class name and link paths.
inline bool SameText(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  const char* p = reinterpret_cast<const char*>(a.data());
  const char* q = reinterpret_cast<const char*>(b.data());
  size_t bytes = a.size() * sizeof(char16_t);
  for (; bytes >= 8; bytes -= 8, p += 8, q += 8) {
    uint64_t x, y;
    std::memcpy(&x, p, 8);
    std::memcpy(&y, q, 8);
    if (x != y) return false;
  }
  for (; bytes >= 2; bytes -= 2, p += 2, q += 2) {
    uint16_t x, y;
    std::memcpy(&x, p, 2);
    std::memcpy(&y, q, 2);
    if (x != y) return false;
  }
  return true;
}
struct SameTextEqual {
  bool operator()(std::u16string_view a, std::u16string_view b) const { return SameText(a, b); }
};

}  // namespace lumen
