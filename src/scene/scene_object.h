// Scene-object descriptions (the stored, user-set parameters of every
// animated thing on a slide) and the base of their live objects.
#pragma once

#include <memory>

#include "document/class_registry.h"
#include "scene/timeline.h"

namespace lumen {

class QV_ABObj_Constructor : public QV_IOF_Item {
 public:
  QV_ABObj_Constructor() : timeline(std::make_unique<QV_TimeLineControl>()) {}
  QV_ABObj_Constructor(const QV_ABObj_Constructor& other)
      : QV_IOF_Item(other), name(other.name),
        timeline(std::make_unique<QV_TimeLineControl>(*other.timeline)),
        descriptionTag_(other.descriptionTag_) {}

  virtual int Kind() const { return 3; }

  qv_string name;
  std::unique_ptr<QV_TimeLineControl> timeline;

 protected:
  // The "QV_ABObj_Constructor" section: the name, then the timeline record.
  void PersistDescription(FieldVisitor& v);

 private:
  SectionTag descriptionTag_{u"QV_ABObj_Constructor", 2};
};

}  // namespace lumen
