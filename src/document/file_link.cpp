#include "document/file_link.h"

namespace lumen {

bool QV_FileLink3::Set(const LinkKey& key, MediaControl* source) {
  if (key == key_) return false;
  key_ = key;
  Notify(source);
  return true;
}

qv_string LowerExtension(const qv_string& path) {
  size_t dot = path.rfind(u'.');
  if (dot == qv_string::npos) return {};
  qv_string ext = path.substr(dot);
  for (auto& c : ext)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return ext;
}

bool LinkKey::IsLibraryLinkPath() const { return path.empty() || LowerExtension(path) == u".dll"; }

bool QV_FileLink3::IsLibraryLink() const { return key_.IsLibraryLinkPath(); }

void VisitParam(FieldVisitor& v, const char* name, QV_FileLink3& link) {
  // The key is visited in a copy that keeps its storage from one link to the
  // next, so reading a link costs no allocation beyond the link's own path.
  thread_local LinkKey key;
  key = link.Key();
  v.BeginObject(name);
  v.String("path", key.path);
  v.Int64("stamp", key.stamp);
  v.EndObject();
  if (v.IntoObject()) link.Set(key);
}

}  // namespace lumen
