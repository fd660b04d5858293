// File links: a path and a 64-bit stamp naming a file the resource store
// holds (a picture, a compiled effect, a mesh).
#pragma once

#include <cstdint>
#include <string>

#include "document/media_param.h"

namespace lumen {

// Resource stores key their tables by (path, stamp): exact, case-sensitive.
struct LinkKey {
  qv_string path;
  int64_t stamp = 0;
  // An empty path or a ".dll" extension (any case): a resource-library link.
  bool IsLibraryLinkPath() const;
  auto operator<=>(const LinkKey&) const = default;
  bool operator==(const LinkKey&) const = default;
};

class QV_FileLink3 : public MediaParam {
 public:
  QV_FileLink3() = default;
  QV_FileLink3(qv_string path, int64_t stamp) : key_{std::move(path), stamp} {}

  const qv_string& Path() const { return key_.path; }
  int64_t Stamp() const { return key_.stamp; }
  const LinkKey& Key() const { return key_; }
  // Stores a different key and tells the observers.
  bool Set(const LinkKey& key, MediaControl* source = nullptr);
  // True for links into a resource library: an empty path or a ".dll" extension, any case.
  bool IsLibraryLink() const;

 private:
  LinkKey key_;
};

class QV_ImageFileLink : public QV_FileLink3 {
 public:
  using QV_FileLink3::QV_FileLink3;
};

class QV_HLSLEffectFile : public QV_FileLink3 {
 public:
  using QV_FileLink3::QV_FileLink3;
};

class QV_MeshFile : public QV_FileLink3 {
 public:
  using QV_FileLink3::QV_FileLink3;
};

// The stored form of every link: the path string, then the 64-bit stamp.
void VisitParam(FieldVisitor& v, const char* name, QV_FileLink3& link);

// The extension of a path: the text from its last '.', lower-cased (ASCII).
qv_string LowerExtension(const qv_string& path);

}  // namespace lumen
