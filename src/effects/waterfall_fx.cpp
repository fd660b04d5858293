/*
 * Draws flowing water as a stack of passes over one quad: the scene so far, an optional noise
 * pass, then one pass per wave layer. InitResources fixes the number of layers and builds the
 * quad, so it has to run before Update has any layers to move. Update turns the effect time into a
 * shift and a strength for each layer and a scroll for the noise, and Render only uploads these.
 */
#include "effects/waterfall_fx.h"

#include <algorithm>
#include <cmath>

#include "platform/effect.h"
#include "scene/slide_layer.h"

namespace lumen {

QV_WaterfallFX::QV_WaterfallFX() {
  SetDefaults(0, 0.02f);
  amount.SetScale(0.004f, 0.0f);
}

void QV_WaterfallFX::Persist(FieldVisitor& v) {
  VisitParam(v, "waveOpacity", waveOpacity);
  VisitParam(v, "waveCount", waveCount);
  VisitParam(v, "noiseAmplitude", noiseAmplitude);
  VisitParam(v, "auxScale", auxScale);
  VisitParam(v, "threshold", threshold);
  VisitParam(v, "noisePicture", noisePicture);
  VisitParam(v, "baseColor", baseColor);
  VisitIntAsULong(v, "suppressed", suppressed);
  PersistDirection(v);
}

void QV_WaterfallFX::InitResources(SceneContext& scene, std::shared_ptr<Texture> mask) {
  // The layers are counted once; a later change of waveCount keeps them.
  // An absurd count (the field is a plain number) is held to what a
  // picture can show.
  waves_.assign(std::min<uint32_t>(waveCount.Value(), 64), Wave{});
  noiseTexture_ = CurrentFrame(PictureEntry(scene, noisePicture));
  QV_FX_Constructor::InitResources(scene, std::move(mask));
  quadMesh_.SetGridSize(scene.device, 2, 2);
  BuildQuadMesh(scene.metrics);
}

void QV_WaterfallFX::Update(SceneContext& scene, float objectTime) {
  QV_FX_Constructor::Update(scene, objectTime);
  const float tau = EffectTime(), a = amount.ScaledValue(), p = waveOpacity.ScaledValue();
  const float dx = Direction().x, dy = Direction().y;
  const float n = static_cast<float>(waves_.size());
  float sum = tau;
  for (Wave& wave : waves_) {
    // Layers are spaced evenly over one cycle: with tau = 0.25 and four layers the phases are
    // 0.25, 0.5, 0.75 and 0.
    const float phase = sum - std::trunc(sum);
    wave.shiftX = -a * phase * dx;
    wave.shiftY = -a * phase * dy;
    // A triangle over the phase: 0 at the ends and p at 0.5. The shift jumps back to zero when the
    // phase wraps, and the layer has faded out at that point, so the jump does not show.
    wave.transluency = p * (1.0f - std::fabs(2.0f * phase - 1.0f));
    // With no layers n is 0, but this division sits inside the loop and is then not reached.
    sum += 1.0f / n;
  }
  const float s = scale.ScaledValue();
  // Divided by the same s as bump_scale in Render, so scroll and noise size change together.
  noiseShift_[0] = -tau * 0.1f * dx / s;
  noiseShift_[1] = -tau * 0.1f * dy / s;
}

void QV_WaterfallFX::Render(SceneContext& scene, QV_2D_Light& layer) {
  Effect& e = *GetEffect();
  e.SetTexture("Mask", Mask());
  e.SetTexture("Background", layer.GetSceneTexture());
  // The picture drawn so far goes back first even when nothing else is drawn.
  DrawSceneUnder(scene, layer);
  if (suppressed.Value() != 0) return;
  // A zero amplitude skips the noise pass but not the wave layers below.
  if (noiseAmplitude.Value() != 0) {
    e.SetTexture("NoiseMap", noiseTexture_);
    e.SetTechnique("Noise");
    e.SetFloatArray("noise_shift", noiseShift_, 2);
    const float s = scale.ScaledValue();
    const float bumpScale[2] = {PictureAspect(layer) / s, 1.0f / s};
    e.SetFloatArray("bump_scale", bumpScale, 2);
    e.SetFloat("noise_amplitude", noiseAmplitude.ScaledValue());
    layer.DrawGridWithEffect(scene, quadMesh_, e);
  }
  if (waves_.empty()) return;
  e.SetTechnique("ColorWaves");
  const RgbFloats base = ColorAsRgb(baseColor.Value());
  e.SetFloatArray("base_color", &base.r, 3);
  e.SetFloat("treshold", threshold.ScaledValue());
  // Shift and strength differ per layer, so they are set again before each draw of the shared
  // quad.
  for (const Wave& wave : waves_) {
    const float shift[2] = {wave.shiftX, wave.shiftY};
    e.SetFloatArray("shift", shift, 2);
    e.SetFloat("transluency", wave.transluency);
    layer.DrawGridWithEffect(scene, quadMesh_, e);
  }
}

}  // namespace lumen
