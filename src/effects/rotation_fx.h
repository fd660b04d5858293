// A turning area about the centre, stretched into an ellipse and tilted
// (a wheel or a whirlpool seen at an angle).
#pragma once

#include "effects/fx_constructor.h"

namespace lumen {

class QV_RotationFX final : public QV_CentralBased {
 public:
  QV_RotationFX();
  QV_RotationFX(const QV_RotationFX&) = default;
  SectionTag& HeadTag() override { return tag_; }
  void Persist(FieldVisitor& v) override;
  std::unique_ptr<QV_FX_Constructor> Clone() const override { return std::make_unique<QV_RotationFX>(*this); }

  void Update(SceneContext& scene, float objectTime) override;
  void Render(SceneContext& scene, QV_2D_Light& layer) override;

  UINTSclaleTo<float> aspect{0, 0.001f, 0.0f};
  MediaParamT<uint32_t> tilt{0};
  MediaParamT<int32_t> reverse{0};
  float Rotation() const { return rotation_; }
  // (M11, M12, M21, M22) of untilt × turn (stretched by the aspect) × tilt.
  // An aspect of 0 (a new object's) turns without stretching.
  void CoordTransform(float out[4]) const;

 protected:
  LinkKey OwnEffect() const override;

 private:
  float rotation_ = 0;
  SectionTag tag_{u"QV_RotationFX", 1};
};

}  // namespace lumen
