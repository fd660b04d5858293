// The finished picture (picture and all its objects) seen under water,
// through an embedded wave effect.
#pragma once

#include <memory>

#include "effects/waves_fx.h"
#include "scene/slide_layer.h"

namespace lumen {

class FakeUndervater : public QV_2D_Light {
 public:
  SectionTag& HeadTag() override { return tag_; }
  void Persist(FieldVisitor& v) override;

  void CreateDeviceObjects(SceneContext& scene) override;
  void Update(SceneContext& scene, float clock) override;
  void EndFrame(SceneContext& scene, bool noClear) override;
  bool NeedsScenePass() const override { return true; }

  QV_UnderwaterFX underwater;

 private:
  // The clone that plays: it always draws the whole finished picture.
  std::unique_ptr<QV_FX_Constructor> live_;
  // The speed value a version-1 record stored (twice the effect's speed), to write back.
  uint32_t storedSpeed_ = 0;
  SectionTag tag_{u"FakeUndervater", 2};
};

}  // namespace lumen
