// The document-facing visitors: reading a document into objects, and
// writing objects back as a document.
#pragma once

#include "document/field_visitor.h"

namespace lumen {

class ReadVisitor final : public FieldVisitor {
 public:
  explicit ReadVisitor(QV_IOF_R& in) : in_(in) {}
  bool IntoObject() const override { return true; }
  void Int(const char*, int32_t& v) override { in_.ReadInt(&v); }
  void UInt(const char*, uint32_t& v) override { in_.ReadUInt(&v); }
  void ULong(const char*, uint32_t& v) override { in_.ReadULong(&v); }
  void Float(const char*, float& v) override { in_.ReadFloat(&v); }
  void Int64(const char*, int64_t& v) override { in_.ReadInt64(&v); }
  void Pair(const char*, int32_t& a, int32_t& b) override { in_.ReadPair(&a, &b); }
  void Bool(const char*, uint8_t& v) override { in_.ReadBool(&v); }
  void Byte(const char*, uint8_t& v) override { in_.ReadByte(&v); }
  void String(const char*, qv_string& v) override { in_.ReadString(&v); }
  void Blob(const char*, NamedBlob& v) override { in_.ReadBlob(&v); }
  void Resource(const char*, ResourceRecord& v) override { in_.ReadResource(&v); }
  void Header(SectionTag& tag) override {
    // The name is kept for writing back; a zero length leaves the class's own.
    in_.ReadStringWith([&](std::u16string_view name) { tag.SetClassName(name); });
    in_.ReadInt(&tag.version);
  }
  void ClassHeader(SectionTag& head) override {
    // The name is only looked up and compared: it stays in this reader's
    // buffer, which keeps its storage from one record to the next.
    className_.clear();  // a zero length leaves it empty: no class has that name
    in_.ReadString(&className_);
    head.BorrowClassName(className_);
    in_.ReadInt(&head.version);
  }
  uint32_t BeginList(const char*, size_t, size_t minItemBytes) override {
    return in_.ReadCount(minItemBytes);
  }
  void EndList() override {}
  void BeginObject(const char*) override { in_.EnterRecord(); }
  void EndObject() override { in_.LeaveRecord(); }
  [[noreturn]] void Fail(const std::string& what) override { in_.Fail(what); }

 private:
  QV_IOF_R& in_;
  qv_string className_;
};

class WriteVisitor final : public FieldVisitor {
 public:
  explicit WriteVisitor(QV_IOF_W& out) : out_(out) {}
  bool IntoObject() const override { return false; }
  void Int(const char*, int32_t& v) override { out_.WriteInt(v); }
  void UInt(const char*, uint32_t& v) override { out_.WriteUInt(v); }
  void ULong(const char*, uint32_t& v) override { out_.WriteULong(v); }
  void Float(const char*, float& v) override { out_.WriteFloat(v); }
  void Int64(const char*, int64_t& v) override { out_.WriteInt64(v); }
  void Pair(const char*, int32_t& a, int32_t& b) override { out_.WritePair(a, b); }
  void Bool(const char*, uint8_t& v) override { out_.WriteBool(v); }
  void Byte(const char*, uint8_t& v) override { out_.WriteByte(v); }
  void String(const char*, qv_string& v) override { out_.WriteString(v); }
  void Blob(const char*, NamedBlob& v) override { out_.WriteBlob(v); }
  void Resource(const char*, ResourceRecord& v) override { out_.WriteResource(v); }
  void Header(SectionTag& tag) override {
    out_.WriteString(qv_string(tag.ClassName()));
    out_.WriteInt(tag.version);
  }
  uint32_t BeginList(const char*, size_t count, size_t) override {
    out_.WriteCount(count);
    return static_cast<uint32_t>(count);
  }
  void EndList() override {}
  void BeginObject(const char*) override {}
  void EndObject() override {}
  [[noreturn]] void Fail(const std::string& what) override { throw LoadError(what); }

 private:
  QV_IOF_W& out_;
};

}  // namespace lumen
