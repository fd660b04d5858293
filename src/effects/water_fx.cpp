/*
 * Draws the picture through a moving bump map with two wave directions, a tint and a light. The
 * wave direction is cached and recomputed by an observer on waveAngle, while the bump rotation is
 * recomputed by each Update. InitResources fetches the bump texture, and Render combines these
 * cached values with the parameters it reads directly.
 */
#include "effects/water_fx.h"

#include <cmath>

#include "platform/d3dx_math.h"
#include "platform/effect.h"
#include "scene/fun_light_ctrl.h"

namespace lumen {

QV_WaterFX::QV_WaterFX() {
  SetDefaults(50, 0.02f, {u"common_res.dll", 90});
  scale.SetValue(30);
  angleObserver_ = std::make_unique<QV_FunLightCtrl2<QV_WaterFX>>(&waveAngle, this, &QV_WaterFX::UpdateWaveDirection);
  UpdateWaveDirection();
}

// Written by hand because the observer is tied to one object's waveAngle and this pointer: a copy
// needs its own. The wave direction is not copied but derived again from the copied angle.
QV_WaterFX::QV_WaterFX(const QV_WaterFX& other)
    : QV_FX_Constructor(other), pFactor(other.pFactor), bumpAmplitude(other.bumpAmplitude),
      direction2Scale(other.direction2Scale), direction1Scale(other.direction1Scale), waveAngle(other.waveAngle),
      shadows(other.shadows), lightHeight(other.lightHeight), tint(other.tint), bumpPicture(other.bumpPicture),
      bumpTexture_(other.bumpTexture_), bumpTransform_(other.bumpTransform_), tag_(other.tag_) {
  angleObserver_ = std::make_unique<QV_FunLightCtrl2<QV_WaterFX>>(&waveAngle, this, &QV_WaterFX::UpdateWaveDirection);
  UpdateWaveDirection();
}

void QV_WaterFX::UpdateWaveDirection() {
  D3DXMATRIX r;
  // An angle of 90 degrees turns the x axis into (0, 1, 0, 1).
  D3DXMatrixRotationZ(&r, static_cast<float>(waveAngle.Value()) * D3DX_PI / 180.0f);
  const D3DXVECTOR3 x{1, 0, 0};
  D3DXVec3Transform(&waveDirection_, &x, &r);
}

void QV_WaterFX::Persist(FieldVisitor& v) {
  VisitParam(v, "pFactor", pFactor);
  VisitParam(v, "bumpAmplitude", bumpAmplitude);
  VisitParam(v, "direction2Scale", direction2Scale);
  VisitParam(v, "direction1Scale", direction1Scale);
  VisitParam(v, "waveAngle", waveAngle);
  VisitParam(v, "shadows", shadows);
  VisitParam(v, "lightHeight", lightHeight);
  VisitParam(v, "tint", tint);
  VisitParam(v, "bumpPicture", bumpPicture);
  PersistFx(v);
}

void QV_WaterFX::InitResources(SceneContext& scene, std::shared_ptr<Texture> mask) {
  bumpTexture_ = CurrentFrame(PictureEntry(scene, bumpPicture));
  QV_FX_Constructor::InitResources(scene, std::move(mask));
}

void QV_WaterFX::Update(SceneContext& scene, float objectTime) {
  QV_FX_Constructor::Update(scene, objectTime);
  const float a = bumpAmplitude.ScaledValue(), phi = EffectTime() * 0.5f * 9.0f;
  // A rotation by phi scaled by a, stored row by row; an amplitude of 0 makes all four terms zero.
  bumpTransform_ = {a * std::cos(phi), -a * std::sin(phi), a * std::sin(phi), a * std::cos(phi)};
}

void QV_WaterFX::Render(SceneContext& scene, QV_2D_Light& layer) {
  Effect& e = *GetEffect();
  const float c = pFactor.ScaledValue();
  // For c = 0.02, t is 99 and s about 9.95, so the middle term of p2 is (9.95 + 99) / 98, about
  // 1.11.
  const float t = 2.0f / c - 1.0f, s = std::sqrt(t);
  const float dx = waveDirection_.x, dy = waveDirection_.y;
  const float a = direction1Scale.ScaledValue(), b = direction2Scale.ScaledValue(), d = lightHeight.ScaledValue();
  e.SetTexture("BumpMap", bumpTexture_);
  e.SetFloatArray("BampTrans", &bumpTransform_.x, 4);
  const float p1[3] = {c - 1.0f, -1.0f, c - 1.0f};
  const float p2[3] = {1.0f, (s + t) / (t - 1.0f), 1.0f};
  e.SetFloatArray("P1", p1, 3);
  e.SetFloatArray("P2", p2, 3);
  e.SetFloat("Time", 2.0f * EffectTime());
  // The two scales work in opposite senses: a divides and b multiplies. With dx = 1 and both at
  // 0.5, the x terms are -1 and -0.25.
  const float direction1[2] = {-dx * 0.5f / a, -dy * 0.5f / a};
  const float direction2[2] = {-dx * 0.5f * b, -dy * 0.5f * b};
  e.SetFloatArray("Direction1", direction1, 2);
  e.SetFloatArray("Direction2", direction2, 2);
  e.SetFloat("Shadows", shadows.ScaledValue());
  // The fixed x and y keep the length at or above the square root of 5, so normalising never meets
  // a zero vector, even with d = 0.
  D3DXVECTOR3 vhalf{1.0f, 2.0f, d};
  D3DXVec3Normalize(&vhalf, &vhalf);
  e.SetFloatArray("Vhalf", &vhalf.x, 3);
  const RgbFloats colour = ColorAsRgb(tint.Value());
  e.SetFloatArray("Color", &colour.r, 3);
  DrawOverPicture(scene, layer);
}

}  // namespace lumen
