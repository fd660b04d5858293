/*
 * Turns a binary document into JSON and JSON back into a binary document, both driven by the same
 * field lists. The dump visitor reads each field from the stream, stores it in the object and adds
 * it to the JSON container on top of its stack. The compose visitor takes each field from the JSON
 * node on top of its own stack, checks it, stores it and writes it out at once. Named fields live
 * in objects and nameless ones in arrays, so each Begin call needs its matching End. Strings and
 * floats that plain JSON would alter get a spelled-out form that both sides know.
 */
#include "document/json_visitors.h"

#include <openssl/evp.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>

namespace lumen {
namespace {

// Upper bound, 1 GiB, for one file named by the JSON; it is checked before the buffer is
// allocated.
constexpr size_t kMaxComposedFileBytes = size_t{1} << 30;

std::string Hex(std::span<const uint8_t> bytes) {
  static const char* kDigits = "0123456789abcdef";
  std::string s;
  s.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    s += kDigits[b >> 4];
    s += kDigits[b & 15];
  }
  return s;
}

// Accepts either letter case. An odd digit count or a character that is not a hex digit gives
// nullopt, while an empty string gives an empty vector.
std::optional<std::vector<uint8_t>> Unhex(const std::string& s) {
  if (s.size() % 2) return std::nullopt;
  std::vector<uint8_t> out(s.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) {
    unsigned v = 0;
    for (int k = 0; k < 2; ++k) {
      char c = s[2 * i + k];
      int d = (c >= '0' && c <= '9') ? c - '0'
              : (c >= 'a' && c <= 'f') ? c - 'a' + 10
              : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                       : -1;
      if (d < 0) return std::nullopt;
      v = v * 16 + static_cast<unsigned>(d);
    }
    out[i] = static_cast<uint8_t>(v);
  }
  return out;
}

// Compares at offset `at`; data that ends before the prefix does counts as no match, so short
// blocks need no check by the caller.
bool StartsWith(std::span<const uint8_t> b, std::initializer_list<uint8_t> prefix, size_t at = 0) {
  if (b.size() < at + prefix.size()) return false;
  size_t i = at;
  for (uint8_t p : prefix)
    if (b[i++] != p) return false;
  return true;
}

}  // namespace

std::string Sha256Hex(std::span<const uint8_t> bytes) {
  uint8_t digest[32];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  return Hex({digest, length});
}

std::string SniffExtension(std::span<const uint8_t> b) {
  if (StartsWith(b, {0xFF, 0xD8, 0xFF})) return ".jpg";
  if (StartsWith(b, {0x89, 'P', 'N', 'G'})) return ".png";
  if (StartsWith(b, {'B', 'M'})) return ".bmp";
  if (StartsWith(b, {'D', 'D', 'S', ' '})) return ".dds";
  if (StartsWith(b, {'x', 'o', 'f', ' '})) return ".x";
  // RIFF is a container shared by several formats, so the form type at offset 8 must also say
  // WAVE.
  if (StartsWith(b, {'R', 'I', 'F', 'F'}) && StartsWith(b, {'W', 'A', 'V', 'E'}, 8)) return ".wav";
  // An MP3 without an ID3 tag starts with a frame sync of eleven set bits: for FF FB, 0xFB & 0xE0
  // is 0xE0, which matches.
  if (StartsWith(b, {'I', 'D', '3'}) || (b.size() > 1 && b[0] == 0xFF && (b[1] & 0xE0) == 0xE0))
    return ".mp3";
  if (StartsWith(b, {0x01, 0x09, 0xFF, 0xFE})) return ".fxo";
  return ".bin";
}

// ---- dump -------------------------------------------------------------------

JsonDumpVisitor::JsonDumpVisitor(QV_IOF_R& in, std::optional<std::filesystem::path> extractDir,
                                 std::filesystem::path jsonDir)
    : in_(in), extractDir_(std::move(extractDir)), jsonDir_(std::move(jsonDir)) {}

// A null name appends to an array, any other name sets an object member. The returned reference
// may be kept on the stack because, while the child is open, additions go to the child and cannot
// move it within its parent.
Json& JsonDumpVisitor::Emit(const char* name, Json value) {
  Json& top = *stack_.back();
  if (name) {
    top[name] = std::move(value);
    return top[name];
  }
  top.push_back(std::move(value));
  return top.back();
}

void JsonDumpVisitor::Int(const char* name, int32_t& v) {
  in_.ReadInt(&v);
  Emit(name, v);
}
void JsonDumpVisitor::UInt(const char* name, uint32_t& v) {
  in_.ReadUInt(&v);
  Emit(name, v);
}
void JsonDumpVisitor::Int64(const char* name, int64_t& v) {
  in_.ReadInt64(&v);
  Emit(name, v);
}
void JsonDumpVisitor::Byte(const char* name, uint8_t& v) {
  in_.ReadByte(&v);
  Emit(name, v);
}
void JsonDumpVisitor::Pair(const char* name, int32_t& first, int32_t& second) {
  in_.ReadPair(&first, &second);
  Emit(name, Json::array({first, second}));
}

void JsonDumpVisitor::Float(const char* name, float& v) {
  in_.ReadFloat(&v);
  if (std::isfinite(v)) {
    Emit(name, static_cast<double>(v));  // a float widens to double exactly
  } else {
    // JSON has no infinity or NaN, so the exact bit pattern is kept as hex: positive infinity
    // becomes {"float32Bits": "7f800000"}.
    char bits[16];
    std::snprintf(bits, sizeof bits, "%08x", std::bit_cast<uint32_t>(v));
    Emit(name, Json{{"float32Bits", bits}});
  }
}

// Reads one stored string, gives its text to `applied` when that is not null, and returns JSON
// from which StringValue can rebuild the stored form. A plain JSON string is returned only if the
// marker is FF FE FF, the length form is the canonical one for that size, and the text converts to
// UTF-8.
Json JsonDumpVisitor::ReadStringJson(qv_string* applied) {
  RawString raw;
  in_.ReadRawString(&raw);
  if (applied) ApplyStoredString(raw.units, applied);
  const bool plainMarker = raw.marker == std::array<uint8_t, 3>{0xFF, 0xFE, 0xFF};
  const bool plainForm = raw.form == CanonicalLengthForm(raw.units.size());
  auto utf8 = Utf16ToUtf8(raw.units, true);
  if (plainMarker && plainForm && utf8) return *utf8;
  // Anything a plain JSON string would lose is spelled out.
  Json j;
  // The units are dumped as they lie in memory, two bytes each, so on a little-endian host "A"
  // becomes "4100".
  j["utf16le"] = Hex({reinterpret_cast<const uint8_t*>(raw.units.data()), raw.units.size() * 2});
  j["marker"] = Hex(raw.marker);
  j["lengthBytes"] = static_cast<int>(raw.form);
  return j;
}

void JsonDumpVisitor::String(const char* name, qv_string& v) { Emit(name, ReadStringJson(&v)); }

Json JsonDumpVisitor::BytesJson(const ByteBlock& bytes) {
  Json j;
  j["size"] = bytes.size();
  // An empty block has only its size: no hash, no file, and no number used up. BytesValue accepts
  // this form without a "file".
  if (bytes.empty()) return j;
  j["sha256"] = Sha256Hex(bytes.span());
  if (extractDir_) {
    char file[32];
    // Each non-empty block takes the next number, even when its content repeats an earlier one, so
    // names within one dump do not collide.
    std::snprintf(file, sizeof file, "res-%04d", ++extracted_);
    std::string fileName = std::string(file) + SniffExtension(bytes.span());
    std::ofstream out(*extractDir_ / fileName, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + (*extractDir_ / fileName).string());
    // Named from the JSON's folder, wherever the extracted files went.
    std::error_code error;
    const auto absolute = std::filesystem::absolute(*extractDir_ / fileName, error);
    const auto base = std::filesystem::absolute(jsonDir_.empty() ? "." : jsonDir_, error);
    // With the JSON in /a/b and files in /a/b/out, the reference is out/res-0001.png, which
    // BytesValue resolves against its base folder.
    std::filesystem::path reference = error ? absolute : absolute.lexically_normal().lexically_relative(base.lexically_normal());
    // No relative path exists between different roots, such as two Windows drives; the absolute
    // path is used then.
    if (reference.empty()) reference = absolute;
    j["file"] = reference.generic_string();
  }
  return j;
}

void JsonDumpVisitor::Blob(const char* name, NamedBlob& v) {
  v.data = in_.ReadBytes();
  Json j = BytesJson(v.data);
  // The name follows the data in the stream, so it has to be read after ReadBytes.
  j["name"] = ReadStringJson(&v.name);
  Emit(name, std::move(j));
}

void JsonDumpVisitor::Resource(const char* name, ResourceRecord& v) {
  Json j;
  in_.ReadInt(&v.resourceId);
  j["resourceId"] = v.resourceId;
  j["libraryName"] = ReadStringJson(&v.libraryName);
  v.data = in_.ReadBytes();
  // The data sits between the two strings in the stream. Its JSON is built apart and its members
  // are then copied beside resourceId, where the compose side looks for them; the hash and file
  // are absent for an empty block, and the file also when nothing is extracted.
  Json bytes = BytesJson(v.data);
  j["size"] = bytes["size"];
  if (bytes.contains("sha256")) j["sha256"] = bytes["sha256"];
  if (bytes.contains("file")) j["file"] = bytes["file"];
  j["key"] = ReadStringJson(&v.key);
  Emit(name, std::move(j));
}

// Adds class and version to the object already open, so BeginObject must come first, as
// VisitSection does. The version also goes into the tag, since it decides which fields an older
// record has.
void JsonDumpVisitor::Header(SectionTag& tag) {
  qv_string name(tag.ClassName());
  Json cls = ReadStringJson(&name);
  tag.SetClassName(name);
  in_.ReadInt(&tag.version);
  Json& top = *stack_.back();
  top["class"] = std::move(cls);
  top["version"] = tag.version;
}

uint32_t JsonDumpVisitor::BeginList(const char* name, size_t, size_t minItemBytes) {
  // The count is checked against the remaining data before the array is opened. The array itself
  // starts empty and grows as items are visited.
  uint32_t n = in_.ReadCount(minItemBytes);
  stack_.push_back(&Emit(name, Json::array()));
  return n;
}

void JsonDumpVisitor::EndList() { stack_.pop_back(); }

void JsonDumpVisitor::BeginObject(const char* name) {
  // EnterRecord and LeaveRecord must stay paired with the push and pop, or the stream's record
  // depth drifts from the JSON nesting.
  in_.EnterRecord();
  stack_.push_back(&Emit(name, Json::object()));
}

void JsonDumpVisitor::EndObject() {
  in_.LeaveRecord();
  stack_.pop_back();
}

// ---- compose ----------------------------------------------------------------

JsonComposeVisitor::JsonComposeVisitor(const Json& root, std::filesystem::path baseDir, QV_IOF_W& out)
    : baseDir_(std::move(baseDir)), out_(out) {
  stack_.push_back({&root, "$"});
}

void JsonComposeVisitor::FailAt(const std::string& path, const std::string& what) const {
  throw ComposeError(path + ": " + what);
}

void JsonComposeVisitor::Fail(const std::string& what) { FailAt(stack_.back().path, what); }

// Finds the next value together with its path for messages. A name is looked up in the current
// object, so member order does not matter and extra members are ignored. A null name takes the
// next array element and advances the frame's cursor, so each element is taken once.
std::pair<const Json*, std::string> JsonComposeVisitor::Take(const char* name) {
  Frame& f = stack_.back();
  if (name) {
    if (!f.node->is_object()) FailAt(f.path, "expected an object");
    std::string path = f.path + "." + name;
    auto it = f.node->find(name);
    if (it == f.node->end()) FailAt(path, "missing");
    return {&*it, path};
  }
  if (!f.node->is_array()) FailAt(f.path, "expected an array");
  std::string path = f.path + "[" + std::to_string(f.next) + "]";
  if (f.next >= f.node->size()) FailAt(path, "missing");
  return {&(*f.node)[f.next++], path};
}

// Accepts only JSON integers that fit T; 5.0 is refused rather than converted. For a byte, 300
// fails the unsigned test against 255, and -1 fails the signed test against the minimum of 0.
template <class T>
T JsonComposeVisitor::Integer(const char* name, const char* what) {
  auto [j, path] = Take(name);
  if (j->is_number_integer()) {
    if (j->is_number_unsigned()) {
      auto u = j->get<uint64_t>();
      if (u <= static_cast<uint64_t>(std::numeric_limits<T>::max())) return static_cast<T>(u);
    } else {
      auto s = j->get<int64_t>();
      // The s < 0 test has to come before the cast: -1 as uint64_t is larger than any maximum and
      // would be refused even for a signed T.
      if (s >= static_cast<int64_t>(std::numeric_limits<T>::min()) &&
          (s < 0 || static_cast<uint64_t>(s) <= static_cast<uint64_t>(std::numeric_limits<T>::max())))
        return static_cast<T>(s);
    }
  }
  FailAt(path, std::string("expected ") + what);
}

void JsonComposeVisitor::Int(const char* name, int32_t& v) {
  v = Integer<int32_t>(name, "a signed 32-bit integer");
  out_.WriteInt(v);
}
void JsonComposeVisitor::UInt(const char* name, uint32_t& v) {
  v = Integer<uint32_t>(name, "an unsigned 32-bit integer");
  out_.WriteUInt(v);
}
void JsonComposeVisitor::Int64(const char* name, int64_t& v) {
  v = Integer<int64_t>(name, "a 64-bit integer");
  out_.WriteInt64(v);
}
void JsonComposeVisitor::Byte(const char* name, uint8_t& v) {
  v = Integer<uint8_t>(name, "a byte (0-255)");
  out_.WriteByte(v);
}

void JsonComposeVisitor::Pair(const char* name, int32_t& first, int32_t& second) {
  auto [j, path] = Take(name);
  // The pair gets a frame of its own so that the two nameless reads below take elements 0 and 1.
  // The size must be exactly 2, or a third element would be dropped silently.
  stack_.push_back({j, path});
  if (!j->is_array() || j->size() != 2) FailAt(path, "expected [first, second]");
  first = Integer<int32_t>(nullptr, "a signed 32-bit integer");
  second = Integer<int32_t>(nullptr, "a signed 32-bit integer");
  stack_.pop_back();
  out_.WritePair(first, second);
}

void JsonComposeVisitor::Float(const char* name, float& v) {
  auto [j, path] = Take(name);
  if (j->is_number()) {
    // A dumped float was widened to double exactly, so narrowing restores the same value; a
    // hand-written number is rounded to float.
    v = static_cast<float>(j->get<double>());
  } else if (j->is_object() && j->contains("float32Bits") && (*j)["float32Bits"].is_string()) {
    auto bytes = Unhex((*j)["float32Bits"].get<std::string>());
    if (!bytes || bytes->size() != 4) FailAt(path, "float32Bits must be 8 hex digits");
    // The hex text has the most significant byte first, as %08x prints it: "7f800000" gives bytes
    // 7f 80 00 00 and the bits 0x7f800000, whatever the host's byte order.
    uint32_t bits = (uint32_t{(*bytes)[0]} << 24) | (uint32_t{(*bytes)[1]} << 16) |
                    (uint32_t{(*bytes)[2]} << 8) | (*bytes)[3];
    v = std::bit_cast<float>(bits);
  } else {
    FailAt(path, "expected a number");
  }
  out_.WriteFloat(v);
}

// Reverses ReadStringJson. In the spelled-out form only "utf16le" is required: without "marker"
// the RawString default stays, and without "lengthBytes" the canonical form for the text's size is
// used.
RawString JsonComposeVisitor::StringValue(const Json& j, const std::string& path) {
  RawString raw;
  if (j.is_string()) {
    auto units = Utf8ToUtf16(j.get<std::string>());
    if (!units) FailAt(path, "not valid UTF-8");
    raw.units = std::move(*units);
    raw.form = CanonicalLengthForm(raw.units.size());
    return raw;
  }
  if (!j.is_object() || !j.contains("utf16le") || !j["utf16le"].is_string())
    FailAt(path, "expected a string or {\"utf16le\": hex, \"marker\": hex, \"lengthBytes\": 1|2|4}");
  auto bytes = Unhex(j["utf16le"].get<std::string>());
  if (!bytes || bytes->size() % 2) FailAt(path + ".utf16le", "expected hex of whole code units");
  raw.units.resize(bytes->size() / 2);
  std::memcpy(raw.units.data(), bytes->data(), bytes->size());
  if (j.contains("marker")) {
    auto marker = j["marker"].is_string() ? Unhex(j["marker"].get<std::string>()) : std::nullopt;
    if (!marker || marker->size() != 3) FailAt(path + ".marker", "expected 3 bytes of hex");
    std::copy(marker->begin(), marker->end(), raw.marker.begin());
  }
  raw.form = CanonicalLengthForm(raw.units.size());
  if (j.contains("lengthBytes")) {
    const Json& f = j["lengthBytes"];
    if (f == 1 || f == 2 || f == 4)
      raw.form = static_cast<LengthForm>(f.get<int>());
    else
      FailAt(path + ".lengthBytes", "expected 1, 2 or 4");
  }
  return raw;
}

void JsonComposeVisitor::String(const char* name, qv_string& v) {
  auto [j, path] = Take(name);
  RawString raw = StringValue(*j, path);
  ApplyStoredString(raw.units, &v);
  // The raw form is written, not v, so an unusual marker or length form survives the round trip.
  out_.WriteRawString(raw);
}

// Loads the file an embedded block refers to. Size and hash are optional, but when present they
// must match, so replacing an extracted file means updating or removing both.
ByteBlock JsonComposeVisitor::BytesValue(const Json& j, const std::string& path) {
  if (!j.is_object()) FailAt(path, "expected an object");
  auto sizeIt = j.find("size");
  if (sizeIt != j.end() && *sizeIt == 0 && !j.contains("file")) return {};
  auto fileIt = j.find("file");
  if (fileIt == j.end() || !fileIt->is_string())
    FailAt(path, "an embedded file needs \"file\" (a path relative to the JSON file)");
  const std::filesystem::path named = fileIt->get<std::string>();
  std::filesystem::path file = baseDir_ / named;
  std::error_code ec;
  // A relative name not found beside the JSON is tried against the working directory. An absolute
  // name already replaced the base folder when the two were joined with /.
  if (!std::filesystem::exists(file, ec) && named.is_relative() && std::filesystem::exists(named, ec)) file = named;
  if (!std::filesystem::is_regular_file(file, ec)) FailAt(path + ".file", "no such file: " + file.string());
  auto fileSize = std::filesystem::file_size(file, ec);
  if (ec || fileSize > kMaxComposedFileBytes) FailAt(path + ".file", "cannot read " + file.string());
  std::vector<uint8_t> bytes(fileSize);
  std::ifstream in(file, std::ios::binary);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(fileSize));
  if (!in) FailAt(path + ".file", "cannot read " + file.string());
  if (sizeIt != j.end() && (!sizeIt->is_number_unsigned() || sizeIt->get<uint64_t>() != fileSize))
    FailAt(path + ".size", "the file has " + std::to_string(fileSize) + " bytes");
  if (j.contains("sha256") && j["sha256"] != Sha256Hex(bytes))
    FailAt(path + ".sha256", "does not match " + file.string());
  return ByteBlock::Adopt(std::move(bytes));
}

void JsonComposeVisitor::Blob(const char* name, NamedBlob& v) {
  auto [j, path] = Take(name);
  v.data = BytesValue(*j, path);
  out_.WriteBytes(v.data.span());
  if (!j->contains("name")) FailAt(path + ".name", "missing");
  RawString raw = StringValue((*j)["name"], path + ".name");
  ApplyStoredString(raw.units, &v.name);
  out_.WriteRawString(raw);
}

void JsonComposeVisitor::Resource(const char* name, ResourceRecord& v) {
  auto [j, path] = Take(name);
  // With this node on the stack, Integer and String find their members by name, and BytesValue
  // reads the size, hash and file from the same node. The write order must match the read order in
  // the dump: id, library name, data, key.
  stack_.push_back({j, path});
  v.resourceId = Integer<int32_t>("resourceId", "a signed 32-bit integer");
  out_.WriteInt(v.resourceId);
  String("libraryName", v.libraryName);
  v.data = BytesValue(*j, path);
  out_.WriteBytes(v.data.span());
  String("key", v.key);
  stack_.pop_back();
}

void JsonComposeVisitor::Header(SectionTag& tag) {
  qv_string name(tag.ClassName());
  String("class", name);
  tag.SetClassName(name);
  tag.version = Integer<int32_t>("version", "a signed 32-bit integer");
  out_.WriteInt(tag.version);
}

// The item count comes from the JSON array, not from the object being filled. It is capped at the
// int32_t maximum because the stored count is signed.
uint32_t JsonComposeVisitor::BeginList(const char* name, size_t, size_t) {
  auto [j, path] = Take(name);
  if (!j->is_array()) FailAt(path, "expected an array");
  if (j->size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) FailAt(path, "too many items");
  stack_.push_back({j, path});
  out_.WriteCount(j->size());
  return static_cast<uint32_t>(j->size());
}

void JsonComposeVisitor::EndList() { stack_.pop_back(); }

void JsonComposeVisitor::BeginObject(const char* name) {
  auto [j, path] = Take(name);
  if (!j->is_object()) FailAt(path, "expected an object");
  // The stack also holds the root and every open list, not just records, so the bound is four
  // times the record depth.
  if (stack_.size() > static_cast<size_t>(kMaxRecordDepth) * 4) FailAt(path, "nested too deeply");
  stack_.push_back({j, path});
}

void JsonComposeVisitor::EndObject() { stack_.pop_back(); }

}  // namespace lumen
