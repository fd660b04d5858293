// The finished picture seen through a glass ball: a circular lens over a
// background (a colour gradient or a second picture), with highlights, a
// shadow and the scene inside turning or wobbling.
#pragma once

#include <memory>

#include "geometry/render_geometry.h"
#include "platform/image.h"
#include "scene/slide_layer.h"

namespace lumen {

// The lens's refraction map (256 × 256 V16U16: the hemisphere's slopes), its
// edge mask (1024 × 1024 A8: opaque outside radius 508) and the gradient
// (256 × 256 A8R8G8B8, row i from colour 1 to colour 2, both 0x00BBGGRR).
Image MakeRefractionMap();
Image MakeEdgeMask();
Image MakeGradient(uint32_t colour1, uint32_t colour2);
// The wobble: a triangle wave between −1 and 1 with a period of 2 clock units.
float BallPulse(float clockValue);

class QV_GlassBallLight : public QV_2D_Light {
 public:
  SectionTag& HeadTag() override { return tag_; }
  void Persist(FieldVisitor& v) override;

  void CreateDeviceObjects(SceneContext& scene) override;
  void Update(SceneContext& scene, float clock) override;
  void DrawBackground(SceneContext& scene, bool noClear) override;
  void EndFrame(SceneContext& scene, bool noClear) override;
  bool NeedsScenePass() const override { return disabled.Value() == 0; }

  QV_ImageFileLink highlightPicture1{u"common_res.dll", 58};
  QV_ImageFileLink highlightPicture2{u"common_res.dll", 59};
  QV_ImageFileLink shadowPicture{u"common_res.dll", 60};
  QV_ImageFileLink backgroundPicture{u"common_res.dll", 5};
  UINTSclaleTo<float> rotationSpeed{0, 0.02f, 1.0f};
  MediaParamTB<tagPOINT> ballPosition;
  MediaParamT<uint32_t> ballSize{100};
  MediaParamT<uint32_t> lensAmount{0};
  MediaParamT<int32_t> disabled{0};  // not stored
  MediaParamT<int32_t> highlight1On{1};
  MediaParamT<int32_t> highlight2On{1};
  MediaParamT<int32_t> shadowOn{0};
  MediaParamT<int32_t> backgroundSource{0};
  MediaParamT<int32_t> animationMode{3};
  MediaColor gradientColor1{0};
  MediaColor gradientColor2{0};

  float Pulse() const { return pulse_; }
  float AnimationClock() const { return clockValue_; }
  const std::shared_ptr<Texture>& RefractionMap() const { return refraction_; }

 private:
  std::shared_ptr<Texture> refraction_, edgeMask_, gradient_, background_, highlight1_, highlight2_, shadow_;
  std::shared_ptr<Effect> effect_;
  QV_SimpleMesh<DX_V::PT> screenQuad_;
  // The animation clock (each layer its own) and the scroll of the turning modes.
  float clockValue_ = 0, lastClock_ = 0, scroll_ = 0, pulse_ = 0;
  bool clockStarted_ = false;
  SectionTag tag_{u"QV_GlassBallLight", 1};
};

}  // namespace lumen
