// The tool-facing visitors: a document dumped to JSON as it is read, and a
// document composed from JSON as it is written. Both keep every stored
// detail (string markers and length forms included), so composing a dump
// gives back the original bytes.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "document/field_visitor.h"

namespace lumen {

using Json = nlohmann::ordered_json;

// A tool input error; the message names the JSON path.
class ComposeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::string Sha256Hex(std::span<const uint8_t> bytes);
// A file extension for embedded bytes, chosen from their content only.
std::string SniffExtension(std::span<const uint8_t> bytes);

class JsonDumpVisitor final : public FieldVisitor {
 public:
  // With `extractDir`, every embedded file is written there under a
  // generated name, and the JSON refers to it, by its path relative to
  // `jsonDir` (the folder the JSON is written to), so it can be composed again.
  JsonDumpVisitor(QV_IOF_R& in, std::optional<std::filesystem::path> extractDir,
                  std::filesystem::path jsonDir = {});

  Json& Result() { return root_; }

  bool IntoObject() const override { return true; }
  void Int(const char* name, int32_t& v) override;
  void UInt(const char* name, uint32_t& v) override;
  void ULong(const char* name, uint32_t& v) override { UInt(name, v); }
  void Float(const char* name, float& v) override;
  void Int64(const char* name, int64_t& v) override;
  void Pair(const char* name, int32_t& first, int32_t& second) override;
  void Bool(const char* name, uint8_t& v) override { Byte(name, v); }
  void Byte(const char* name, uint8_t& v) override;
  void String(const char* name, qv_string& v) override;
  void Blob(const char* name, NamedBlob& v) override;
  void Resource(const char* name, ResourceRecord& v) override;
  void Header(SectionTag& tag) override;
  uint32_t BeginList(const char* name, size_t count, size_t minItemBytes) override;
  void EndList() override;
  void BeginObject(const char* name) override;
  void EndObject() override;
  [[noreturn]] void Fail(const std::string& what) override { in_.Fail(what); }

 private:
  Json& Emit(const char* name, Json value);
  Json ReadStringJson(qv_string* applied);
  Json BytesJson(const ByteBlock& bytes);

  QV_IOF_R& in_;
  std::optional<std::filesystem::path> extractDir_;
  std::filesystem::path jsonDir_;
  int extracted_ = 0;
  Json root_ = Json::object();
  std::vector<Json*> stack_{&root_};
};

class JsonComposeVisitor final : public FieldVisitor {
 public:
  // Files named by "file" entries are read relative to `baseDir` (the JSON
  // file's folder), else relative to the current folder.
  JsonComposeVisitor(const Json& root, std::filesystem::path baseDir, QV_IOF_W& out);

  bool IntoObject() const override { return true; }
  void Int(const char* name, int32_t& v) override;
  void UInt(const char* name, uint32_t& v) override;
  void ULong(const char* name, uint32_t& v) override { UInt(name, v); }
  void Float(const char* name, float& v) override;
  void Int64(const char* name, int64_t& v) override;
  void Pair(const char* name, int32_t& first, int32_t& second) override;
  void Bool(const char* name, uint8_t& v) override { Byte(name, v); }
  void Byte(const char* name, uint8_t& v) override;
  void String(const char* name, qv_string& v) override;
  void Blob(const char* name, NamedBlob& v) override;
  void Resource(const char* name, ResourceRecord& v) override;
  void Header(SectionTag& tag) override;
  uint32_t BeginList(const char* name, size_t count, size_t minItemBytes) override;
  void EndList() override;
  void BeginObject(const char* name) override;
  void EndObject() override;
  [[noreturn]] void Fail(const std::string& what) override;

 private:
  struct Frame {
    const Json* node;
    std::string path;
    size_t next = 0;
  };
  // The value of field `name` (or the next list element when `name` is null).
  std::pair<const Json*, std::string> Take(const char* name);
  template <class T>
  T Integer(const char* name, const char* what);
  RawString StringValue(const Json& j, const std::string& path);
  ByteBlock BytesValue(const Json& j, const std::string& path);
  [[noreturn]] void FailAt(const std::string& path, const std::string& what) const;

  std::filesystem::path baseDir_;
  QV_IOF_W& out_;
  std::vector<Frame> stack_;
};

}  // namespace lumen
