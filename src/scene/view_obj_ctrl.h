// Descriptions placed on the picture: a view rectangle in picture pixels,
// kept in step with fractions of the picture size, and a motion clock.
#pragma once

#include <vector>

#include "scene/fun_light_ctrl.h"
#include "scene/picture_metrics.h"
#include "scene/scene_context.h"
#include "scene/scene_object.h"

namespace lumen {

// One corner of a view quad: picture pixels, rhw 1, texture coordinates.
struct ViewCorner {
  float x = 0, y = 0, rhw = 1, u = 0, v = 0;
};

class QV_ViewObjCtrl : public QV_ABObj_Constructor {
 public:
  QV_ViewObjCtrl();
  QV_ViewObjCtrl(const QV_ViewObjCtrl& other);

  MediaRectangle viewRect;
  MediaParamT<uint32_t> motionSpeed{50};
  uint8_t viewFlag = 0;
  float leftFraction = 0, rightFraction = 1, topFraction = 0, bottomFraction = 1;
  float motionStep = 0, motionTime = 0, shortStep = 0, lastMotionClock = 0;

  // Steps the motion clock to clock time `t`.
  void AdvanceMotionClock(float t);
  void ResetTime() override;
  // The view rectangle in picture pixels of the picture `metrics` describe:
  // (left, bottom), (left, top), (right, bottom), (right, top).
  virtual void GetViewQuad(const PictureMetrics& metrics, ViewCorner out[4]) const;
  // From now on the fractions follow the view rectangle's pixels through
  // these metrics (the unit's, when its live object is made); they are
  // computed again from the pixels at once, as the clone of a description
  // takes the size of the picture it is placed on.
  void UsePictureMetrics(const PictureMetrics* metrics);
  // The metrics the fractions follow; null before a live object placed the clone.
  const PictureMetrics* PictureMetricsInUse() const { return metrics_; }

 protected:
  // The "QV_ViewObjCtrl" section, which ends with the description section.
  void PersistView(FieldVisitor& v);
  MediaParamT<uint32_t>& MotionSpeedParam() { return motionSpeed; }

 private:
  void BindFractions();
  void OnLeft(const int32_t& pixels);
  void OnRight(const int32_t& pixels);
  void OnTop(const int32_t& pixels);
  void OnBottom(const int32_t& pixels);

  const PictureMetrics* metrics_ = nullptr;  // none: the fractions stay as stored
  SectionTag viewTag_{u"QV_ViewObjCtrl", 2};
  std::vector<std::unique_ptr<MediaControl>> fractionObservers_;
};

// The clone a live object owns, placed on the unit's picture: its fractions
// follow the unit's picture metrics. Families make their live objects'
// descriptions with it.
template <class Description>
std::unique_ptr<Description> PlacedClone(const Description& description, SceneContext& scene) {
  auto clone = std::make_unique<Description>(description);
  clone->UsePictureMetrics(&scene.metrics);
  return clone;
}

}  // namespace lumen
