/*
 * Turns the effect clock into a displacement in Update, after the base has advanced the clock;
 * Render only hands the stored pair to the effect.
 */
#include "effects/move_fx.h"

#include <cmath>

#include "effects/effect_noise.h"
#include "platform/effect.h"

namespace lumen {

QV_MoveFX::QV_MoveFX() {
  SetDefaults(50, 0.02f, {u"common_res.dll", 91});
  amount.SetScale(0.0001f, 0.0f);
  amount.SetValue(50);
}

void QV_MoveFX::Persist(FieldVisitor& v) {
  VisitIntAsULong(v, "oscillationMode", oscillationMode);
  if (tag_.version > 1) VisitParam(v, "returnAmount", returnAmount);
  PersistDirection(v);
  // Records before the return distance sway equally far both ways.
  if (tag_.version <= 1 && v.IntoObject()) returnAmount = amount;
}

void QV_MoveFX::Update(SceneContext& scene, float objectTime) {
  QV_FX_Constructor::Update(scene, objectTime);
  const float tau = EffectTime(), a = amount.ScaledValue(), b = returnAmount.ScaledValue();
  const float c = oscillationMode.Value() == 1 ? FractalNoise(50.0f * tau, 75.0f, 0.5f, 1) : std::sin(tau);
  // For c from -1 to 1 this swings between b and -a: with a = 0.005 and b = 0.001, c = 1 gives
  // -(0.003 + 0.002) = -0.005 and c = -1 gives -(-0.003 + 0.002) = 0.001.
  const float e = -(c * (a + b) / 2.0f + (a - b) / 2.0f);
  const float opacity = Opacity();
  displacement_[0] = opacity * Direction().x * e;
  displacement_[1] = opacity * Direction().y * e;
}

void QV_MoveFX::Render(SceneContext& scene, QV_2D_Light& layer) {
  GetEffect()->SetFloatArray("Direction", displacement_, 2);
  DrawOverPicture(scene, layer);
}

}  // namespace lumen
