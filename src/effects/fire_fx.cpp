/*
 * Draws fire on a quad split into an 8 by 8 grid. InitResources takes the pattern and noise
 * frames, sizes the grid and fills it from the quad and the pattern scale. Render then sends
 * matrices, time-driven offsets, colours and textures to the effect and draws the grid with its
 * "Main" technique.
 */
#include "effects/fire_fx.h"

#include "platform/d3dx_math.h"
#include "platform/effect.h"
#include "scene/slide_layer.h"

namespace lumen {

QV_FireFX::QV_FireFX() { SetDefaults(50, 0.02f, {u"common_res.dll", 92}); }

void QV_FireFX::Persist(FieldVisitor& v) {
  // Version 1 visits nothing here but the shared fields at the end. The order of the visits is
  // part of the stored layout, so the version 2 extras must keep their places between the others.
  if (tag_.version > 1) {
    // Version 2 kept the quad and the spare value among its own fields.
    if (tag_.version == 2) VisitParam(v, "quad", quad);
    VisitParam(v, "fireColor2", fireColor2);
    VisitParam(v, "fireColor1", fireColor1);
    VisitIntAsULong(v, "auxMode", auxMode);
    VisitParam(v, "patternPicture", patternPicture);
    VisitParam(v, "noisePicture", noisePicture);
    if (tag_.version == 2) VisitIntAsULong(v, "auxValue", auxValue);
    VisitParam(v, "density", density);
    VisitParam(v, "brightness", brightness);
    VisitParam(v, "patternScale", patternScale);
  }
  PersistFx(v);
}

void QV_FireFX::InitResources(SceneContext& scene, std::shared_ptr<Texture> mask) {
  QV_FX_Constructor::InitResources(scene, std::move(mask));
  patternTexture_ = CurrentFrame(PictureEntry(scene, patternPicture));
  noiseTexture_ = CurrentFrame(PictureEntry(scene, noisePicture));
  // Sizing comes before filling: this allocates the 81 vertices that BuildQuadMesh writes through
  // FillGrid.
  quadMesh_.SetGridSize(scene.device, 8, 8);
  BuildQuadMesh(scene.metrics);
}

void QV_FireFX::BuildQuadMesh(const PictureMetrics&) {
  const float p = patternScale.ScaledValue();
  // A pattern scale of 0 would repeat the pattern without end: once, then.
  const float u = p != 0 ? 1.0f / p : 1.0f;
  // Only the horizontal coordinate repeats: a pattern scale of 0.25 makes u = 4, four repeats
  // across the quad, while v runs once from top to bottom.
  const float uv[4][2] = {{0, 0}, {0, 1}, {u, 0}, {u, 1}};
  DX_V::PT c[4];
  for (int i = 0; i < 4; ++i) {
    const D3DXVECTOR3& q = quad.corners[i].Value();
    c[i] = {q.x, q.y, q.z, uv[i][0], uv[i][1]};
  }
  quadMesh_.FillGrid(c);
}

void QV_FireFX::Render(SceneContext& scene, QV_2D_Light& layer) {
  DrawSceneUnder(scene, layer);
  Effect& e = *GetEffect();
  const bool capture = scene.view.mode == kCapture;
  // view (identity) × projection: the transforms the layer draws everything with.
  const D3DXMATRIX& projection = scene.view.placement.projection;
  D3DXMATRIX worldViewProj = layer.PictureTransform(scene, quadMesh_.world), viewProj;
  // D3DX matrices act on row vectors, so the left factor applies first: picture transform, then
  // projection. The output may be the same matrix as an input.
  D3DXMatrixMultiply(&worldViewProj, &worldViewProj, &projection);
  // A capture applies the mode matrix ahead of the fit; otherwise the fit alone precedes the
  // projection.
  if (capture) {
    D3DXMatrixMultiply(&viewProj, &scene.view.placement.mode, &scene.view.placement.fit);
    D3DXMatrixMultiply(&viewProj, &viewProj, &projection);
  } else {
    D3DXMatrixMultiply(&viewProj, &scene.view.placement.fit, &projection);
  }
  e.SetMatrix("WorldViewProj", worldViewProj);
  e.SetMatrix("ViewProj", viewProj);
  e.SetTexture("Noise", noiseTexture_);
  e.SetTexture("Pattern", patternTexture_);
  const float tau = EffectTime();
  // The three offsets grow at different rates along the second axis, so they drift apart instead
  // of moving as one.
  const float c11[2] = {0, 1.3f * tau}, c12[2] = {0, 2.1f * tau}, c13[2] = {0, 2.3f * tau};
  e.SetFloatArray("c11", c11, 2);
  e.SetFloatArray("c12", c12, 2);
  e.SetFloatArray("c13", c13, 2);
  const float bgScale[2] = {capture ? 1.0f : scene.metrics.backBufferRatioX,
                            capture ? 1.0f : scene.metrics.backBufferRatioY};
  e.SetFloatArray("bg_scale_factor", bgScale, 2);
  const RgbFloats k1 = ColorAsRgb(fireColor1.Value()), k2 = ColorAsRgb(fireColor2.Value());
  // ColorK2 carries the difference, not the second colour, so adding a share t of it to ColorK1
  // blends from fireColor1 to fireColor2. Components can be negative: 0.2 - 1.0 gives -0.8.
  const float colorK2[3] = {k2.r - k1.r, k2.g - k1.g, k2.b - k1.b};
  e.SetFloatArray("ColorK1", &k1.r, 3);
  e.SetFloatArray("ColorK2", colorK2, 3);
  e.SetTexture("Mask", Mask());
  e.SetTexture("Background", layer.GetSceneTexture());
  const float opacity = Opacity();
  // Brightness falls with the square of opacity, so half opacity leaves a quarter of it.
  e.SetFloat("Brightness", brightness.ScaledValue() * opacity * opacity);
  // Density slides from its set value at full opacity to -1 at zero opacity, whatever the setting:
  // a density of 1 at half opacity gives 0.
  e.SetFloat("Density", opacity * (density.ScaledValue() + 1.0f) - 1.0f);
  e.SetTechnique("Main");
  layer.DrawGridWithEffect(scene, quadMesh_, e);
}

}  // namespace lumen
