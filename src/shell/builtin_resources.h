// Resources compiled into the lumen-scene program: the default document
// ("QVD" 107) and the built-in pictures.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace lumen {

// The bytes of built-in resource "QVD" `id`, or nothing.
std::optional<std::span<const uint8_t>> FindBuiltInResource(uint32_t id);

}  // namespace lumen
