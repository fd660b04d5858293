// Document strings are UTF-16; these helpers convert at the edges.
#pragma once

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

// The same code units. Compared as bytes in one go: the standard comparison
// of UTF-16 text goes unit by unit, and every record of a document compares
// its class name and link paths.
inline bool SameText(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0);
}
struct SameTextEqual {
  bool operator()(std::u16string_view a, std::u16string_view b) const { return SameText(a, b); }
};

}  // namespace lumen
