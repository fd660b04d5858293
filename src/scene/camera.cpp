/*
 * Moves the camera through successive pan segments: Update advances the panSpeed clock, picks a
 * new segment once the current one has ended and eases between its two end points. Reset zeroes
 * the segment times, so a clock at 0 or later starts a new segment from the centre.
 */
#include "scene/camera.h"

#include <cmath>

#include "platform/crt_rand.h"

namespace lumen {

void QVM_Camera::Persist(FieldVisitor& v) {
  VisitParam(v, "cameraAnimation", cameraAnimation);
  VisitParam(v, "zoom", zoom);
  VisitParam(v, "panSpeed", panSpeed);
  if (tag_.version > 1) VisitParam(v, "borderPicture", borderPicture);
}

void QVM_Camera::Reset() {
  cameraActive.SetValue(1);
  panFromX = panToX = panFromY = panToY = 0;
  segmentStart = segmentEnd = 0;
}

void QVM_Camera::Update(float clock, float* zoomOut, float* panX, float* panY) {
  panSpeed.AdvanceClock(clock);
  if (cameraAnimation.Value() == 0 || cameraActive.Value() != 1) {
    *zoomOut = 1;
    *panX = *panY = 0;
    return;
  }
  const float d = panSpeed.Clock();
  if (d >= segmentEnd) {
    // A new segment: half of them pause where the last one ended.
    segmentStart = d;
    panFromX = panToX;
    panFromY = panToY;
    if (CrtRand() % 2 == 0) {
      segmentEnd = d + 0.5f;
    } else {
      panToX = static_cast<float>(CrtRand()) / 32767.0f * 2 - 1;
      panToY = static_cast<float>(CrtRand()) / 32767.0f * 2 - 1;
      // A move lasts 5 to 7 clock units, against 0.5 for a pause.
      segmentEnd = d + static_cast<float>(CrtRand()) / 32767.0f * 2 + 5;
    }
  }
  // Cosine ease with no speed at either end: f is about 0.15 a quarter of the way through and 0.5
  // halfway.
  const float f = (1 - std::cos(3.1415927f * (d - segmentStart) / (segmentEnd - segmentStart))) * 0.5f;
  *zoomOut = zoom.ScaledValue();
  *panX = panFromX + f * (panToX - panFromX);
  *panY = panFromY + f * (panToY - panFromY);
}

}  // namespace lumen
