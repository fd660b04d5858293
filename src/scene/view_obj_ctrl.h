// Descriptions placed on the picture: a view rectangle in picture pixels,
// kept in step with fractions of the picture size, and a motion clock.
#pragma once

#include "scene/scene_object.h"

namespace lumen {

class QV_ViewObjCtrl : public QV_ABObj_Constructor {
 public:
  QV_ViewObjCtrl() = default;
  QV_ViewObjCtrl(const QV_ViewObjCtrl&) = default;

  MediaRectangle viewRect;
  MediaParamT<uint32_t> motionSpeed{50};
  uint8_t viewFlag = 0;
  float leftFraction = 0, rightFraction = 1, topFraction = 0, bottomFraction = 1;
  float motionStep = 0, motionTime = 0, shortStep = 0, lastMotionClock = 0;

 protected:
  // The "QV_ViewObjCtrl" section, which ends with the description section.
  void PersistView(FieldVisitor& v);
  // Stored by older sprite records in place of the view section's own copy.
  MediaParamT<uint32_t>& MotionSpeedParam() { return motionSpeed; }

 private:
  SectionTag viewTag_{u"QV_ViewObjCtrl", 2};
};

}  // namespace lumen
