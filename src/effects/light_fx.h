// Light on the picture: a coloured light blended over the masked area
// (QV_LightFX_II) and a brightening of it (QV_LightFX), both steady,
// pulsing, blinking or flickering.
#pragma once

#include "effects/fx_constructor.h"

namespace lumen {

// The light's strength factor q now: 1 steady, a slow pulse between 0 and 1,
// an on/off blink of the same period, or a noise flicker.
enum class LightPulse { kSteady, kPulse, kBlink, kFlicker };
float LightPulseFactor(LightPulse pulse, float effectTime);

class QV_LightFX_II final : public QV_FX_Constructor {
 public:
  QV_LightFX_II();
  QV_LightFX_II(const QV_LightFX_II&) = default;
  SectionTag& HeadTag() override { return tag_; }
  void Persist(FieldVisitor& v) override;
  std::unique_ptr<QV_FX_Constructor> Clone() const override { return std::make_unique<QV_LightFX_II>(*this); }

  void InitResources(SceneContext& scene, std::shared_ptr<Texture> mask) override;
  void Render(SceneContext& scene, QV_2D_Light& layer) override;
  // A whole-layer light blended straight over the picture needs no copy of it.
  bool NeedsSceneCopy() const override;

  UINTSclaleTo<float> intensity{0, 0.01f, 0.0f};
  MediaParamT<int32_t> pulseMode{0};  // 0 steady, 1 pulse, 2 blink, 3 flicker
  MediaParamT<int32_t> blendMode{0};  // 0 normal, 1 screen, 2 colour dodge, 3 sum
  MediaColor color{0};

  // The technique of a blend mode; null for a mode that has none.
  static const char* BlendTechnique(int32_t blendMode);
  // The technique that lays the light of a blend mode straight over what is
  // drawn, when the effect has one and blending can give the mode's result
  // (not colour dodge, not a strength above 1); null otherwise.
  const char* OverTechnique() const;

 protected:
  LinkKey OwnEffect() const override { return {u"common_res.dll", 76}; }

 private:
  // The over-techniques (a bit for each blend mode) that the effect last
  // looked up has.
  mutable std::weak_ptr<Effect> oversLookedUpFor_;
  mutable uint32_t oversOffered_ = 0;
  SectionTag tag_{u"QV_LightFX_II", 1};
};

class QV_LightFX final : public QV_FX_Constructor {
 public:
  QV_LightFX();
  QV_LightFX(const QV_LightFX&) = default;
  SectionTag& HeadTag() override { return tag_; }
  void Persist(FieldVisitor& v) override;
  std::unique_ptr<QV_FX_Constructor> Clone() const override { return std::make_unique<QV_LightFX>(*this); }

  void Render(SceneContext& scene, QV_2D_Light& layer) override;

  UINTSclaleTo<float> intensity{40, 0.01f, 0.0f};
  MediaParamT<int32_t> pulseMode{0};  // 0 pulse, 1 blink, 2 or more flicker

 protected:
  LinkKey OwnEffect() const override { return {u"common_res.dll", 76}; }

 private:
  SectionTag tag_{u"QV_LightFX", 1};
};

}  // namespace lumen
