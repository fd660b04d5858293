// The picture with a fire burning along its lower part and a heat haze that
// shimmers over the whole finished picture.
#pragma once

#include <memory>

#include "effects/fire_fx.h"
#include "geometry/render_geometry.h"
#include "scene/slide_layer.h"

namespace lumen {

// Where the fire burns on a picture of height ph: from top to bottom (the
// lower edge moves down by 0.5 % of the height per fireOffset step).
struct FireSpan {
  float top, bottom;
};
FireSpan ComputeFireSpan(float pictureHeight, uint32_t fireOffset);

class QV_FlameLight : public QV_2D_Light {
 public:
  QV_FlameLight();
  SectionTag& HeadTag() override { return tag_; }
  void Persist(FieldVisitor& v) override;

  void CreateDeviceObjects(SceneContext& scene) override;
  void RestoreDeviceObjects(SceneContext& scene) override;
  void Update(SceneContext& scene, float clock) override;
  void DrawBackground(SceneContext& scene, bool noClear) override;
  void EndFrame(SceneContext& scene, bool noClear) override;
  bool NeedsScenePass() const override { return distortionOn.Value() == 1; }

  MediaParamT<int32_t> fireOn{1};
  MediaParamT<int32_t> distortionOn{1};
  MediaParamT<uint32_t> fireOffset{0};
  QV_FireFX fire;
  // The heat haze.
  QV_ImageFileLink bumpPicture{u"common_res.dll", 62};
  QV_HLSLEffectFile hazeEffect{u"common_res.dll", 63};
  MediaSpeedParam flowSpeed{50, 0.001f, 0.0f};
  UINTSclaleTo<float> strength{25, 0.002f, 0.0f};
  UINTSclaleTo<float> bumpScale{88, -0.009f, 1.0f};
  float aspect = 1.0f;  // picture height ÷ width

  const QV_SimpleMesh<DX_V::PT>& FireQuad() const { return fireQuad_; }
  const std::shared_ptr<Effect>& HazeEffect() const { return effect_; }

 protected:
  void OnPictureLoaded(SceneContext& scene) override;

 private:
  void FillQuads(float pw, float ph);

  QV_SimpleMesh<DX_V::PT> fireQuad_, hazeQuad_;
  std::shared_ptr<Texture> bumpTexture_, noiseTexture_, patternTexture_;
  std::shared_ptr<Effect> effect_;
  // Two picture links older records carry and nothing uses; kept to be written back.
  QV_ImageFileLink oldPictures_[2];
  SectionTag tag_{u"QV_FlameLight", 2};
};

}  // namespace lumen
