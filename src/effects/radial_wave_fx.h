// Circular ripples spreading from (or running into) the centre.
#pragma once

#include "effects/fx_constructor.h"

namespace lumen {

class QV_RadialWaveFX final : public QV_CentralBased {
 public:
  QV_RadialWaveFX();
  QV_RadialWaveFX(const QV_RadialWaveFX&) = default;
  SectionTag& HeadTag() override { return tag_; }
  void Persist(FieldVisitor& v) override;
  std::unique_ptr<QV_FX_Constructor> Clone() const override { return std::make_unique<QV_RadialWaveFX>(*this); }

  void Render(SceneContext& scene, QV_2D_Light& layer) override;

  UINTSclaleTo<float> amplitude{50, 0.00025f, 0.0f};
  UINTSclaleTo<float> wavelength{50, 0.0001f, 0.001f};
  UINTSclaleTo<float> bgScale{50, 1.0f, 25.0f};
  // Read as a flag: zero makes Render run the effect time backwards, anything else forwards.
  MediaParamT<int32_t> outward{0};

 protected:
  // The same link as the constructor hands to SetDefaults, so the two must be changed together.
  LinkKey OwnEffect() const override { return {u"common_res.dll", 103}; }

 private:
  // Starting at version 2 lets a new object's Persist visit all its parameters.
  SectionTag tag_{u"QV_RadialWaveFX", 2};
};

}  // namespace lumen
