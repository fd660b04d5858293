// Our own effects for the special picture layers: the heat haze the flame
// layer names in "common_res.dll", and the glass ball and the lake, which
// draw from our own library.
#pragma once

#include <cstdint>

#include "platform/builtin_effect.h"

namespace lumen {

inline constexpr uint32_t kHazeEffectId = 63;  // in "common_res.dll"
inline constexpr char16_t kLayersLibrary[] = u"lumen_layers.dll";
inline constexpr uint32_t kGlassBallEffectId = 1;
inline constexpr uint32_t kLakeEffectId = 2;

// "BumpmapDistortLow2": "SceneTex" looked up through "Bumpmap" (a normal
// map scrolled by "Offset", scaled by "bump_scale"), displaced by "stenght".
BuiltInEffectDesc HazeEffect();
// "Main": the finished picture seen through a glass ball over a background.
BuiltInEffectDesc GlassBallEffect();
// "Main": the reflection of the band above the shore, trembling, tinted.
BuiltInEffectDesc LakeEffect();

void RegisterLayerPrograms();

}  // namespace lumen
