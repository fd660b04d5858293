/*
 * Draws the masked area from a shifted copy of the picture: the stored pixel offset is turned into
 * fractions of the picture, set on the effect, and then drawn.
 */
#include "effects/background_copy.h"

#include "platform/effect.h"
#include "scene/slide_layer.h"

namespace lumen {

QV_BackgroundCopy::QV_BackgroundCopy() { SetDefaults(0, 1.0f, {u"common_res.dll", 75}); }

void QV_BackgroundCopy::Persist(FieldVisitor& v) {
  // The section's version is kept for writing back; no reader branches on it.
  VisitParam(v, "sourceRect", sourceRect);
  VisitIntAsULong(v, "offsetFlagY", offsetFlagY);
  VisitIntAsULong(v, "offsetFlagX", offsetFlagX);
  PersistFx(v);
}

void QV_BackgroundCopy::Render(SceneContext& scene, QV_2D_Light& layer) {
  const float w = layer.GetPictureWidth(), h = layer.GetPictureHeight();
  const float dx = static_cast<float>(sourceRect.fifth.Value()), dy = static_cast<float>(sourceRect.sixth.Value());
  // A zero width or height drops the pixel shift on that axis instead of dividing by zero. With w
  // = 800 and dx = 200 the offset is 0.25, or 1.25 with the flag set.
  const float offset[2] = {(w != 0 ? dx / w : 0.0f) + (offsetFlagX.Value() != 0 ? 1.0f : 0.0f),
                           (h != 0 ? dy / h : 0.0f) + (offsetFlagY.Value() != 0 ? 1.0f : 0.0f)};
  GetEffect()->SetFloatArray("offset", offset, 2);
  DrawOverPicture(scene, layer);
}

}  // namespace lumen
