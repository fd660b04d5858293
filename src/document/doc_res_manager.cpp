#include "document/doc_res_manager.h"

namespace lumen {
namespace {

constexpr size_t kMinKeyBytes = kMinStringBytes + 8;
constexpr size_t kMinRecordBytes = 4 + kMinStringBytes + 4 + kMinStringBytes;

void VisitKey(FieldVisitor& v, LinkKey& key) {
  v.String("path", key.path);
  v.Int64("stamp", key.stamp);
}

void VisitResourceMap(FieldVisitor& v, const char* name, std::vector<ResourceMapEntry>& map) {
  VisitList(v, name, map, kMinKeyBytes + 4, [](FieldVisitor& fv, ResourceMapEntry& entry) {
    fv.BeginObject(nullptr);
    VisitKey(fv, entry.key);
    VisitList(fv, "records", entry.records, kMinRecordBytes,
              [](FieldVisitor& rv, ResourceRecord& r) { rv.Resource(nullptr, r); });
    fv.EndObject();
  });
}

}  // namespace

void QV_DocResManager::Persist(FieldVisitor& v) {
  const int32_t version = tag_.version;
  VisitResourceMap(v, "pictures", stored_.pictures);
  VisitList(v, "frameTimes", stored_.frameTimes, kMinKeyBytes + 4,
            [](FieldVisitor& fv, FrameTimesEntry& entry) {
              fv.BeginObject(nullptr);
              VisitKey(fv, entry.key);
              VisitList(fv, "times", entry.times, 4,
                        [](FieldVisitor& tv, float& t) { tv.Float(nullptr, t); });
              fv.EndObject();
            });
  if (version != 1) VisitResourceMap(v, "rawFiles", stored_.rawFiles);
  if (version != 1 && version != 2) {
    VisitList(v, "guidPictures", stored_.guidPictures, 2 * kMinStringBytes + 1 + 4 + kMinStringBytes,
              [](FieldVisitor& fv, GuidPictureEntry& entry) {
                fv.BeginObject(nullptr);
                fv.String("guid", entry.guidText);
                if (fv.IntoObject()) entry.guid = ParseGuid(entry.guidText).value_or(Guid{});
                fv.String("name", entry.name);
                fv.Byte("flag", entry.flag);
                fv.Blob("picture", entry.picture);
                fv.EndObject();
              });
  }
}

}  // namespace lumen
