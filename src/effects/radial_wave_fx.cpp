/*
 * Feeds a ripple effect with values worked out afresh on each Render from the parameters, the
 * centre and the effect time.
 */
#include "effects/radial_wave_fx.h"

#include "platform/effect.h"
#include "scene/slide_layer.h"

namespace lumen {

QV_RadialWaveFX::QV_RadialWaveFX() { SetDefaults(50, 1.0f, {u"common_res.dll", 103}); }

void QV_RadialWaveFX::Persist(FieldVisitor& v) {
  // A tag of version 1 or lower visits the centre alone and leaves these four parameters at the
  // values they had.
  if (tag_.version > 1) {
    VisitParam(v, "amplitude", amplitude);
    VisitParam(v, "wavelength", wavelength);
    VisitParam(v, "bgScale", bgScale);
    VisitIntAsULong(v, "outward", outward);
  }
  PersistCenter(v);
}

void QV_RadialWaveFX::Render(SceneContext& scene, QV_2D_Light& layer) {
  Effect& e = *GetEffect();
  const float w = layer.GetPictureWidth(), h = layer.GetPictureHeight(), b = bgScale.ScaledValue();
  // With b = 75, an 800 by 600 picture gives 75 * 600 / (75 * 800) = 0.75; a zero width or scale
  // gives 1 instead of a division by zero.
  const float factor[2] = {1.0f, w != 0 && b != 0 ? 75.0f * h / (b * w) : 1.0f};
  e.SetFloatArray("bg_scale_factor", factor, 2);
  float c[2];
  CenterUv(layer, c);
  e.SetFloatArray("center", c, 2);
  e.SetFloat("frequency", 1.0f / wavelength.ScaledValue());
  e.SetFloat("amplitude", Opacity() * amplitude.ScaledValue());
  e.SetFloat("time", (outward.Value() != 0 ? 0.08f : -0.08f) * EffectTime());
  DrawOverPicture(scene, layer);
}

}  // namespace lumen
