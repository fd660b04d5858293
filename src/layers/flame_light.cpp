/*
 * Draws a picture with an animated fire strip over its lower part and a heat haze over the
 * finished scene. Creating the device objects builds two four-corner strips with placeholder sizes
 * and fetches the textures and the haze effect; a loaded picture then refits both strips to its
 * real size. Update advances the fire and the haze clock and hands the haze its numbers.
 * DrawBackground draws the fire on top of the base picture, and EndFrame draws the haze before the
 * base layer ends the frame. Fire and haze fail separately: either can be absent while the other
 * still draws.
 */
#include "layers/flame_light.h"

#include "document/doc_res_manager.h"
#include "platform/d3dx_math.h"
#include "platform/device.h"
#include "platform/effect.h"

namespace lumen {
namespace {

std::shared_ptr<VertexBuffer> StripBuffer(Device& device) {
  return device.CreateVertexBuffer(4 * sizeof(DX_V::PT), D3DUSAGE_WRITEONLY, DX_V::PT::kFvf, D3DPOOL_MANAGED);
}

void MakeStrip(Device& device, QV_SimpleMesh<DX_V::PT>& quad) {
  quad.vertexBuffer = StripBuffer(device);
  quad.vertexCount = 4;
  quad.primitiveType = D3DPT_TRIANGLESTRIP;
  quad.primitiveCount = 2;
}

// Writes all four corners or none: if the lock fails, the quad keeps its former contents.
void Fill(QV_SimpleMesh<DX_V::PT>& quad, const DX_V::PT (&corners)[4]) {
  if (DX_V::PT* v = quad.LockVertices()) {
    for (int i = 0; i < 4; ++i) v[i] = corners[i];
    quad.UnlockVertices();
  }
}

TextureSet* Entry(SceneContext& scene, const QV_ImageFileLink& link) {
  return scene.store ? &scene.store->GetTextures(link.Key()) : nullptr;
}

std::shared_ptr<Texture> FirstFrame(TextureSet* set) {
  return set && !set->textures.empty() ? set->textures.front() : nullptr;
}

}  // namespace

// The span is 65 % of the picture height and fireOffset moves it as a whole. At height 600, offset
// 0 gives 210 to 600 and offset 10 gives 240 to 630, so the lower edge may pass the bottom of the
// picture.
FireSpan ComputeFireSpan(float pictureHeight, uint32_t fireOffset) {
  const float bottom = (1.0f + 0.005f * static_cast<float>(fireOffset)) * pictureHeight;
  return {bottom - 0.65f * pictureHeight, bottom};
}

QV_FlameLight::QV_FlameLight() {
  fire.patternPicture.Set({u"common_res.dll", 7});
  fire.noisePicture.Set({u"common_res.dll", 8});
}

void QV_FlameLight::Persist(FieldVisitor& v) {
  VisitIntAsULong(v, "fireOn", fireOn);
  VisitIntAsULong(v, "distortionOn", distortionOn);
  VisitParam(v, "fireOffset", fireOffset);
  // Records below version 2 carry just the speed of the fire and two old picture links; later ones
  // hold the whole fire record instead. The two version checks in this method belong together.
  if (tag_.version < 2) VisitParam(v, "fireSpeed", fire.speed);
  VisitParam(v, "bumpPicture", bumpPicture);
  VisitParam(v, "hazeEffect", hazeEffect);
  VisitParam(v, "flowSpeed", flowSpeed);
  VisitParam(v, "strength", strength);
  VisitParam(v, "bumpScale", bumpScale);
  if (tag_.version < 2) {
    VisitParam(v, "oldPicture1", oldPictures_[0]);
    VisitParam(v, "oldPicture2", oldPictures_[1]);
  } else {
    VisitFixedRecord(v, "fire", fire);
  }
  VisitSection(v, "layer", layerTag_, [&] { PersistLayer(v); });
}

// Corners are in picture pixels and in triangle strip order. The haze strip covers the whole
// picture, while the fire strip follows the span.
void QV_FlameLight::FillQuads(float pw, float ph) {
  const FireSpan span = ComputeFireSpan(ph, fireOffset.Value());
  Fill(fireQuad_, {{0, span.top, 0, 0, 0}, {pw, span.top, 0, 1, 0}, {0, span.bottom, 0, 0, 0.95f},
                   {pw, span.bottom, 0, 1, 0.95f}});
  Fill(hazeQuad_, {{0, ph, 0, 0, 1}, {0, 0, 0, 0, 0}, {pw, ph, 0, 1, 1}, {pw, 0, 0, 1, 0}});
}

void QV_FlameLight::CreateDeviceObjects(SceneContext& scene) {
  QV_2D_Light::CreateDeviceObjects(scene);
  if (!scene.device) return;
  // The strips must exist before ReloadPicture, because OnPictureLoaded leaves early while
  // fireQuad_ has no buffer.
  MakeStrip(*scene.device, fireQuad_);
  MakeStrip(*scene.device, hazeQuad_);
  FillQuads(800, 600);  // placeholders until the picture is known
  bumpTexture_ = FirstFrame(Entry(scene, bumpPicture));
  // distortionOn is a stored field, so switching it off for a missing effect also changes what
  // Persist writes and makes NeedsScenePass return false.
  effect_ = scene.store ? scene.store->GetEffect(hazeEffect.Key()) : nullptr;
  // Without its effect the layer runs without haze, for good.
  if (!effect_) distortionOn.SetValue(0);
  ReloadPicture(scene);
  fire.InitResources(scene, nullptr);
  patternTexture_ = FirstFrame(Entry(scene, fire.patternPicture));
  noiseTexture_ = FirstFrame(Entry(scene, fire.noisePicture));
}

void QV_FlameLight::OnPictureLoaded(SceneContext&) {
  const float pw = GetPictureWidth(), ph = GetPictureHeight();
  // With no known size the strips keep their last corners, which also avoids dividing by zero
  // below.
  if (pw <= 0 || ph <= 0 || !fireQuad_.vertexBuffer) return;
  aspect = ph / pw;
  FillQuads(pw, ph);
}

void QV_FlameLight::RestoreDeviceObjects(SceneContext& scene) {
  QV_2D_Light::RestoreDeviceObjects(scene);
  if (!scene.device) return;
  Device& d = *scene.device;
  d.SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  d.SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
  d.SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
  d.SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
  for (uint32_t s = 1; s < 4; ++s) {
    d.SetSamplerState(s, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    d.SetSamplerState(s, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  }
}

void QV_FlameLight::Update(SceneContext& scene, float clock) {
  // The fire is updated before the effect check, so it keeps moving when there is no haze.
  fire.Update(scene, clock);
  QV_2D_Light::Update(scene, clock);
  if (!effect_) return;
  flowSpeed.AdvanceClock(clock);
  const float c = flowSpeed.Clock(), b = bumpScale.ScaledValue();
  effect_->SetFloat("stenght", strength.ScaledValue() * 0.05f);
  // The vertical scale is multiplied by height ÷ width so that the bumps keep their proportions: b
  // = 0.208 on an 800 × 600 picture gives {0.208, 0.156}.
  const float offset[2] = {c, -c}, scale[2] = {b, aspect * b};
  effect_->SetFloatArray("Offset", offset, 2);
  effect_->SetFloatArray("bump_scale", scale, 2);
}

void QV_FlameLight::DrawBackground(SceneContext& scene, bool) {
  QV_2D_Light::DrawBackground(scene, false);
  const std::shared_ptr<Effect>& e = fire.GetEffect();
  if (fireOn.Value() == 0 || !e || !fireQuad_.vertexBuffer) return;
  // The fire's own variables of its quad only: its colours, brightness and
  // density stay as the effect holds them (our defaults: red to yellow).
  const D3DXMATRIX& projection = scene.view.placement.projection;
  // Row-vector order: the picture's transform comes first, then the projection.
  D3DXMATRIX worldViewProj = PictureTransform(scene, fireQuad_.world), viewProj;
  D3DXMatrixMultiply(&worldViewProj, &worldViewProj, &projection);
  D3DXMatrixMultiply(&viewProj, &scene.view.placement.fit, &projection);
  e->SetMatrix("WorldViewProj", worldViewProj);
  e->SetMatrix("ViewProj", viewProj);
  e->SetTexture("Noise", noiseTexture_);
  e->SetTexture("Pattern", patternTexture_);
  const float tau = fire.EffectTime();
  // Three vertical offsets grow at different rates from one clock, so they drift apart: tau = 2
  // gives 2.6, 4.2 and 4.6.
  const float c11[2] = {0, 1.3f * tau}, c12[2] = {0, 2.1f * tau}, c13[2] = {0, 2.3f * tau};
  e->SetFloatArray("c11", c11, 2);
  e->SetFloatArray("c12", c12, 2);
  e->SetFloatArray("c13", c13, 2);
  e->SetTechnique("AsEffect");
  DrawQuadWithEffect(scene, fireQuad_, *e);
}

void QV_FlameLight::EndFrame(SceneContext& scene, bool noClear) {
  if (distortionOn.Value() != 0 && effect_ && scene.device) {
    // The haze reads the scene as drawn so far, so it has to come after the picture and the fire.
    const std::shared_ptr<Texture> finished = FinalSceneTarget(scene, false).Current();
    effect_->SetTexture("SceneTex", finished);
    effect_->SetTexture("Bumpmap", bumpTexture_);
    effect_->SetTechnique("BumpmapDistortLow2");
    DrawQuadWithEffect(scene, hazeQuad_, *effect_);
  }
  if (scene.device) scene.device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  QV_2D_Light::EndFrame(scene, noClear);
  // Blending is switched on again after the base call, restoring what RestoreDeviceObjects set up.
  if (scene.device) scene.device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
}

}  // namespace lumen
