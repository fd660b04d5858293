/*
 * Sways the picture about a centre: Update turns the effect time into an angle kept in angle_, and
 * Render passes it with the bend to the effect before drawing.
 */
#include "effects/bend_fx.h"

#include <cmath>

#include "effects/builtin/effect_programs.h"
#include "effects/effect_noise.h"
#include "platform/effect.h"

namespace lumen {

QV_BendFX::QV_BendFX() { SetDefaults(0, 0.02f); }

LinkKey QV_BendFX::OwnEffect() const { return {kEffectsLibrary, kBendEffectId}; }

void QV_BendFX::Persist(FieldVisitor& v) {
  VisitParam(v, "bendA", bendA);
  VisitParam(v, "bendB", bendB);
  VisitParam(v, "bend", bend);
  VisitIntAsULong(v, "wobble", wobble);
  PersistCenter(v);
}

void QV_BendFX::InitResources(SceneContext& scene, std::shared_ptr<Texture> mask) {
  QV_FX_Constructor::InitResources(scene, std::move(mask));
  quadMesh_.SetGridSize(scene.device, 2, 2);
  BuildQuadMesh(scene.metrics);
}

void QV_BendFX::Update(SceneContext& scene, float objectTime) {
  QV_FX_Constructor::Update(scene, objectTime);
  const float tau = EffectTime(), c = bendA.ScaledValue(), d = bendB.ScaledValue();
  // Swings between c at the sine's peak and -d at its trough: c = 0.2 and d = 0.1 give 0.05 ±
  // 0.15, so 0.2 to -0.1.
  float e = std::sin(tau) * (c + d) / 2.0f + (c - d) / 2.0f;
  // The noise scales the angle by a factor from 0 to 2, so it can reach twice its limit but never
  // changes side.
  if (wobble.Value() == 1) e += e * std::sin(FractalNoise(50.0f * tau, 75.0f, 0.5f, 3));
  angle_ = e;
}

void QV_BendFX::Render(SceneContext& scene, QV_2D_Light& layer) {
  BindCenter(layer);
  Effect& e = *GetEffect();
  e.SetFloat("Angle", Opacity() * angle_);
  e.SetFloat("Bend", bend.ScaledValue());
  DrawByMode(scene, layer);
}

}  // namespace lumen
