// Fire burning in the member's own quad: a flame pattern torn by scrolling
// noise, red at the edges and yellow at the core.
#pragma once

#include "effects/fx_constructor.h"

namespace lumen {

class QV_FireFX final : public QV_FX_Constructor {
 public:
  QV_FireFX();
  QV_FireFX(const QV_FireFX&) = default;
  SectionTag& HeadTag() override { return tag_; }
  void Persist(FieldVisitor& v) override;
  std::unique_ptr<QV_FX_Constructor> Clone() const override { return std::make_unique<QV_FireFX>(*this); }

  void InitResources(SceneContext& scene, std::shared_ptr<Texture> mask) override;
  // Positions kept; texture coordinates (0, 0)…(1/P, 1) so the pattern repeats 1/P times.
  void BuildQuadMesh(const PictureMetrics& metrics) override;
  void Render(SceneContext& scene, QV_2D_Light& layer) override;

  MediaColor fireColor2{0x00FFFF};
  MediaColor fireColor1{0x0000FF};
  MediaParamT<int32_t> auxMode{0};
  QV_ImageFileLink patternPicture{u"common_res.dll", 93};
  QV_ImageFileLink noisePicture{u"common_res.dll", 8};
  UINTSclaleTo<float> density{100, 0.01f, -1.0f};
  UINTSclaleTo<float> brightness{15, 0.01f, 0.0f};
  UINTSclaleTo<float> patternScale{100, 0.01f, 0.0f};

 protected:
  LinkKey OwnEffect() const override { return {u"common_res.dll", 92}; }

 private:
  std::shared_ptr<Texture> patternTexture_, noiseTexture_;
  SectionTag tag_{u"QV_FireFX", 3};
};

}  // namespace lumen
