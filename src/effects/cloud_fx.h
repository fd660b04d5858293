// Clouds drifting over the member's quad (a sky), drawn from a grey cloud
// picture on a plane seen in perspective.
#pragma once

#include "effects/fx_constructor.h"

namespace lumen {

// How the sky plane is seen: its depth and height scales, a shift along it,
// a vertical mirror and two values the player keeps without using.
class QV_CloudPerspective {
 public:
  UINTSclaleTo<float> depthScale{0, 0.02f, 1.0f};
  UINTSclaleTo<float> heightScale{0, 0.25f, 0.0f};
  UINTSclaleTo<float> shiftZ{0, 0.01f, 0.0f};
  MediaParamT<int32_t> flipV{0};
  UINTSclaleTo<float> auxA{0, 0.1f, 1.0f};
  UINTSclaleTo<float> auxB{0, 0.01f, 0.0f};

  void Persist(FieldVisitor& v);
};

class QV_CloudFX final : public QV_DirectionBased {
 public:
  QV_CloudFX();
  QV_CloudFX(const QV_CloudFX&) = default;
  SectionTag& HeadTag() override { return tag_; }
  void Persist(FieldVisitor& v) override;
  std::unique_ptr<QV_FX_Constructor> Clone() const override { return std::make_unique<QV_CloudFX>(*this); }

  void InitResources(SceneContext& scene, std::shared_ptr<Texture> mask) override;
  // The quad keeps its positions; its texture coordinates run 0..1 across
  // it, and the mask is placed on it by maskTexShift.
  void BuildQuadMesh(const PictureMetrics& metrics) override;
  void Render(SceneContext& scene, QV_2D_Light& layer) override;

  MediaColor colorK1{0};
  MediaColor colorK2{0};
  QV_ImageFileLink cloudPicture;
  QV_ImageFileLink auxPicture;
  UINTSclaleTo<float> threshold{0, 0.02f, 1.0f};
  UINTSclaleTo<float> density{0, 0.02f, 0.0f};
  QV_CloudPerspective perspective;

  const float* MaskTexShift() const { return maskTexShift_; }

 protected:
  LinkKey OwnEffect() const override;

 private:
  std::shared_ptr<Texture> cloudTexture_;  // the frame the entry had when the resources were taken
  float maskTexShift_[4] = {0, 0, 0, 0};
  SectionTag tag_{u"QV_CloudFX", 1};
};

}  // namespace lumen
