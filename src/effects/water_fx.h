// Water: the picture seen through a rippling surface that catches the light.
#pragma once

#include "effects/fx_constructor.h"

namespace lumen {

class QV_WaterFX final : public QV_FX_Constructor {
 public:
  QV_WaterFX();
  QV_WaterFX(const QV_WaterFX& other);
  SectionTag& HeadTag() override { return tag_; }
  void Persist(FieldVisitor& v) override;
  std::unique_ptr<QV_FX_Constructor> Clone() const override { return std::make_unique<QV_WaterFX>(*this); }

  void InitResources(SceneContext& scene, std::shared_ptr<Texture> mask) override;
  void Update(SceneContext& scene, float objectTime) override;
  void Render(SceneContext& scene, QV_2D_Light& layer) override;

  UINTSclaleTo<float> pFactor{20, 0.0001f, 0.0f};
  UINTSclaleTo<float> bumpAmplitude{20, 0.001f, 0.0f};
  UINTSclaleTo<float> direction2Scale{20, 0.00025f, 0.0f};
  UINTSclaleTo<float> direction1Scale{20, 0.0005f, 0.001f};
  MediaParamT<uint32_t> waveAngle{40};
  UINTSclaleTo<float> shadows{0, 0.01f, 0.0f};
  UINTSclaleTo<float> lightHeight{0, 0.1f, 0.0f};
  MediaColor tint{0xFFFFFF};
  QV_ImageFileLink bumpPicture{u"common_res.dll", 89};

  // (a cos φ, −a sin φ, a sin φ, a cos φ): the bump map turning at φ = 4.5 τ.
  const D3DXVECTOR4& BumpTransform() const { return bumpTransform_; }
  // (cos α, sin α, 0, 1), α = waveAngle (used as is).
  const D3DXVECTOR4& WaveDirection() const { return waveDirection_; }

 protected:
  LinkKey OwnEffect() const override { return {u"common_res.dll", 90}; }

 private:
  void UpdateWaveDirection();
  std::shared_ptr<Texture> bumpTexture_;
  D3DXVECTOR4 bumpTransform_{};
  D3DXVECTOR4 waveDirection_{1, 0, 0, 1};
  std::unique_ptr<MediaControl> angleObserver_;
  SectionTag tag_{u"QV_WaterFX", 1};
};

}  // namespace lumen
