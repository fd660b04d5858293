// Resources compiled into the lumen-scene program: its own "QVD" resources
// (the default document 107, the noise picture 2, the loading picture 5) and
// the common resource pack standing in for "common_res.dll".
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace lumen {

// The program's loading picture, shown while a render unit reads its document.
inline constexpr uint32_t kLoadingPictureResourceId = 5;

std::optional<std::span<const uint8_t>> FindBuiltInResource(uint32_t id);
std::optional<std::span<const uint8_t>> FindCommonResource(uint32_t id);
// The JSON of a living folder show's scene-object families.
inline constexpr uint32_t kLivingFamiliesResourceId = 1;
std::optional<std::span<const uint8_t>> FindLivingResource(uint32_t id);
// The ids each of them finds.
std::span<const uint32_t> FindBuiltInResourceIds();
std::span<const uint32_t> FindCommonResourceIds();
std::span<const uint32_t> FindLivingResourceIds();

// Registers both as resource libraries: the program's own under the empty
// name, the pack under "common_res.dll".
void RegisterProgramLibraries();

}  // namespace lumen
