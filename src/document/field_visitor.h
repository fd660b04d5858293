// One description of every stored form. Each persistent class lists its
// fields once, in stored order, by calling a FieldVisitor; the visitor
// decides whether the values are read from a document, written to one,
// dumped to JSON or composed from JSON.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "document/stream.h"

namespace lumen {

// The head of one stored section: the class name and the schema version of
// that class level. Versions select which fields an older record has.
// A class level names itself with a string literal; a stored name is only
// copied when it differs, so reading a section costs no allocation.
class SectionTag {
 public:
  SectionTag() = default;
  template <size_t N>
  SectionTag(const char16_t (&name)[N], int32_t schemaVersion)
      : literal_(name), literalSize_(N - 1), version(schemaVersion) {}

  // A copy owns its own copy of a stored name.
  SectionTag(const SectionTag& other)
      : literal_(other.literal_), literalSize_(other.literalSize_), version(other.version) {
    if (other.owned_) owned_ = std::make_unique<qv_string>(*other.owned_);
  }
  SectionTag& operator=(const SectionTag& other) {
    if (this != &other) {
      literal_ = other.literal_;
      literalSize_ = other.literalSize_;
      owned_ = other.owned_ ? std::make_unique<qv_string>(*other.owned_) : nullptr;
      version = other.version;
    }
    return *this;
  }

  std::u16string_view ClassName() const { return owned_ ? std::u16string_view(*owned_) : Literal(); }
  void SetClassName(std::u16string_view name) {
    if (SameText(name, Literal())) owned_.reset();
    else if (owned_) owned_->assign(name);
    else owned_ = std::make_unique<qv_string>(name);
  }
  // Names the section with text someone else keeps alive for as long as the
  // tag is used (a reader's buffer while a record's class is looked up).
  void BorrowClassName(std::u16string_view name) {
    literal_ = name.data();
    literalSize_ = static_cast<uint32_t>(name.size());
    owned_.reset();
  }

 private:
  std::u16string_view Literal() const { return {literal_, literalSize_}; }

  // Every object of a document carries tags: a name that differs from the
  // class level's own is rare, so it lives outside the tag. The version
  // fills the room beside the name's length: a tag is three words.
  const char16_t* literal_ = u"";
  uint32_t literalSize_ = 0;

 public:
  int32_t version = 0;

 private:
  std::unique_ptr<qv_string> owned_;
};

class FieldVisitor {
 public:
  virtual ~FieldVisitor() = default;

  // True when values flow from the source into the object (reading a
  // document, dumping it, composing from JSON); false when the object is
  // written out.
  virtual bool IntoObject() const = 0;

  // Primitive fields. `name` is the field's name in JSON; it is null for the
  // elements of a list.
  virtual void Int(const char* name, int32_t& v) = 0;
  virtual void UInt(const char* name, uint32_t& v) = 0;
  virtual void ULong(const char* name, uint32_t& v) = 0;
  virtual void Float(const char* name, float& v) = 0;
  virtual void Int64(const char* name, int64_t& v) = 0;
  virtual void Pair(const char* name, int32_t& first, int32_t& second) = 0;
  virtual void Bool(const char* name, uint8_t& v) = 0;
  virtual void Byte(const char* name, uint8_t& v) = 0;
  virtual void String(const char* name, qv_string& v) = 0;
  virtual void Blob(const char* name, NamedBlob& v) = 0;
  virtual void Resource(const char* name, ResourceRecord& v) = 0;

  // The class name and version at the head of a section.
  virtual void Header(SectionTag& tag) = 0;
  // The head of a record whose stored name selects its class, read into a
  // fresh tag. A reader may lend the tag the name instead of copying it: the
  // name then lasts until the visitor's next ClassHeader.
  virtual void ClassHeader(SectionTag& head) { Header(head); }

  // A list: a signed 32-bit count, then the items. `count` is the number of
  // items the object holds (used when writing); the return value is the
  // number of items to visit. `minItemBytes` is the smallest stored size of
  // one item, so counts larger than the remaining data fail at once.
  virtual uint32_t BeginList(const char* name, size_t count, size_t minItemBytes) = 0;
  virtual void EndList() = 0;

  // A group of fields (a record or a compound list item). Groups nest; the
  // depth is bounded.
  virtual void BeginObject(const char* name) = 0;
  virtual void EndObject() = 0;

  // Ends the visit with a load failure.
  [[noreturn]] virtual void Fail(const std::string& what) = 0;
};

// A stored section of a class level: header then fields, grouped under `key`.
template <class Fields>
void VisitSection(FieldVisitor& v, const char* key, SectionTag& tag, Fields&& fields) {
  v.BeginObject(key);
  v.Header(tag);
  fields();
  v.EndObject();
}

// A list of values or records held in a vector. `visitItem(v, item)` visits
// one element; elements are appended one by one while reading, so a lying
// count never allocates ahead of the data.
template <class T, class VisitItem>
void VisitList(FieldVisitor& v, const char* name, std::vector<T>& items, size_t minItemBytes,
               VisitItem&& visitItem) {
  const uint32_t n = v.BeginList(name, items.size(), minItemBytes);
  if (v.IntoObject()) {
    items.clear();
    // The count was checked against the bytes that remain; the reservation is
    // made only where it cannot take more than twice the bytes the items need
    // in the document (lists of pointers to records, say).
    if (minItemBytes > 0 && sizeof(T) <= 2 * minItemBytes) items.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
      items.emplace_back();
      visitItem(v, items.back());
    }
  } else {
    for (auto& item : items) visitItem(v, item);
  }
  v.EndList();
}

// Smallest stored sizes, for count checks.
inline constexpr size_t kMinStringBytes = 4;
inline constexpr size_t kMinSectionBytes = kMinStringBytes + 4;

}  // namespace lumen
