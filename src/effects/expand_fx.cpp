/*
 * Update turns effect time into a signed, oscillating amount, and Render hands it to the shader as
 * separate swell and shrink amplitudes. Render uses the stored amount, so Update has to run first
 * for a frame to show its own time.
 */
#include "effects/expand_fx.h"

#include <cmath>

#include "platform/d3dx_math.h"
#include "platform/effect.h"

namespace lumen {

QV_ExpandFX::QV_ExpandFX() { SetDefaults(50, 0.02f, {u"common_res.dll", 102}); }

void QV_ExpandFX::Persist(FieldVisitor& v) {
  VisitParam(v, "expandAmount", expandAmount);
  VisitParam(v, "contractAmount", contractAmount);
  VisitIntAsULong(v, "sineMode", sineMode);
  PersistCenter(v);
}

void QV_ExpandFX::Update(SceneContext& scene, float objectTime) {
  QV_FX_Constructor::Update(scene, objectTime);
  const float tau = EffectTime(), a = expandAmount.ScaledValue(), b = contractAmount.ScaledValue();
  float d;
  if (sineMode.Value() != 0) {
    d = std::sin(tau);
  } else {
    const float cycles = tau / (2.0f * D3DX_PI);
    // Folding the phase at one half makes the triangle: phases 0, 0.25 and 0.5 give d = -1, 0 and
    // 1.
    float p = cycles - std::floor(cycles);
    if (p > 0.5f) p = 1.0f - p;
    d = (p - 0.25f) * 4.0f;
  }
  // Maps d = 1 to a and d = -1 to -b, both scaled by opacity. With a = 0.3 and b = 0.1 the swing
  // is centred on 0.1.
  currentAmount_ = Opacity() * (d * (a + b) / 2.0f + (a - b) / 2.0f);
}

void QV_ExpandFX::Render(SceneContext& scene, QV_2D_Light& layer) {
  Effect& e = *GetEffect();
  const float amplitude[2] = {currentAmount_ > 0 ? currentAmount_ : 0.0f,
                              currentAmount_ > 0 ? 0.0f : std::fabs(currentAmount_)};
  e.SetFloatArray("amplitude", amplitude, 2);
  float c[2];
  CenterUv(layer, c);
  e.SetFloatArray("center", c, 2);
  DrawOverPicture(scene, layer);
}

}  // namespace lumen
