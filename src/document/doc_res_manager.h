// The resource store record: every embedded picture, effect and mesh file of
// a document, keyed by link, plus GUID-keyed pictures.
#pragma once

#include <vector>

#include "document/class_registry.h"
#include "document/file_link.h"
#include "document/guid.h"

namespace lumen {

struct ResourceMapEntry {
  LinkKey key;
  std::vector<ResourceRecord> records;  // one per frame for pictures
};

struct FrameTimesEntry {
  LinkKey key;
  std::vector<float> times;  // seconds
};

struct GuidPictureEntry {
  qv_string guidText;  // as stored
  Guid guid;           // parsed; all zero when the text is not a GUID
  qv_string name;
  uint8_t flag = 0;
  NamedBlob picture;
};

// The stored maps in stored order. Map C exists from version 2, map D from version 3.
struct DocResStoredForm {
  std::vector<ResourceMapEntry> pictures;      // map A
  std::vector<FrameTimesEntry> frameTimes;     // map B
  std::vector<ResourceMapEntry> rawFiles;      // map C: effects, meshes, other files
  std::vector<GuidPictureEntry> guidPictures;  // map D
};

class QV_DocResManager : public QV_IOF_Item {
 public:
  SectionTag& HeadTag() override { return tag_; }
  void Persist(FieldVisitor& v) override;

  DocResStoredForm& Stored() { return stored_; }
  const DocResStoredForm& Stored() const { return stored_; }

 private:
  SectionTag tag_{u"QV_DocResManager", 3};
  DocResStoredForm stored_;
};

}  // namespace lumen
