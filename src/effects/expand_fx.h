// A breathing zoom: the masked area swells and shrinks about the centre.
#pragma once

#include "effects/fx_constructor.h"

namespace lumen {

class QV_ExpandFX final : public QV_CentralBased {
 public:
  QV_ExpandFX();
  QV_ExpandFX(const QV_ExpandFX&) = default;
  SectionTag& HeadTag() override { return tag_; }
  void Persist(FieldVisitor& v) override;
  std::unique_ptr<QV_FX_Constructor> Clone() const override { return std::make_unique<QV_ExpandFX>(*this); }

  void Update(SceneContext& scene, float objectTime) override;
  void Render(SceneContext& scene, QV_2D_Light& layer) override;

  UINTSclaleTo<float> expandAmount{50, 0.005f, 0.0f};
  UINTSclaleTo<float> contractAmount{0, 0.005f, 0.0f};
  MediaParamT<int32_t> sineMode{0};  // 0: triangle wave
  // Positive swells, negative shrinks.
  float CurrentAmount() const { return currentAmount_; }

 protected:
  LinkKey OwnEffect() const override { return {u"common_res.dll", 102}; }

 private:
  float currentAmount_ = 0;
  SectionTag tag_{u"QV_ExpandFX", 1};
};

}  // namespace lumen
