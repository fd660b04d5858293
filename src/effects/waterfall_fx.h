// Flowing water in the member's quad: the picture refracted by a noise
// picture scrolled along the flow, and layers of the picture's bright parts
// sliding along it, each fading in and out over its phase.
#pragma once

#include <vector>

#include "effects/fx_constructor.h"

namespace lumen {

class QV_WaterfallFX final : public QV_DirectionBased {
 public:
  QV_WaterfallFX();
  QV_WaterfallFX(const QV_WaterfallFX&) = default;
  SectionTag& HeadTag() override { return tag_; }
  void Persist(FieldVisitor& v) override;
  std::unique_ptr<QV_FX_Constructor> Clone() const override { return std::make_unique<QV_WaterfallFX>(*this); }

  void InitResources(SceneContext& scene, std::shared_ptr<Texture> mask) override;
  void Update(SceneContext& scene, float objectTime) override;
  void Render(SceneContext& scene, QV_2D_Light& layer) override;

  UINTSclaleTo<float> waveOpacity{0, -0.01f, 1.0f};
  MediaParamT<uint32_t> waveCount{0};
  UINTSclaleTo<float> noiseAmplitude{0, 0.0001f, 0.0f};
  UINTSclaleTo<float> auxScale{0, 1.0f, 0.0f};
  UINTSclaleTo<float> threshold{0, -0.001f, 1.0f};
  QV_ImageFileLink noisePicture;
  MediaColor baseColor{0};
  MediaParamT<int32_t> suppressed{0};

  struct Wave {
    float shiftX = 0, shiftY = 0, transluency = 0;
  };
  const std::vector<Wave>& Waves() const { return waves_; }
  const float* NoiseShift() const { return noiseShift_; }

 protected:
  LinkKey OwnEffect() const override { return {u"common_res.dll", 105}; }

 private:
  std::vector<Wave> waves_;
  std::shared_ptr<Texture> noiseTexture_;
  float noiseShift_[2] = {0, 0};
  SectionTag tag_{u"QV_WaterfallFX", 1};
};

}  // namespace lumen
