// A lake in the lower part of the picture mirroring the landscape above its
// shoreline; the reflection trembles through a turning bump map and is
// tinted, with a soft band along the shore.
#pragma once

#include <array>
#include <memory>

#include "document/guid.h"
#include "geometry/render_geometry.h"
#include "scene/slide_layer.h"

namespace lumen {

struct LakeGeometry {
  float shoreY = 0, bottomY = 0;            // picture pixels
  float shoreV = 0, bottomV = 0;            // reflection v at the shore and at the bottom
  uint8_t shoreAlpha = 0, bottomAlpha = 0;  // tint opacity bytes
  float shoreBand = 0;                      // height of the soft band above the shore, pixels
};
// The lake on a pw × ph picture for lake fraction x, tint opacity s, tint
// fade f and a shore band of `shoreBlur` pixels.
LakeGeometry ComputeLake(float pictureHeight, float x, float s, float f, uint32_t shoreBlur);
// (M00, M01, M10, M11) of the bump matrix at lake clock value c.
std::array<float, 4> LakeBumpMatrix(float clockValue);

class FakeLake2D : public QV_2D_Light {
 public:
  FakeLake2D();
  SectionTag& HeadTag() override { return tag_; }
  void Persist(FieldVisitor& v) override;

  void CreateDeviceObjects(SceneContext& scene) override;
  void Update(SceneContext& scene, float clock) override;
  void DrawBackground(SceneContext& scene, bool noClear) override;

  MediaSpeedParam waveSpeed{50, 0.02f, 0.0f};
  UINTSclaleTo<float> bumpTiling{100, 0.01f, 0.0f};
  UINTSclaleTo<float> lakeHeight{25, -0.005f, 0.5f};
  UINTSclaleTo<float> bumpFade{100, 0.01f, 0.0f};
  UINTSclaleTo<float> tintOpacity{31, 0.008f, 0.0f};
  UINTSclaleTo<float> tintFade{58, 0.01f, 0.0f};
  MediaParamT<uint32_t> bumpAmplitude{25};
  MediaParamT<uint32_t> shoreBlur{7};
  MediaParamT<int32_t> reflectionDetail{1};
  MediaColor tint{0x408000};
  qv_string bumpIdText;
  Guid bumpId;
  qv_string bumpName;
  uint8_t bumpFlag = 1;

  const std::array<float, 4>& BumpMatrix() const { return bumpMatrix_; }
  const std::shared_ptr<Texture>& BumpTexture() const { return bumpTexture_; }

 protected:
  void OnPictureLoaded(SceneContext& scene) override;
  void OnPictureTexelsArrived(SceneContext& scene) override { BuildReflection(scene); }

 private:
  void BuildBump(SceneContext& scene);
  void BuildReflection(SceneContext& scene);

  QV_SimpleMesh<DX_V::PTT> lake_;
  std::shared_ptr<Texture> bumpTexture_, reflection_;
  std::shared_ptr<Effect> effect_;
  std::array<float, 4> bumpMatrix_{0.04f, 0, 0, 0.04f};
  bool useStoredBump_ = true;
  SectionTag tag_{u"FakeLake2D", 2};
};

}  // namespace lumen
