// Descriptions placed on the picture: a view rectangle in picture pixels,
// kept in step with fractions of the picture size, and a motion clock.
#pragma once

#include <vector>

#include "scene/fun_light_ctrl.h"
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
  // The view rectangle in picture pixels: (left, bottom), (left, top), (right, bottom), (right, top).
  virtual void GetViewQuad(ViewCorner out[4]) const;
  virtual bool HitTest(float, float) { return false; }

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

  SectionTag viewTag_{u"QV_ViewObjCtrl", 2};
  std::vector<std::unique_ptr<MediaControl>> fractionObservers_;
};

}  // namespace lumen
