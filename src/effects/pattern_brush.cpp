/*
 * Tiles the frames of a picture over the layer's picture by handing the effect a texture and a
 * coordinate transform. InitResources takes frames, durations and size from the store through
 * SetFrames, Update picks the frame by effect time, and Render computes the tiling anew for each
 * draw. Without a picture the size stays 0 and Render leaves early.
 */
#include "effects/pattern_brush.h"

#include "platform/d3dx_math.h"
#include "platform/effect.h"
#include "scene/slide_layer.h"

namespace lumen {

QV_PatternBrush::QV_PatternBrush() {
  SetDefaults(50, 0.02f, {u"common_res.dll", 78});
  timeline->appearanceMode.SetValue(1);
}

void QV_PatternBrush::PersistPattern(FieldVisitor& v) {
  VisitParam(v, "patternPicture", patternPicture);
  VisitIntAsULong(v, "flipY", flipY);
  VisitIntAsULong(v, "flipX", flipX);
  VisitParam(v, "patternAngle", patternAngle);
  VisitParam(v, "patternScale", patternScale);
  VisitParam(v, "offsetX", offsetX);
  VisitParam(v, "offsetY", offsetY);
  PersistFx(v);
}

void QV_PatternBrushC::Persist(FieldVisitor& v) {
  // The wrapped brush's section carries its own class name and version.
  VisitSection(v, "pattern", PatternTag(), [&] { PersistPattern(v); });
}

void QV_PatternBrush::SetFrames(std::vector<std::shared_ptr<Texture>> frames, std::vector<float> durations,
                                uint32_t width, uint32_t height) {
  frames_ = std::move(frames);
  durations_ = std::move(durations);
  patternWidth_ = width;
  patternHeight_ = height;
  currentFrame_ = 0;
  // Counts from the present effect time, so the first frame gets its full duration.
  lastSwitch_ = EffectTime();
}

void QV_PatternBrush::InitResources(SceneContext& scene, std::shared_ptr<Texture> mask) {
  QV_FX_Constructor::InitResources(scene, std::move(mask));
  if (const TextureSet* entry = PictureEntry(scene, patternPicture))
    SetFrames(entry->textures, entry->frameTimes, entry->width, entry->height);
}

void QV_PatternBrush::Update(SceneContext& scene, float objectTime) {
  QV_FX_Constructor::Update(scene, objectTime);
  const float tau = EffectTime();
  // After the clock has run backwards, the frame would otherwise be held until time caught up with
  // the old switch.
  if (tau - lastSwitch_ < 0) lastSwitch_ = tau;
  if (durations_.empty()) return;
  const uint32_t frame = currentFrame_ < durations_.size() ? currentFrame_ : 0;
  // Moves on by one frame per call at most, however long the gap, and wraps from the last to the
  // first.
  if (tau - lastSwitch_ > durations_[frame]) {
    lastSwitch_ = tau;
    currentFrame_ = (frame + 1) % static_cast<uint32_t>(durations_.size());
  }
}

void QV_PatternBrush::Render(SceneContext& scene, QV_2D_Light& layer) {
  Effect& e = *GetEffect();
  const float alpha = timeline->appearanceMode.Value() == 1 ? Opacity() : 1.0f;
  const float mix[4] = {1, 1, 1, alpha};
  e.SetFloatArray("mix_color", mix, 4);
  // Must come before the divisions by the pattern size.
  if (patternHeight_ == 0) return;  // no pattern picture
  if (!frames_.empty()) e.SetTexture("Pattern", frames_[currentFrame_ < frames_.size() ? currentFrame_ : 0]);
  const float w = layer.GetPictureWidth(), h = layer.GetPictureHeight(), p = patternScale.ScaledValue();
  const auto pw = static_cast<float>(patternWidth_), ph = static_cast<float>(patternHeight_);
  // A picture 1920 wide and a pattern 480 wide give 4 tiles at p = 1 and 8 at p = 0.5.
  tileX_ = w / (pw * p);
  tileY_ = h / (ph * p);
  const float scaleValues[2] = {pw / ph, 1.0f};
  e.SetFloatArray("scale", scaleValues, 2);
  const float offset[2] = {offsetX.ScaledValue(), offsetY.ScaledValue()};
  e.SetFloatArray("offset", offset, 2);
  const float kx = flipX.Value() != 0 ? -tileX_ : tileX_, ky = flipY.Value() != 0 ? -tileY_ : tileY_;
  D3DXMATRIX s, r, m;
  D3DXMatrixScaling(&s, kx, ky, 1.0f);
  D3DXMatrixRotationZ(&r, static_cast<float>(patternAngle.Value()) * D3DX_PI / 180.0f);
  // D3DX multiplies row vectors, so this scales first and then rotates; when kx and ky differ, the
  // other order gives a different matrix.
  D3DXMatrixMultiply(&m, &s, &r);
  const float transform[4] = {m(0, 0), m(0, 1), m(1, 0), m(1, 1)};
  e.SetFloatArray("coord_transf", transform, 4);
  DrawOverPicture(scene, layer);
}

}  // namespace lumen
