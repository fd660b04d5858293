#include "effects/light_fx.h"

#include <cmath>
#include <iterator>
#include <string>

#include "effects/effect_noise.h"
#include "platform/effect.h"
#include "scene/slide_layer.h"

namespace lumen {

float LightPulseFactor(LightPulse pulse, float effectTime) {
  // Maps the sine to 0…1, starting at 0.5 for time 0; one cycle takes 2π / 0.2, about 31.4 units
  // of effect time. Blink is on while the sine is positive.
  const float u = (std::sin(0.2f * effectTime) + 1.0f) / 2.0f;
  switch (pulse) {
    case LightPulse::kPulse: return u;
    case LightPulse::kBlink: return u > 0.5f ? 1.0f : 0.0f;
    case LightPulse::kFlicker: return (FractalNoise(10.0f * effectTime, 75.0f, 0.5f, 2) + 1.0f) / 2.0f;
    case LightPulse::kSteady: break;
  }
  return 1.0f;
}

// ---- QV_LightFX_II ----

QV_LightFX_II::QV_LightFX_II() { SetDefaults(0, 1.0f, {u"common_res.dll", 76}); }

void QV_LightFX_II::Persist(FieldVisitor& v) {
  VisitParam(v, "intensity", intensity);
  VisitIntAsULong(v, "pulseMode", pulseMode);
  VisitIntAsULong(v, "blendMode", blendMode);
  VisitParam(v, "color", color);
  PersistFx(v);
}

void QV_LightFX_II::InitResources(SceneContext& scene, std::shared_ptr<Texture> mask) {
  QV_FX_Constructor::InitResources(scene, std::move(mask));
  quadMesh_.SetGridSize(scene.device, 2, 2);
  BuildQuadMesh(scene.metrics);
}

namespace {

// The techniques of each blend mode: through a copy of the picture so far,
// and laid straight over it where blending can give the same result.
struct BlendModeTechniques {
  const char* copied;
  const char* over;
};
constexpr BlendModeTechniques kBlendModes[] = {
    {"Blend_Normal", "Blend_Normal_Over"},
    {"Blend_Screen", "Blend_Screen_Over"},
    // The colour-dodge technique by the name the blend effect declares it under.
    {"Blend_ColorDodge", nullptr},
    {"Blend_Sum", "Blend_Sum_Over"},
};

}  // namespace

const char* QV_LightFX_II::BlendTechnique(int32_t blendMode) {
  const auto mode = static_cast<uint32_t>(blendMode);
  return mode < std::size(kBlendModes) ? kBlendModes[mode].copied : nullptr;
}

const char* QV_LightFX_II::OverTechnique() const {
  const Effect* e = GetEffect().get();
  const uint32_t mode = static_cast<uint32_t>(blendMode.Value());
  if (!e || intensity.ScaledValue() > 1.0f || mode >= std::size(kBlendModes) || !kBlendModes[mode].over)
    return nullptr;
  // Which techniques the effect has is looked up once for each effect it is
  // given (an effect of the document's own has none of ours).
  if (oversLookedUpFor_.lock().get() != e) {
    oversLookedUpFor_ = GetEffect();
    oversOffered_ = 0;
    for (uint32_t i = 0; i < e->TechniqueCount(); ++i) {
      const std::string name = e->TechniqueName(i);
      for (uint32_t m = 0; m < std::size(kBlendModes); ++m)
        if (kBlendModes[m].over && name == kBlendModes[m].over) oversOffered_ |= 1u << m;
    }
  }
  return oversOffered_ & (1u << mode) ? kBlendModes[mode].over : nullptr;
}

bool QV_LightFX_II::NeedsSceneCopy() const { return wholeLayer.Value() != 0 && !OverTechnique(); }

void QV_LightFX_II::Render(SceneContext& scene, QV_2D_Light& layer) {
  Effect& e = *GetEffect();
  const int32_t mode = pulseMode.Value();
  const LightPulse pulse = mode >= 1 && mode <= 3 ? static_cast<LightPulse>(mode) : LightPulse::kSteady;
  const float k = Opacity() * LightPulseFactor(pulse, EffectTime());
  const RgbFloats rgb = ColorAsRgb(color.Value());
  const float blend[4] = {rgb.r, rgb.g, rgb.b, intensity.ScaledValue() * k};
  e.SetFloatArray("BlendColor", blend, 4);
  e.SetTexture("Texture2", Mask());
  const char* over = wholeLayer.Value() != 0 ? OverTechnique() : nullptr;
  if (over) {
    // Over what is drawn, which is what a copy would hold.
    e.SetTechnique(over);
  } else {
    e.SetTexture("Texture1", layer.GetSceneTexture());
    // Any other mode keeps the technique the shared effect has.
    if (const char* technique = BlendTechnique(blendMode.Value())) e.SetTechnique(technique);
  }
  layer.DrawPictureWithEffect(scene, e);
}

// ---- QV_LightFX ----

QV_LightFX::QV_LightFX() { SetDefaults(40, 1.0f, {u"common_res.dll", 76}); }

void QV_LightFX::Persist(FieldVisitor& v) {
  VisitParam(v, "intensity", intensity);
  VisitIntAsULong(v, "pulseMode", pulseMode);
  PersistFx(v);
}

void QV_LightFX::Render(SceneContext& scene, QV_2D_Light& layer) {
  const int32_t m = pulseMode.Value();
  // There is no steady mode here, and the numbers are one lower than in QV_LightFX_II; a negative
  // value pulses like 0.
  const LightPulse pulse = m >= 2 ? LightPulse::kFlicker : m == 1 ? LightPulse::kBlink : LightPulse::kPulse;
  // Set before DrawOverPicture, since that call already draws.
  GetEffect()->SetFloat("multiplier", Opacity() * intensity.ScaledValue() * LightPulseFactor(pulse, EffectTime()));
  DrawOverPicture(scene, layer);
}

}  // namespace lumen
