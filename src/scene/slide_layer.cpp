#include "scene/slide_layer.h"

namespace lumen {

void QV_2D_Light::PersistLayer(FieldVisitor& v) {
  if (layerTag_.version > 1) VisitParam(v, "picture", picture);
  if (layerTag_.version > 2) VisitFixedRecord(v, "camera", camera);
}

}  // namespace lumen
