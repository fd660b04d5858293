#include "scene/view_obj_ctrl.h"

namespace lumen {

void QV_ViewObjCtrl::PersistView(FieldVisitor& v) {
  VisitSection(v, "view", viewTag_, [&] {
    VisitParam(v, "viewRect", viewRect);
    v.Float("leftFraction", leftFraction);
    v.Float("rightFraction", rightFraction);
    v.Float("topFraction", topFraction);
    v.Float("bottomFraction", bottomFraction);
    v.Byte("viewFlag", viewFlag);
    if (viewTag_.version > 1) VisitParam(v, "motionSpeed", motionSpeed);
    PersistDescription(v);
  });
}

}  // namespace lumen
