#include "scene/slide_container.h"

#include "scene/scene_registries.h"

namespace lumen {

QV_SlideContainer::QV_SlideContainer() = default;

namespace {

void VisitDescriptions(FieldVisitor& v, const char* name,
                       std::vector<std::unique_ptr<QV_ABObj_Constructor>>& list) {
  VisitList(v, name, list, kMinSectionBytes,
            [](FieldVisitor& fv, std::unique_ptr<QV_ABObj_Constructor>& description) {
              VisitPolymorphic(fv, nullptr, SceneObjectRegistry(), description);
            });
}

}  // namespace

void QV_SlideContainer::Persist(FieldVisitor& v) {
  const int32_t version = tag_.version;
  VisitParam(v, "fadeInTime", fadeInTime);
  VisitParam(v, "fadeOutTime", fadeOutTime);
  VisitParam(v, "showTime", showTime);
  VisitParam(v, "unnamedInteger", unnamedInteger);
  VisitParam(v, "slideName", slideName);
  if (version > 2) {
    // Records before version 4 stored the slide time in seconds.
    const bool inSeconds = version < 4;
    uint32_t stored = inSeconds ? slideTime.Value() / 100 : slideTime.Value();
    v.UInt("slideTime", stored);
    if (v.IntoObject()) slideTime.SetValue(inSeconds ? stored * 100 : stored);
  }
  VisitPolymorphic(v, "layer", LayerRegistry(), layer);
  VisitDescriptions(v, "objectDescriptions", objectDescriptions);
  if (version > 1) VisitDescriptions(v, "soundDescriptions", soundDescriptions);
}

}  // namespace lumen
