/*
 * Turns an area about its centre by giving the effect a 2 by 2 matrix and an offset. Update stores
 * the signed angle, CoordTransform combines it with stretch and tilt, and Render uploads the
 * result. Render therefore shows the angle of the last Update.
 */
#include "effects/rotation_fx.h"

#include "effects/builtin/effect_programs.h"
#include "platform/d3dx_math.h"
#include "platform/effect.h"

namespace lumen {

QV_RotationFX::QV_RotationFX() {
  SetDefaults(0, 0.005f);
  // Render uses Opacity() in mode 1 only, so a new object is drawn with alpha 1.
  timeline->appearanceMode.SetValue(2);
}

LinkKey QV_RotationFX::OwnEffect() const { return {kEffectsLibrary, kRotationEffectId}; }

void QV_RotationFX::Persist(FieldVisitor& v) {
  VisitParam(v, "aspect", aspect);
  VisitParam(v, "tilt", tilt);
  VisitIntAsULong(v, "reverse", reverse);
  PersistCenter(v);
}

void QV_RotationFX::Update(SceneContext& scene, float objectTime) {
  QV_FX_Constructor::Update(scene, objectTime);
  rotation_ = reverse.Value() != 0 ? -EffectTime() : EffectTime();
}

void QV_RotationFX::CoordTransform(float out[4]) const {
  // A stretch of 0 would divide by zero (and squash the area to a line):
  // it means no stretch.
  const float k = aspect.ScaledValue() != 0 ? aspect.ScaledValue() : 1.0f;
  D3DXMATRIX r, t, u, m;
  D3DXMatrixRotationZ(&r, rotation_);
  // Multiplying one sine term and dividing the other keeps the determinant at 1: a quarter turn
  // with k = 2 gives the rows (0, 2) and (-0.5, 0).
  r(0, 1) *= k;
  r(1, 0) /= k;
  const float tiltRadians = static_cast<float>(tilt.Value()) * D3DX_PI / 180.0f;
  D3DXMatrixRotationZ(&t, tiltRadians);
  D3DXMatrixRotationZ(&u, -tiltRadians);
  D3DXMatrixMultiply(&m, &u, &r);
  D3DXMatrixMultiply(&m, &m, &t);
  out[0] = m(0, 0);
  out[1] = m(0, 1);
  out[2] = m(1, 0);
  out[3] = m(1, 1);
}

void QV_RotationFX::Render(SceneContext& scene, QV_2D_Light& layer) {
  Effect& e = *GetEffect();
  float m[4];
  CoordTransform(m);
  e.SetFloatArray("coord_transf", m, 4);
  float c[2];
  CenterUv(layer, c);
  const float offset[2] = {-c[0], -c[1]};
  e.SetFloatArray("offset", offset, 2);
  const float alpha = timeline->appearanceMode.Value() == 1 ? Opacity() : 1.0f;
  const float mix[4] = {1, 1, 1, alpha};
  e.SetFloatArray("mix_color", mix, 4);
  DrawOverPicture(scene, layer);
}

}  // namespace lumen
