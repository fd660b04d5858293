// A sway: the masked area moves back and forth along a direction, by a sine
// or by noise.
#pragma once

#include "effects/fx_constructor.h"

namespace lumen {

class QV_MoveFX final : public QV_DirectionBased {
 public:
  QV_MoveFX();
  QV_MoveFX(const QV_MoveFX&) = default;
  SectionTag& HeadTag() override { return tag_; }
  void Persist(FieldVisitor& v) override;
  std::unique_ptr<QV_FX_Constructor> Clone() const override { return std::make_unique<QV_MoveFX>(*this); }

  void Update(SceneContext& scene, float objectTime) override;
  void Render(SceneContext& scene, QV_2D_Light& layer) override;

  MediaParamT<int32_t> oscillationMode{0};  // 1 noise, otherwise sine
  UINTSclaleTo<float> returnAmount{0, 0.0001f, 0.0f};
  const float* Displacement() const { return displacement_; }

 protected:
  LinkKey OwnEffect() const override { return {u"common_res.dll", 91}; }

 private:
  float displacement_[2] = {0, 0};
  SectionTag tag_{u"QV_MoveFX", 2};
};

}  // namespace lumen
