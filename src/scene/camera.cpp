#include "scene/camera.h"

namespace lumen {

void QVM_Camera::Persist(FieldVisitor& v) {
  VisitParam(v, "cameraAnimation", cameraAnimation);
  VisitParam(v, "zoom", zoom);
  VisitParam(v, "panSpeed", panSpeed);
  if (tag_.version > 1) VisitParam(v, "borderPicture", borderPicture);
}

}  // namespace lumen
