#include "particles/effect_particle_objs.h"

#include "platform/device.h"
#include "platform/effect.h"
#include "scene/slide_layer.h"

namespace lumen {

namespace {

std::shared_ptr<Texture> FirstFrame(SceneContext& scene, const QV_ImageFileLink& link) {
  if (!scene.store || (link.Key().path.empty() && link.Key().stamp == 0)) return nullptr;
  const TextureSet& set = scene.store->GetTextures(link.Key());
  return set.textures.empty() ? nullptr : set.textures.front();
}

template <class Description>
std::unique_ptr<Description> LiveClone(const Description& d, SceneContext& scene) {
  std::unique_ptr<QV_ParticleSystemCtrl> clone = d.Clone();
  clone->UsePictureMetrics(&scene.metrics);
  clone->sceneWidth = scene.metrics.pictureWidth;
  clone->sceneHeight = scene.metrics.pictureHeight;
  return std::unique_ptr<Description>(static_cast<Description*>(clone.release()));
}

}  // namespace

std::unique_ptr<QV_ABObj> QV_GlowEffectCtrl::CreateLiveObject(SceneContext& scene) const {
  return std::make_unique<QV_GlowingObj>(LiveClone<QV_GlowEffectCtrl>(*this, scene), scene);
}

std::unique_ptr<QV_ABObj> QV_StatBaseFXCtrl::CreateLiveObject(SceneContext& scene) const {
  return std::make_unique<QV_FXObj>(LiveClone<QV_StatBaseFXCtrl>(*this, scene), scene);
}

QV_GlowingObj::QV_GlowingObj(std::unique_ptr<QV_GlowEffectCtrl> clone, SceneContext& scene)
    : QV_ParticleGeomObj(std::move(clone), scene), glow_(static_cast<QV_GlowEffectCtrl&>(System())) {
  glow_.ChoosePicture();
  spriteTexture_ = FirstFrame(scene, glow_.picture);
  // Without a mask picture of its own the arc glows along a soft band (our
  // stroke picture): widened, it gives an even halo, where the arc picture's
  // own jags would smear into streaks.
  maskTexture_ = FirstFrame(scene, glow_.overlayPicture);
  if (!maskTexture_) {
    QV_ImageFileLink band;
    band.Set({u"common_res.dll", kGlowBandPicture});
    maskTexture_ = FirstFrame(scene, band);
    maskIsBand_ = maskTexture_ != nullptr;
  }
  if (!maskTexture_) maskTexture_ = spriteTexture_;
  if (scene.store && (!glow_.effect.Path().empty() || glow_.effect.Stamp() != 0)) {
    glow_.effectObject = scene.store->GetEffect(glow_.effect.Key());
  }
  RestoreDeviceObjects(scene);
}

void QV_GlowingObj::RestoreDeviceObjects(SceneContext& scene) {
  if (scene.device && glowTarget_.Empty()) glowTarget_.CreateTargets(*scene.device, kGlowTargetSize, kGlowTargetSize);
}

void QV_GlowingObj::Render(SceneContext& scene, QV_2D_Light& layer) {
  Device* d = scene.device;
  if (!d) return;
  Effect* e = glow_.effectObject.get();
  const float opacity = glow_.timeline->CurrentOpacity();
  const float k = glow_.glowStrength.ScaledValue() * opacity;
  if (e && !glowTarget_.Empty() && layer.GetSceneTexture() && k > 0) {
    // The mask: the sprites added up in the glow target (overlapping ends
    // reach the brighter of the two rather than piling up past white).
    // The mask is the arc drawn several times as wide: its thin line and
    // halo spread into a soft band, which the stretch of the small target
    // over the picture softens further.
    drawnTexture_ = maskTexture_;
    drawnBlend_ = 1;
    // The band runs along the middle of its picture: all of it, whichever
    // half of the arc picture the segment shows.
    saved_.resize(particles.size());
    for (size_t i = 0; i < particles.size(); ++i) {
      Particle& p = particles[i];
      saved_[i] = {p.halfHeight, p.vRange[0], p.vRange[1]};
      p.halfHeight *= kMaskWidening;
      if (maskIsBand_) p.vRange[0] = 0, p.vRange[1] = 1;
    }
    const bool widened = FillSprites();
    glowTarget_.BeginRedirect(*d, glowTarget_);
    layer.PushTargetSize(scene, glowTarget_, kCapture);
    d->Clear(D3DCLEAR_TARGET, 0x00000000, 1.0f, 0);
    if (widened) layer.DrawSpriteArray(scene, *this);
    glowTarget_.EndRedirect(*d);
    layer.PopTargetSize(scene);
    for (size_t i = 0; i < particles.size(); ++i) {
      Particle& p = particles[i];
      p.halfHeight = saved_[i][0], p.vRange[0] = saved_[i][1], p.vRange[1] = saved_[i][2];
    }
    FillSprites();

    const uint32_t c = glow_.glowColor.Value();
    const float blendColor[4] = {static_cast<float>(c & 0xFF) / 255.0f, static_cast<float>(c >> 8 & 0xFF) / 255.0f,
                                 static_cast<float>(c >> 16 & 0xFF) / 255.0f, k};
    e->SetTechnique(glow_.blendMode.Value() == 1 ? "Blend_Screen" : "Blend_Normal");
    e->SetFloatArray("BlendColor", blendColor, 4);
    e->SetTexture("Texture1", layer.GetSceneTexture());
    e->SetTexture("Texture2", glowTarget_.Current());
    layer.DrawPictureWithEffect(scene, *e);
  }
  // The arc itself, added over its glow.
  drawnTexture_ = spriteTexture_;
  drawnBlend_ = glow_.blendMode.Value();
  layer.DrawSpriteArray(scene, *this);
}

QV_FXObj::QV_FXObj(std::unique_ptr<QV_StatBaseFXCtrl> clone, SceneContext& scene)
    : QV_ParticleGeomObj(std::move(clone), scene), fx_(static_cast<QV_StatBaseFXCtrl&>(System())) {
  fx_.ReloadEffect(scene);
}

void QV_FXObj::Render(SceneContext& scene, QV_2D_Light& layer) {
  if (!scene.device || !fx_.effectObject) return;
  if (!fx_.PrepareEffect(scene, layer)) return;
  layer.DrawMeshWithEffect(scene, *this, *fx_.effectObject);
}

}  // namespace lumen
