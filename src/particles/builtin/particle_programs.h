// Our own effects for the particle family: the effects its members name by
// library id, and the ones they fall back to when a document names none
// (or one we cannot resolve).
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/builtin_effect.h"

namespace lumen {

class Effect;
struct SceneContext;
struct LinkKey;

// Our particle effects library: the effects of members that name none.
inline constexpr std::string_view kParticleEffectsLibrary = "lumen_particles.dll";
inline constexpr uint32_t kPlantSwayEffectId = 1;
inline constexpr uint32_t kExplosionEffectId = 2;
inline constexpr uint32_t kTextEffectId = 3;
// The static animation's framed picture ("common_res.dll").
inline constexpr uint32_t kFramedPictureEffectId = 116;

// "Main": the plant's picture swaying in the wind, bent more towards its top
// ("Time", "Frequency", "WMagnitude", "BMagnitude", "color", "Texture").
BuiltInEffectDesc PlantSwayEffect();
// "Main": a noise-driven fireball ("GradientTex", "NoiseTex", "color1",
// "color2", "noise_shift", "noise_params", "time", "phase_3rd", "phase_1st").
BuiltInEffectDesc ExplosionEffect();
// "Common": "Texture1" tinted and faded by the vertex colour, with a soft
// shadow beneath what it shows (white text on clear reads on any picture).
BuiltInEffectDesc TextEffect();
// "Blend_Normal": "Texture" tinted and faded by "Color".
BuiltInEffectDesc FramedPictureEffect();

void RegisterParticlePrograms();

// The effect the link resolves to, or (when it names none, or one the store
// cannot give) a new one of our library's `fallbackId`; null without a store.
std::shared_ptr<Effect> ResolveEffectOr(SceneContext& scene, const LinkKey& link, bool named, uint32_t fallbackId);

}  // namespace lumen
