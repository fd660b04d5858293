// The live objects of particle systems drawn through an effect:
//
//   QV_ParticleGeomObj → QV_GlowingObj (the arc: its sprites into a glow
//                        mask, the mask laid over the scene, the sprites on top)
//                      → QV_FXObj (one quad drawn with the effect whose
//                        parameters the description sets every frame)
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "document/render_target_pair.h"
#include "particles/glow_systems.h"
#include "particles/sprite_array_obj.h"

namespace lumen {

class QV_GlowingObj final : public QV_ParticleGeomObj, public SpriteArrayDrawable {
 public:
  // The glow target is 512 × 512: the mask, stretched over the picture, is
  // softened by the stretch.
  static constexpr uint32_t kGlowTargetSize = 512;
  // How many times as wide as the arc its glow mask is drawn.
  static constexpr float kMaskWidening = 3.0f;
  // The mask picture of an arc that names none: a soft band ("common_res.dll").
  static constexpr int64_t kGlowBandPicture = 311;

  QV_GlowingObj(std::unique_ptr<QV_GlowEffectCtrl> clone, SceneContext& scene);

  void Render(SceneContext& scene, QV_2D_Light& layer) override;
  // The glow is laid over the scene drawn before it.
  int NeedsSceneCopy() const override { return 1; }
  // The glow target goes with the device and comes back after the reset.
  void ReleaseDeviceObjects() override { glowTarget_.Release(); }
  void RestoreDeviceObjects(SceneContext& scene) override;

  // SpriteArrayDrawable
  const QV_SpriteArrayT<DX_V::PCT>& SpriteGeometry() const override { return *this; }
  std::shared_ptr<Texture> CurrentFrameTexture() const override { return drawnTexture_; }
  std::shared_ptr<Texture> OverlayTexture() const override { return nullptr; }
  int32_t BlendMode() const override { return drawnBlend_; }
  uint32_t VisibleCount() const override { return glow_.VisibleCount(); }

  const RenderTargetPair& GlowTarget() const { return glowTarget_; }

 protected:
  void PrepareFrame(SceneContext&) override { glow_.PrepareGlow(); }

 private:
  QV_GlowEffectCtrl& glow_;
  std::shared_ptr<Texture> maskTexture_, spriteTexture_, drawnTexture_;
  int32_t drawnBlend_ = 1;
  RenderTargetPair glowTarget_;
  bool maskIsBand_ = false;
  std::vector<std::array<float, 3>> saved_;  // half-height and v-range of each sprite while the mask is drawn
};

class QV_FXObj final : public QV_ParticleGeomObj {
 public:
  QV_FXObj(std::unique_ptr<QV_StatBaseFXCtrl> clone, SceneContext& scene);

  void Render(SceneContext& scene, QV_2D_Light& layer) override;
  void ReleaseDeviceObjects() override { fx_.ReleaseDeviceObjects(); }
  void RestoreDeviceObjects(SceneContext& scene) override { fx_.RestoreDeviceObjects(scene); }

 private:
  QV_StatBaseFXCtrl& fx_;
};

}  // namespace lumen
