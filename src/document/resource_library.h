// Resource libraries: numbered resources a document may name instead of
// embedding them. The program's own resources (the empty library name) and
// our common resource pack (standing in for "common_res.dll") are registered
// by the program at start; tests register their own.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

namespace lumen {

enum class ResourceKind { kQvd, kRcData };

// Finds resource `id` of `kind`; the bytes live as long as the program.
using ResourceLibrary = std::function<std::optional<std::span<const uint8_t>>(ResourceKind kind, uint32_t id)>;

// Library names are file names and match without regard to ASCII case.
void RegisterResourceLibrary(std::u16string_view name, ResourceLibrary library);
void UnregisterResourceLibrary(std::u16string_view name);
// The library of that name, or null when it cannot be loaded.
const ResourceLibrary* FindResourceLibrary(std::u16string_view name);

}  // namespace lumen
