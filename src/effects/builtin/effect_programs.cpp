/*
 * Registers the built-in effects, each as a factory under a library name and an id, the same kind
 * of pair that QV_BackgroundCopy and QV_BendFX return from OwnEffect.
 */
#include "effects/builtin/effect_programs.h"

namespace lumen {

void RegisterEffectPrograms() {
  const struct {
    // The names are string literals, so pointers to them stay valid after this local table is
    // gone.
    const char* library;
    uint32_t id;
    // Holds just the factory's address; filling the table builds no effect description.
    BuiltInEffectFactory factory;
  } kPrograms[] = {
      {"common_res.dll", kBackgroundCopyEffectId, &BackgroundCopyEffect},
      {"common_res.dll", kLightEffectId, &LightEffect},
      {"common_res.dll", kWavesEffectId, &WavesEffect},
      {"common_res.dll", kPatternEffectId, &PatternEffect},
      {"common_res.dll", kUnderwaterEffectId, &UnderwaterEffect},
      {"common_res.dll", kWaterEffectId, &WaterEffect},
      {"common_res.dll", kMoveEffectId, &MoveEffect},
      {"common_res.dll", kFireEffectId, &FireEffect},
      {"common_res.dll", kLightBlendEffectId, &LightBlendEffect},
      {"common_res.dll", kExpandEffectId, &ExpandEffect},
      {"common_res.dll", kRadialWaveEffectId, &RadialWaveEffect},
      {"common_res.dll", kWaterfallEffectId, &WaterfallEffect},
      {"lumen_effects.dll", kRotationEffectId, &RotationEffect},
      {"lumen_effects.dll", kBendEffectId, &BendEffect},
      {"lumen_effects.dll", kCloudEffectId, &CloudEffect},
      {"lumen_effects.dll", kSceneCopyEffectId, &SceneCopyEffect},
  };
  for (const auto& p : kPrograms) RegisterBuiltInEffect(p.library, p.id, p.factory);
}

}  // namespace lumen
