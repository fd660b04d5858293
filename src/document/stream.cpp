/*
 * Reads and writes the length-prefixed encodings of strings, byte blocks, records and counts. The
 * reader moves one cursor, cur_, forward and checks each length against the remaining bytes before
 * using it; Fail throws with the current offset. Fields carry no tags here, so each Write method
 * must emit the same fields in the same order as its Read counterpart.
 */
#include "document/stream.h"

#include <limits>

namespace lumen {

LengthForm CanonicalLengthForm(uint64_t length) {
  // 0xFF in the length byte announces a longer form, so 254 is the last length that fits a byte;
  // likewise 65534 is the last for a word.
  if (length < 255) return LengthForm::kByte;
  if (length < 65535) return LengthForm::kWord;
  return LengthForm::kDword;
}

bool ApplyStoredString(const std::u16string& units, qv_string* destination) {
  if (units.empty()) return false;  // a zero length keeps the destination's value
  size_t zero = units.find(u'\0');
  // With no zero present, `zero` is npos and the whole string is copied.
  destination->assign(units, 0, zero);
  return true;
}

void QV_IOF_R::Fail(const std::string& what) const {
  throw LoadError(what + " at offset " + std::to_string(Offset()));
}

void QV_IOF_R::EnterRecord() {
  if (++depth_ > kMaxRecordDepth) {
    // A refused record is not counted, so depth_ matches the records really entered.
    --depth_;
    Fail("records nested deeper than " + std::to_string(kMaxRecordDepth));
  }
}

void QV_IOF_R::ReadRawString(RawString* out) {
  // Covers the three marker bytes and the length byte, which are then taken without further
  // checks.
  Need(4);
  std::memcpy(out->marker.data(), cur_, 3);  // marker bytes are skipped unchecked
  cur_ += 3;
  uint32_t length = *cur_++;
  out->form = LengthForm::kByte;
  // Bytes FF 2C 01 give 300 units in word form; FF FF FF means a 32-bit length follows.
  if (length == 0xFF) {
    uint16_t word;
    ReadLE(&word);
    length = word;
    out->form = LengthForm::kWord;
    if (word == 0xFFFF) {
      ReadLE(&length);
      out->form = LengthForm::kDword;
    }
  }
  // Halving the remainder avoids overflow from doubling `length`, and the check precedes the
  // resize so a bad length cannot cause a huge allocation.
  if (length > Remaining() / 2) Fail("string of " + std::to_string(length) + " code units past the end");
  out->units.resize(length);
  std::memcpy(out->units.data(), cur_, size_t{length} * 2);
  cur_ += size_t{length} * 2;
}

std::pair<const uint8_t*, uint32_t> QV_IOF_R::ReadStringBytes() {
  Need(4);
  cur_ += 3;  // marker bytes are skipped unchecked
  uint32_t length = *cur_++;
  if (length == 0xFF) {
    uint16_t word;
    ReadLE(&word);
    length = word;
    if (word == 0xFFFF) ReadLE(&length);
  }
  if (length > Remaining() / 2) Fail("string of " + std::to_string(length) + " code units past the end");
  // Points into the stream's own bytes and may be unaligned for char16_t, so ReadStringWith copies
  // the units out.
  const uint8_t* text = cur_;
  cur_ += size_t{length} * 2;
  return {text, length};
}

void QV_IOF_R::ReadString(qv_string* out) {
  // Same encoding as ReadRawString; a zero length keeps the destination's value.
  ReadStringWith([out](std::u16string_view text) { out->assign(text); });
}

ByteBlock QV_IOF_R::ReadBytes() {
  uint32_t n;
  ReadLE(&n);
  if (n > Remaining()) Fail("block of " + std::to_string(n) + " bytes past the end");
  const uint8_t* p = cur_;
  cur_ += n;
  if (n == 0) return {};
  // With an owner the block shares the stream's memory; without one it takes a copy, since nothing
  // here keeps the bytes alive.
  if (owner_) return ByteBlock(owner_, p, n);
  return ByteBlock::Copy({p, n});
}

void QV_IOF_R::ReadBlob(NamedBlob* out) {
  // The data comes before the name in the stream, the reverse of the struct's order.
  out->data = ReadBytes();
  ReadString(&out->name);
}

void QV_IOF_R::ReadResource(ResourceRecord* out) {
  ReadInt(&out->resourceId);
  ReadString(&out->libraryName);
  out->data = ReadBytes();
  ReadString(&out->key);
}

uint32_t QV_IOF_R::ReadCount(size_t min_item_bytes) {
  int32_t count;
  ReadLE(&count);
  if (count < 0) Fail("negative count " + std::to_string(count));
  // Dividing avoids overflow: with 39 bytes left and 4-byte items, 39 / 4 = 9, so a count of 10
  // fails. A minimum of 0 skips the check.
  if (min_item_bytes > 0 && static_cast<uint64_t>(count) > Remaining() / min_item_bytes)
    Fail("count " + std::to_string(count) + " larger than the bytes that remain");
  return static_cast<uint32_t>(count);
}

void QV_IOF_W::WriteRawString(const RawString& s) {
  out_.insert(out_.end(), s.marker.begin(), s.marker.end());
  const uint64_t length = s.units.size();
  // A form longer than necessary is kept, so a string from ReadRawString is written back byte for
  // byte.
  LengthForm form = s.form;
  // A form too small for the length cannot be written; fall back to the one that fits.
  if (static_cast<int>(CanonicalLengthForm(length)) > static_cast<int>(form)) form = CanonicalLengthForm(length);
  switch (form) {
    case LengthForm::kByte:
      WriteLE(static_cast<uint8_t>(length));
      break;
    case LengthForm::kWord:
      WriteLE(uint8_t{0xFF});
      WriteLE(static_cast<uint16_t>(length));
      break;
    case LengthForm::kDword:
      WriteLE(uint8_t{0xFF});
      WriteLE(uint16_t{0xFFFF});
      WriteLE(static_cast<uint32_t>(length));
      break;
  }
  const auto* p = reinterpret_cast<const uint8_t*>(s.units.data());
  out_.insert(out_.end(), p, p + length * 2);
}

void QV_IOF_W::WriteString(const qv_string& s) {
  // The marker keeps its default bytes FF FE FF.
  RawString raw;
  raw.form = CanonicalLengthForm(s.size());
  raw.units = s;
  WriteRawString(raw);
}

void QV_IOF_W::WriteBytes(std::span<const uint8_t> bytes) {
  WriteLE(static_cast<uint32_t>(bytes.size()));
  out_.insert(out_.end(), bytes.begin(), bytes.end());
}

void QV_IOF_W::WriteBlob(const NamedBlob& b) {
  WriteBytes(b.data.span());
  WriteString(b.name);
}

void QV_IOF_W::WriteResource(const ResourceRecord& r) {
  WriteInt(r.resourceId);
  WriteString(r.libraryName);
  WriteBytes(r.data.span());
  WriteString(r.key);
}

void QV_IOF_W::WriteCount(size_t count) {
  WriteLE(static_cast<int32_t>(count));
}

}  // namespace lumen
