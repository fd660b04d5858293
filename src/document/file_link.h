// File links: a path and a 64-bit stamp naming a file the resource store
// holds (a picture, a compiled effect, a mesh).
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "document/media_param.h"

namespace lumen {

// The path of a link: immutable text that copies share. A path written in the
// code (the "common_res.dll" most links start with) points at its literal; any
// other path lives in one counted block, so copying a link, keeping its key in
// a table or reading a path the document already named costs no allocation.
class LinkPath {
 public:
  LinkPath() = default;
  // A string literal lives for the whole run and is not copied. Only literals
  // may be passed here: an array that goes away would leave the path dangling.
  template <size_t N>
  constexpr LinkPath(const char16_t (&literal)[N]) : data_(literal), size_(N - 1) {}
  LinkPath(const qv_string& text) : LinkPath(std::u16string_view(text)) {}
  explicit LinkPath(std::u16string_view text);

  LinkPath(const LinkPath& other) : data_(other.data_), size_(other.size_), counted_(other.counted_) { Retain(); }
  LinkPath(LinkPath&& other) noexcept : data_(other.data_), size_(other.size_), counted_(other.counted_) {
    other.Forget();
  }
  LinkPath& operator=(const LinkPath& other) {
    LinkPath copy(other);
    Swap(copy);
    return *this;
  }
  LinkPath& operator=(LinkPath&& other) noexcept {
    LinkPath moved(std::move(other));
    Swap(moved);
    return *this;
  }
  ~LinkPath() { Release(); }

  std::u16string_view View() const { return {data_, size_}; }
  operator std::u16string_view() const { return View(); }
  qv_string Str() const { return qv_string(View()); }
  bool empty() const { return size_ == 0; }
  size_t size() const { return size_; }

  // Compared as the text (code unit by code unit), like the string it stands for.
  friend bool operator==(const LinkPath& a, const LinkPath& b) {
    return (a.data_ == b.data_ && a.size_ == b.size_) || SameText(a.View(), b.View());
  }
  // Keys of one path share its text, and tables compare them often: the same text is equal at once.
  friend std::strong_ordering operator<=>(const LinkPath& a, const LinkPath& b) {
    if (a.data_ == b.data_ && a.size_ == b.size_) return std::strong_ordering::equal;
    return a.View() <=> b.View();
  }
  template <size_t N>
  friend bool operator==(const LinkPath& a, const char16_t (&literal)[N]) {
    return a.View() == std::u16string_view(literal, N - 1);
  }
  friend bool operator==(const LinkPath& a, const qv_string& b) { return a.View() == std::u16string_view(b); }

 private:
  void Retain() const;
  void Release();
  void Forget() {
    data_ = u"";
    size_ = 0;
    counted_ = false;
  }
  void Swap(LinkPath& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(counted_, other.counted_);
  }

  const char16_t* data_ = u"";
  uint32_t size_ = 0;
  bool counted_ = false;  // the text follows a reference count in a block of its own
};

// Resource stores key their tables by (path, stamp): exact, case-sensitive.
struct LinkKey {
  LinkPath path;
  int64_t stamp = 0;
  // An empty path or a ".dll" extension (any case): a resource-library link.
  bool IsLibraryLinkPath() const;
  auto operator<=>(const LinkKey&) const = default;
  bool operator==(const LinkKey&) const = default;
};

class QV_FileLink3 : public MediaParam {
 public:
  QV_FileLink3() = default;
  QV_FileLink3(LinkPath path, int64_t stamp) : key_{std::move(path), stamp} {}

  const LinkPath& Path() const { return key_.path; }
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

// The stored form of every key: the path string, then the 64-bit stamp. A
// path read from a document that equals the key's own or one read shortly
// before shares that text.
void VisitLinkKey(FieldVisitor& v, LinkKey& key);
// A link: its key as a group of its own.
void VisitParam(FieldVisitor& v, const char* name, QV_FileLink3& link);

// The extension of a path: the text from its last '.', lower-cased (ASCII).
qv_string LowerExtension(std::u16string_view path);

}  // namespace lumen
