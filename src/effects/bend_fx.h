// A bending sway about the centre (the foot of a tree, a reed, a flame):
// the part above it leans one way and the other, more the higher it is.
#pragma once

#include "effects/fx_constructor.h"

namespace lumen {

class QV_BendFX final : public QV_CentralBased {
 public:
  QV_BendFX();
  QV_BendFX(const QV_BendFX&) = default;
  SectionTag& HeadTag() override { return tag_; }
  void Persist(FieldVisitor& v) override;
  std::unique_ptr<QV_FX_Constructor> Clone() const override { return std::make_unique<QV_BendFX>(*this); }

  void InitResources(SceneContext& scene, std::shared_ptr<Texture> mask) override;
  void Update(SceneContext& scene, float objectTime) override;
  void Render(SceneContext& scene, QV_2D_Light& layer) override;

  UINTSclaleTo<float> bendA{0, 0.002f, 0.0f};
  UINTSclaleTo<float> bendB{0, 0.002f, 0.0f};
  UINTSclaleTo<float> bend{0, 0.02f, 0.0f};
  MediaParamT<int32_t> wobble{0};
  float Angle() const { return angle_; }

 protected:
  LinkKey OwnEffect() const override;

 private:
  float angle_ = 0;
  SectionTag tag_{u"QV_BendFX", 1};
};

}  // namespace lumen
