/*
 * Feeds the cloud shader with the member's stored values and draws it in the member's quad or over
 * the whole picture. InitResources has to run before Render: it takes the current frame of the
 * cloud picture, lets the base class fetch effect and mask, and builds the quad. Building the quad
 * also works out where it lies on the picture, which Render hands to the shader as
 * "mask_tex_shift".
 */
#include "effects/cloud_fx.h"

#include "effects/builtin/effect_programs.h"
#include "platform/effect.h"
#include "scene/slide_layer.h"

namespace lumen {

void QV_CloudPerspective::Persist(FieldVisitor& v) {
  v.BeginObject("perspective");
  VisitParam(v, "depthScale", depthScale);
  VisitParam(v, "heightScale", heightScale);
  VisitParam(v, "shiftZ", shiftZ);
  VisitIntAsULong(v, "flipV", flipV);
  VisitParam(v, "auxA", auxA);
  VisitParam(v, "auxB", auxB);
  v.EndObject();
}

QV_CloudFX::QV_CloudFX() {
  SetDefaults(0, 0.001f);
  scale.SetScale(0.008f, 0.0f);
}

// The fallback that the base InitResources asks for when the effectFile link yields no effect.
LinkKey QV_CloudFX::OwnEffect() const { return {kEffectsLibrary, kCloudEffectId}; }

void QV_CloudFX::Persist(FieldVisitor& v) {
  VisitParam(v, "colorK1", colorK1);
  VisitParam(v, "colorK2", colorK2);
  VisitParam(v, "cloudPicture", cloudPicture);
  VisitParam(v, "auxPicture", auxPicture);
  VisitParam(v, "threshold", threshold);
  VisitParam(v, "density", density);
  perspective.Persist(v);
  PersistDirection(v);
}

void QV_CloudFX::InitResources(SceneContext& scene, std::shared_ptr<Texture> mask) {
  cloudTexture_ = CurrentFrame(PictureEntry(scene, cloudPicture));
  QV_FX_Constructor::InitResources(scene, std::move(mask));
  // FillGrid spreads the corners over the grid sized here, so this must come before BuildQuadMesh.
  quadMesh_.SetGridSize(scene.device, 2, 2);
  BuildQuadMesh(scene.metrics);
}

void QV_CloudFX::BuildQuadMesh(const PictureMetrics& metrics) {
  static const float kUv[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
  DX_V::PT c[4];
  for (int i = 0; i < 4; ++i) {
    const D3DXVECTOR3& p = quad.corners[i].Value();
    c[i] = {p.x, p.y, p.z, kUv[i][0], kUv[i][1]};
  }
  quadMesh_.FillGrid(c);
  const float w = metrics.pictureWidth != 0 ? metrics.pictureWidth : 1.0f;
  const float h = metrics.pictureHeight != 0 ? metrics.pictureHeight : 1.0f;
  // Size and offset as fractions of the picture: on an 800-wide picture a quad from x = 200 to 600
  // gives 0.5 and 0.25, so its right edge reads the mask at 0.75.
  maskTexShift_[0] = (c[2].x - c[0].x) / w;
  maskTexShift_[1] = c[0].x / w;
  maskTexShift_[2] = (c[3].y - c[2].y) / h;
  maskTexShift_[3] = c[0].y / h;
}

void QV_CloudFX::Render(SceneContext& scene, QV_2D_Light& layer) {
  // The clouds read their own picture, never the picture drawn so far: put
  // that back under them when the layer handed it over.
  DrawSceneUnder(scene, layer);
  Effect& e = *GetEffect();
  e.SetTexture("Mask", Mask());
  e.SetTexture("Background", cloudTexture_);
  const RgbFloats k1 = ColorAsRgb(colorK1.Value()), k2 = ColorAsRgb(colorK2.Value());
  e.SetFloatArray("ColorK1", &k1.r, 3);
  e.SetFloatArray("ColorK2", &k2.r, 3);
  const float s = scale.ScaledValue(), r = PictureAspect(layer), tau = EffectTime();
  const float scaleValues[2] = {r / s, 1.0f / s};
  e.SetFloatArray("Scale", scaleValues, 2);
  // The shader adds this to its sampling position, so the minus makes the clouds travel along the
  // direction, not against it.
  const float velocity[2] = {-Direction().x * tau, -Direction().y * tau};
  e.SetFloatArray("Velocity", velocity, 2);
  e.SetFloat("Threshold", threshold.ScaledValue());
  e.SetFloat("Density", density.ScaledValue());
  e.SetFloatArray("mask_tex_shift", maskTexShift_, 4);
  const float b = perspective.depthScale.ScaledValue(), c = perspective.heightScale.ScaledValue();
  const float z = perspective.shiftZ.ScaledValue();
  const bool flip = perspective.flipV.Value() != 0;
  // A depth scale of 1 gives 0, a plane without perspective; 2 gives 0.5, which halves "near" at
  // the horizon.
  e.SetFloat("PX_Transform", (b - 1.0f) / b);
  e.SetFloat("PY_TransformH", c / b + 1.0f);
  e.SetFloat("PY_TransformZ", c);
  // Flipped, the shader's height runs as 1 - q.y instead of q.y, which moves the horizon from the
  // bottom edge to the top.
  const float texShift[4] = {1.0f, flip ? -1.0f : 1.0f, -z, flip ? 1.0f : 0.0f};
  e.SetFloatArray("tex_shift", texShift, 4);
  // Clouds are soft: on a large screen half the resolution each way shades a
  // quarter of the pixels and looks the same.
  layer.DrawReduced(scene, layer.SoftDivisor(), [&] { DrawByMode(scene, layer); });
}

}  // namespace lumen
