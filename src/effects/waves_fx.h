// Waves over the picture: travelling waves in a direction (QV_WavesFX) and
// the ripples of a water surface the whole picture is seen through
// (QV_UnderwaterFX, embedded in the underwater picture layer).
#pragma once

#include "effects/fx_constructor.h"

namespace lumen {

class QV_WavesFX final : public QV_FX_Constructor {
 public:
  QV_WavesFX();
  QV_WavesFX(const QV_WavesFX& other);
  SectionTag& HeadTag() override { return tag_; }
  void Persist(FieldVisitor& v) override;
  std::unique_ptr<QV_FX_Constructor> Clone() const override { return std::make_unique<QV_WavesFX>(*this); }

  void Render(SceneContext& scene, QV_2D_Light& layer) override;

  UINTSclaleTo<float> amplitude{50, 0.00025f, 0.0f};
  UINTSclaleTo<float> wavelength{50, 0.0005f, 0.001f};
  MediaParamT<uint32_t> waveAngle{0};
  MediaParamT<int32_t> parallelMode{0};

  // The direction of travel and the second direction (across it, or along it
  // backwards in parallel mode), from θ = 360 − waveAngle degrees.
  const D3DXVECTOR4& Direction() const { return direction_; }
  const D3DXVECTOR4& DirectionN() const { return directionN_; }

 protected:
  LinkKey OwnEffect() const override { return {u"common_res.dll", 77}; }

 private:
  void Observe();
  void UpdateDirections();
  D3DXVECTOR4 direction_{1, 0, 0, 1}, directionN_{0, 1, 0, 1};
  std::unique_ptr<MediaControl> angleObserver_, modeObserver_;
  SectionTag tag_{u"QV_WavesFX", 1};
};

class QV_UnderwaterFX final : public QV_FX_Constructor {
 public:
  QV_UnderwaterFX();
  QV_UnderwaterFX(const QV_UnderwaterFX&) = default;
  SectionTag& HeadTag() override { return tag_; }
  void Persist(FieldVisitor& v) override;
  std::unique_ptr<QV_FX_Constructor> Clone() const override { return std::make_unique<QV_UnderwaterFX>(*this); }

  void Render(SceneContext& scene, QV_2D_Light& layer) override;

  UINTSclaleTo<float> amplitude{50, 0.000125f, 0.0f};
  UINTSclaleTo<float> wavelength{50, 0.002f, 0.001f};

 protected:
  LinkKey OwnEffect() const override { return {u"common_res.dll", 88}; }

 private:
  SectionTag tag_{u"QV_UnderwaterFX", 1};
};

}  // namespace lumen
