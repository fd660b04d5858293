// Our own effects for the library effects the family's members name (and
// for the members that name none): GLSL behind the Effect interface with
// the techniques and variables each member sets.
//
// Conventions shared by all of them: texture coordinates are picture
// coordinates (0..1 across the picture); a mask is read as coverage =
// luminance × alpha, so a painted white stroke (on black, or on clear) is
// where the effect acts and a missing mask leaves the picture untouched.
// "Main" blends the effect over what is drawn by that coverage; "MainFX"
// draws the whole picture opaque (the layer has handed it the picture drawn
// so far, and the target it draws into starts black).
#pragma once

#include <cstdint>

#include "platform/builtin_effect.h"

namespace lumen {

// Library ids in "common_res.dll".
inline constexpr uint32_t kBackgroundCopyEffectId = 75;
inline constexpr uint32_t kLightEffectId = 76;
inline constexpr uint32_t kWavesEffectId = 77;
inline constexpr uint32_t kPatternEffectId = 78;
inline constexpr uint32_t kUnderwaterEffectId = 88;
inline constexpr uint32_t kWaterEffectId = 90;
inline constexpr uint32_t kMoveEffectId = 91;
inline constexpr uint32_t kFireEffectId = 92;
inline constexpr uint32_t kLightBlendEffectId = 97;
inline constexpr uint32_t kExpandEffectId = 102;
inline constexpr uint32_t kRadialWaveEffectId = 103;
inline constexpr uint32_t kWaterfallEffectId = 105;
// Ids in our own effects library (kEffectsLibrary).
inline constexpr uint32_t kRotationEffectId = 1;
inline constexpr uint32_t kBendEffectId = 2;
inline constexpr uint32_t kCloudEffectId = 3;
inline constexpr uint32_t kSceneCopyEffectId = 10;

BuiltInEffectDesc BackgroundCopyEffect();
BuiltInEffectDesc LightEffect();
BuiltInEffectDesc WavesEffect();
BuiltInEffectDesc PatternEffect();
BuiltInEffectDesc UnderwaterEffect();
BuiltInEffectDesc WaterEffect();
BuiltInEffectDesc MoveEffect();
BuiltInEffectDesc FireEffect();
BuiltInEffectDesc LightBlendEffect();
BuiltInEffectDesc ExpandEffect();
BuiltInEffectDesc RadialWaveEffect();
BuiltInEffectDesc WaterfallEffect();
BuiltInEffectDesc RotationEffect();
BuiltInEffectDesc BendEffect();
BuiltInEffectDesc CloudEffect();
// "Main": the "Background" texture drawn opaque, as it is.
BuiltInEffectDesc SceneCopyEffect();

// Registers all of the above under their libraries and ids.
void RegisterEffectPrograms();

}  // namespace lumen
