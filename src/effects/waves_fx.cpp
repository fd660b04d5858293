/*
 * Two picture distortions that differ in how they get their direction. The travelling waves cache
 * two direction vectors, which observers refresh whenever the angle or the mode changes, so Render
 * just reads them. The underwater ripples have no direction and derive a frequency per axis from
 * the picture's aspect on each Render.
 */
#include "effects/waves_fx.h"

#include "platform/d3dx_math.h"
#include "platform/effect.h"
#include "scene/fun_light_ctrl.h"

namespace lumen {

// ---- QV_WavesFX ----

QV_WavesFX::QV_WavesFX() {
  SetDefaults(25, 1.0f, {u"common_res.dll", 77});
  Observe();
}

QV_WavesFX::QV_WavesFX(const QV_WavesFX& other)
    : QV_FX_Constructor(other), amplitude(other.amplitude), wavelength(other.wavelength), waveAngle(other.waveAngle),
      parallelMode(other.parallelMode), tag_(other.tag_) {
  Observe();
}

// Both constructors end here, since observers are bound to this object and a copy cannot share
// them. The direct call at the end fills the directions before any change is reported.
void QV_WavesFX::Observe() {
  angleObserver_ = std::make_unique<QV_FunLightCtrl2<QV_WavesFX>>(&waveAngle, this, &QV_WavesFX::UpdateDirections);
  modeObserver_ = std::make_unique<QV_FunLightCtrl2<QV_WavesFX>>(&parallelMode, this, &QV_WavesFX::UpdateDirections);
  UpdateDirections();
}

void QV_WavesFX::UpdateDirections() {
  D3DXMATRIX r;
  D3DXMatrixRotationZ(&r, (360.0f - static_cast<float>(waveAngle.Value())) * D3DX_PI / 180.0f);
  const D3DXVECTOR3 x{1, 0, 0}, y{0, 1, 0}, back{-1, 0, 0};
  D3DXVec3Transform(&direction_, &x, &r);
  // For waveAngle = 90 the turn is 270 degrees: direction_ is (0, -1) and directionN_ is (1, 0),
  // or (0, 1) in parallel mode.
  D3DXVec3Transform(&directionN_, parallelMode.Value() == 0 ? &y : &back, &r);
}

void QV_WavesFX::Persist(FieldVisitor& v) {
  VisitParam(v, "amplitude", amplitude);
  VisitParam(v, "wavelength", wavelength);
  VisitParam(v, "waveAngle", waveAngle);
  VisitIntAsULong(v, "parallelMode", parallelMode);
  PersistFx(v);
}

void QV_WavesFX::Render(SceneContext& scene, QV_2D_Light& layer) {
  Effect& e = *GetEffect();
  // Only the first direction is negated, so in parallel mode the effect receives the same vector
  // twice.
  const float direction[2] = {-direction_.x, -direction_.y};
  const float directionN[2] = {directionN_.x, directionN_.y};
  e.SetFloatArray("direction", direction, 2);
  e.SetFloatArray("direction_n", directionN, 2);
  e.SetFloat("frequency", 1.0f / wavelength.ScaledValue());
  // Opacity scales the wave height here, so a fade flattens the waves.
  e.SetFloat("amplitude", Opacity() * amplitude.ScaledValue());
  e.SetFloat("time", 0.08f * EffectTime());
  DrawOverPicture(scene, layer);
}

// ---- QV_UnderwaterFX ----

QV_UnderwaterFX::QV_UnderwaterFX() { SetDefaults(25, 1.0f, {u"common_res.dll", 88}); }

void QV_UnderwaterFX::Persist(FieldVisitor& v) {
  VisitParam(v, "amplitude", amplitude);
  VisitParam(v, "wavelength", wavelength);
  PersistFx(v);
}

void QV_UnderwaterFX::Render(SceneContext& scene, QV_2D_Light& layer) {
  Effect& e = *GetEffect();
  const float lambda = wavelength.ScaledValue(), r = PictureAspect(layer);
  // With an aspect of 1.5 and lambda = 0.1 the frequencies are 15 and 10.
  const float frequency[2] = {r / lambda, 1.0f / lambda};
  e.SetFloatArray("frequency", frequency, 2);
  e.SetFloat("amplitude", amplitude.ScaledValue());  // the layer fades as a whole, not the ripples
  e.SetFloat("time", 0.08f * EffectTime());
  DrawOverPicture(scene, layer);
}

}  // namespace lumen
