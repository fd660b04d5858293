// The root of a scene document: the slides in order and the background-music
// playlist.
#pragma once

#include <memory>
#include <vector>

#include "scene/slide_container.h"

namespace lumen {

// One background-music entry: its name, and the music file embedded with the
// path it had when the document was written.
class QV_AudioFile : public QV_IOF_Item {
 public:
  SectionTag& HeadTag() override { return tag_; }
  void Persist(FieldVisitor& v) override;

  qv_string name;
  NamedBlob file;  // file.name is the stored path

 private:
  SectionTag tag_{u"QV_AudioFile", 1};
};

class QV_SlideShow_Light : public QV_IOF_Item {
 public:
  SectionTag& HeadTag() override { return tag_; }
  void Persist(FieldVisitor& v) override;

  std::vector<std::shared_ptr<QV_SlideContainer>> slides;
  std::vector<std::shared_ptr<QV_AudioFile>> audioFiles;

 private:
  SectionTag tag_{u"QV_SlideShow_Light", 1};
};

}  // namespace lumen
