// The document stream: the byte encodings of scene documents, read with
// bounds checks (QV_IOF_R) and written back identically (QV_IOF_W).
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "document/byte_block.h"
#include "document/load_error.h"
#include "document/wide_string.h"

namespace lumen {

// An embedded file with its name or source path (background music, GUID pictures).
struct NamedBlob {
  qv_string name;
  ByteBlock data;
  bool operator==(const NamedBlob&) const = default;
};

// One embedded file of the resource store.
struct ResourceRecord {
  int32_t resourceId = 0;
  qv_string libraryName;
  ByteBlock data;
  qv_string key;
  bool operator==(const ResourceRecord&) const = default;
};

// How a string was stored, kept so tools can write back exactly what they read.
enum class LengthForm : uint8_t { kByte = 1, kWord = 2, kDword = 4 };

struct RawString {
  std::array<uint8_t, 3> marker{0xFF, 0xFE, 0xFF};
  LengthForm form = LengthForm::kByte;
  std::u16string units;  // every stored code unit, zeros included
};

// The shortest length form for a string of `length` code units.
LengthForm CanonicalLengthForm(uint64_t length);
// What a stored string means once read: the text up to its first zero.
// Returns false when the stored length is 0 (the destination keeps its value).
bool ApplyStoredString(const std::u16string& units, qv_string* destination);

// Nesting deeper than this many records is refused.
inline constexpr int kMaxRecordDepth = 64;

// Bounded reader over a memory span. Every read checks the end of the data
// and every count is checked against the bytes that remain before anything
// is allocated; any violation throws LoadError.
class QV_IOF_R {
 public:
  // `owner` keeps `bytes` alive; blocks read from the stream share it.
  QV_IOF_R(std::span<const uint8_t> bytes, std::shared_ptr<const void> owner = nullptr)
      : begin_(bytes.data()), cur_(bytes.data()), end_(bytes.data() + bytes.size()),
        owner_(std::move(owner)) {}

  void ReadResource(ResourceRecord* out);
  void ReadBlob(NamedBlob* out);
  void ReadString(qv_string* out);
  void ReadInt64(int64_t* out) { ReadLE(out); }
  void ReadFloat(float* out) { ReadLE(out); }
  void ReadPair(int32_t* first, int32_t* second) { ReadLE(first); ReadLE(second); }
  void ReadInt(int32_t* out) { ReadLE(out); }
  void ReadUInt(uint32_t* out) { ReadLE(out); }
  void ReadBool(uint8_t* out) { ReadLE(out); }
  void ReadByte(uint8_t* out) { ReadLE(out); }
  void ReadULong(uint32_t* out) { ReadLE(out); }

  // A string exactly as stored.
  void ReadRawString(RawString* out);
  // Reads a string and hands its text (cut at a stored zero) to `use`; a
  // zero length hands nothing. Short strings are decoded without allocating.
  template <class Use>
  void ReadStringWith(Use&& use) {
    const auto [text, length] = ReadStringBytes();
    if (length == 0) return;
    const size_t used = UnitsBeforeZero(text, length);
    char16_t small[64];
    std::u16string large;
    char16_t* units = small;
    if (used > 64) {
      large.resize(used);
      units = large.data();
    }
    std::memcpy(units, text, used * 2);
    use(std::u16string_view(units, used));
  }
  // A byte count followed by that many bytes.
  ByteBlock ReadBytes();
  // A list count: a signed 32-bit value that must be >= 0 and leave room for
  // `count` items of at least `min_item_bytes` each.
  uint32_t ReadCount(size_t min_item_bytes);

  void EnterRecord();
  void LeaveRecord() { --depth_; }

  size_t Offset() const { return static_cast<size_t>(cur_ - begin_); }
  size_t Remaining() const { return static_cast<size_t>(end_ - cur_); }
  [[noreturn]] void Fail(const std::string& what) const;

 private:
  // The code units of a string as stored: start and count.
  std::pair<const uint8_t*, uint32_t> ReadStringBytes();
  // How many of the `length` stored code units come before the first zero (the text a string means).
  static size_t UnitsBeforeZero(const uint8_t* text, uint32_t length) {
    // Four units a step while none of them is zero (the test below is not
    // zero exactly when one of the word's 16-bit lanes is), then one at a
    // time to find the zero.
    size_t used = 0;
    for (uint64_t units; used + 4 <= length; used += 4) {
      std::memcpy(&units, text + 2 * used, 8);
      if (((units - 0x0001000100010001u) & ~units & 0x8000800080008000u) != 0) break;
    }
    for (uint16_t unit; used < length; ++used) {
      std::memcpy(&unit, text + 2 * used, 2);
      if (unit == 0) break;
    }
    return used;
  }
  void Need(size_t n) const {
    if (n > Remaining()) Fail("read of " + std::to_string(n) + " bytes past the end");
  }
  template <class T>
  void ReadLE(T* out) {
    Need(sizeof(T));
    std::memcpy(out, cur_, sizeof(T));  // the document is little-endian, as is every host we build for
    cur_ += sizeof(T);
  }

  const uint8_t* begin_;
  const uint8_t* cur_;
  const uint8_t* end_;
  std::shared_ptr<const void> owner_;
  int depth_ = 0;
};

// Writer producing the same encodings (the authoring side; tools and tests).
class QV_IOF_W {
 public:
  void WriteResource(const ResourceRecord& r);
  void WriteBlob(const NamedBlob& b);
  void WriteString(const qv_string& s);
  void WriteInt64(int64_t v) { WriteLE(v); }
  void WriteFloat(float v) { WriteLE(v); }
  void WritePair(int32_t a, int32_t b) { WriteLE(a); WriteLE(b); }
  void WriteInt(int32_t v) { WriteLE(v); }
  void WriteUInt(uint32_t v) { WriteLE(v); }
  void WriteBool(uint8_t v) { WriteLE(v); }
  void WriteByte(uint8_t v) { WriteLE(v); }
  void WriteULong(uint32_t v) { WriteLE(v); }

  void WriteRawString(const RawString& s);
  void WriteBytes(std::span<const uint8_t> bytes);
  void WriteCount(size_t count);

  const std::vector<uint8_t>& Bytes() const { return out_; }
  std::vector<uint8_t> Take() { return std::move(out_); }

 private:
  template <class T>
  void WriteLE(T v) {
    const auto* p = reinterpret_cast<const uint8_t*>(&v);
    out_.insert(out_.end(), p, p + sizeof(T));
  }
  std::vector<uint8_t> out_;
};

}  // namespace lumen
