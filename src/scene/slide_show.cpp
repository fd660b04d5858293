#include "scene/slide_show.h"

#include "scene/scene_registries.h"

namespace lumen {

void QV_AudioFile::Persist(FieldVisitor& v) {
  v.String("name", name);
  v.Blob("file", file);
}

void QV_SlideShow_Light::Persist(FieldVisitor& v) {
  VisitList(v, "slides", slides, kMinSectionBytes,
            [](FieldVisitor& fv, std::shared_ptr<QV_SlideContainer>& slide) {
              VisitPolymorphic(fv, nullptr, SlideRegistry(), slide);
            });
  VisitList(v, "audioFiles", audioFiles, kMinSectionBytes + kMinStringBytes + 4 + kMinStringBytes,
            [](FieldVisitor& fv, std::shared_ptr<QV_AudioFile>& audio) {
              if (!audio) audio = std::make_shared<QV_AudioFile>();
              VisitFixedRecord(fv, nullptr, *audio);
            });
}

}  // namespace lumen
