/*
 * Carries the name that scene-object descriptions share, and from section version 2 the timeline
 * record as well.
 */
#include "scene/scene_object.h"

namespace lumen {

void QV_ABObj_Constructor::PersistDescription(FieldVisitor& v) {
  VisitSection(v, "base", descriptionTag_, [&] {
    v.String("name", name);
    if (descriptionTag_.version > 1) VisitFixedRecord(v, "timeline", *timeline);
  });
}

}  // namespace lumen
