// The byte encodings of the document stream.
#include <gtest/gtest.h>

#include "document/stream.h"

namespace lumen {
namespace {

// Gives a braced byte list a vector type, so it can be compared with EXPECT_EQ; the call's
// parentheses also keep the list's commas from splitting the macro's arguments.
std::vector<uint8_t> Bytes(std::initializer_list<uint8_t> b) { return b; }

// The lengths sit on both sides of each change of form. Up to 254 a single byte holds the length;
// from 255 a 0xFF byte is followed by 16 bits, and from 65535 those 16 bits are 0xFFFF and 32 more
// follow. So 70000, which is 0x11170, ends in 70 11 01 00.
TEST(DocumentStream, StringLengthForms) {
  struct Case {
    size_t length;
    // Three marker bytes, the length bytes and two bytes per code unit: 300 units take 3 + 3 + 600
    // = 606.
    size_t storedBytes;
    std::vector<uint8_t> lengthBytes;  // after the three marker bytes
  };
  const Case cases[] = {
      {1, 4 + 2, {0x01}},
      {254, 4 + 508, {0xFE}},
      {255, 6 + 510, {0xFF, 0xFF, 0x00}},
      {300, 6 + 600, {0xFF, 0x2C, 0x01}},
      {65534, 6 + 131068, {0xFF, 0xFE, 0xFF}},
      {65535, 10 + 131070, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
      {70000, 10 + 140000, {0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    std::u16string text(c.length, u'a');
    // A first unit unlike the rest lets the comparison below notice text that comes back shifted
    // or reordered.
    text[0] = u'\u00e9';
    QV_IOF_W w;
    w.WriteString(text);
    const auto& out = w.Bytes();
    ASSERT_EQ(out.size(), c.storedBytes);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 3), Bytes({0xFF, 0xFE, 0xFF}));
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + 3, out.begin() + 3 + static_cast<long>(c.lengthBytes.size())),
              c.lengthBytes);
    QV_IOF_R r(out);
    std::u16string back;
    r.ReadString(&back);
    EXPECT_EQ(back, text);
    EXPECT_EQ(r.Remaining(), 0u);
  }
}

TEST(DocumentStream, StringReadingRules) {
  struct Case {
    const char* what;
    std::vector<uint8_t> stored;
    std::u16string expected;
  };
  const Case cases[] = {
      {"zero length keeps the destination", {0xFF, 0xFE, 0xFF, 0x00}, u"default"},
      {"marker bytes are not checked", {0x00, 0x11, 0x22, 0x02, 'h', 0, 'i', 0}, u"hi"},
      {"a stored zero cuts the text", {0xFF, 0xFE, 0xFF, 0x03, 'a', 0, 0, 0, 'b', 0}, u"a"},
      {"a leading zero empties it", {0xFF, 0xFE, 0xFF, 0x01, 0, 0}, u""},
      {"a longer length form than needed", {0xFF, 0xFE, 0xFF, 0xFF, 0x01, 0x00, 'z', 0}, u"z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QV_IOF_R r(c.stored);
    // Starting from a non-empty string tells a destination left alone (zero length) from one that
    // was emptied (a single stored zero unit).
    std::u16string s = u"default";
    r.ReadString(&s);
    EXPECT_EQ(s, c.expected);
    // Units after a stored zero are dropped from the text but still consumed, otherwise the next
    // field would be read from the wrong place.
    EXPECT_EQ(r.Remaining(), 0u);
  }
}

TEST(DocumentStream, PrimitivesAreLittleEndian) {
  const auto stored = Bytes({0x78, 0x56, 0x34, 0x12, 0x00, 0x00, 0x80, 0x3F, 0xFF, 0xFF, 0xFF, 0xFF,
                             0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x07, 0x2A,
                             0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00});
  QV_IOF_R r(stored);
  uint32_t u;
  float f;
  int32_t i, a, b;
  int64_t l;
  uint8_t flag, byte;
  r.ReadUInt(&u);
  r.ReadFloat(&f);
  r.ReadInt(&i);
  r.ReadInt64(&l);
  // The stored byte comes back as it is: 7 stays 7 and is not reduced to 1.
  r.ReadBool(&flag);
  r.ReadByte(&byte);
  r.ReadPair(&a, &b);
  EXPECT_EQ(u, 0x12345678u);
  EXPECT_EQ(f, 1.0f);
  EXPECT_EQ(i, -1);
  EXPECT_EQ(l, 0x0807060504030201LL);
  EXPECT_EQ(flag, 7);
  EXPECT_EQ(byte, 42);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  // The reads above take 4 + 4 + 4 + 8 + 1 + 1 + 8 = 30 bytes, the whole buffer, so one more byte
  // must throw.
  EXPECT_THROW(r.ReadByte(&byte), LoadError);
}

TEST(DocumentStream, BlobsAndResourceRecords) {
  QV_IOF_W w;
  w.WriteResource({7, u"common_res.dll", ByteBlock::Copy(Bytes({1, 2, 3})), u"key.png"});
  // The empty library name still costs 4 bytes, the marker and a zero length, so this record takes
  // 4 + 4 + 4 + 4 + 10 = 26.
  w.WriteResource({0, u"", {}, u"empty"});
  w.WriteBlob({u"song.mp3", {}});
  const auto stored = w.Take();
  // id, library string, count, data, key; an empty record is followed directly by its key.
  EXPECT_EQ(stored.size(), (4 + 4 + 28 + 4 + 3 + 4 + 14) + (4 + 4 + 4 + 4 + 10) + (4 + 4 + 16));

  auto owner = std::make_shared<std::vector<uint8_t>>(stored);
  QV_IOF_R r(*owner, owner);
  ResourceRecord rec, empty;
  empty.data = ByteBlock::Copy(Bytes({9}));  // replaced: an empty block leaves no data behind
  NamedBlob blob;
  r.ReadResource(&rec);
  r.ReadResource(&empty);
  r.ReadBlob(&blob);
  EXPECT_EQ(rec.resourceId, 7);
  EXPECT_EQ(rec.libraryName, u"common_res.dll");
  EXPECT_EQ(std::vector<uint8_t>(rec.data.span().begin(), rec.data.span().end()), Bytes({1, 2, 3}));
  EXPECT_EQ(rec.key, u"key.png");
  // Blocks point into the document buffer rather than copying it.
  EXPECT_GE(rec.data.data(), owner->data());
  EXPECT_LT(rec.data.data(), owner->data() + owner->size());
  EXPECT_EQ(empty.data.data(), nullptr);
  EXPECT_EQ(empty.key, u"empty");
  EXPECT_EQ(blob.name, u"song.mp3");
  EXPECT_EQ(r.Remaining(), 0u);
}

// A count is accepted only if that many items of the minimum size fit in the bytes left: with 8
// left, 2 x 4 passes and 3 x 4 throws. This stops a damaged count before anything is sized by it.
TEST(DocumentStream, CountsAndNestingAreBounded) {
  struct Case {
    const char* what;
    std::vector<uint8_t> stored;
    size_t minItem;
    bool ok;
  };
  const Case cases[] = {
      {"zero", {0, 0, 0, 0}, 8, true},
      {"fits exactly", {2, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}, 4, true},
      {"one item too many", {3, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}, 4, false},
      {"2^31 - 1", {0xFF, 0xFF, 0xFF, 0x7F}, 1, false},
      {"negative", {0xFF, 0xFF, 0xFF, 0xFF}, 1, false},
      {"cut count", {1, 0}, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QV_IOF_R r(c.stored);
    if (c.ok)
      EXPECT_NO_THROW(r.ReadCount(c.minItem));
    else
      EXPECT_THROW(r.ReadCount(c.minItem), LoadError);
  }
  QV_IOF_R r({});
  // Entering exactly kMaxRecordDepth records is allowed; the limit is broken by the next one.
  for (int i = 0; i < kMaxRecordDepth; ++i) r.EnterRecord();
  EXPECT_THROW(r.EnterRecord(), LoadError);
}

TEST(DocumentStream, LoadErrorCarriesTheMediaCodeAndMessage) {
  QV_IOF_R r(Bytes({1, 2}));
  uint32_t v;
  try {
    r.ReadUInt(&v);
    // Reached only if reading four bytes from two did not throw.
    FAIL() << "read past the end";
  } catch (const LoadError& e) {
    EXPECT_EQ(e.Code(), 0x8200000Bu);
    EXPECT_STREQ(e.what(), "Could not load required media.");
    // The message stays fixed, while the actual cause is found in the detail.
    EXPECT_NE(e.Detail().find("past the end"), std::string::npos);
  }
}

}  // namespace
}  // namespace lumen

namespace lumen {
namespace {

// Names and link paths are compared a word at a time, then unit by unit:
// a difference in any code unit, in either part, or a length alone tells
// them apart; neither the strings' alignment nor their end changes that.
TEST(DocumentText, SameTextComparesEveryCodeUnit) {
  const std::u16string base = u"C:\\Pictures\\a.jpg";  // 17 units: four words and a tail
  EXPECT_TRUE(SameText(base, base));
  EXPECT_TRUE(SameText(u"", u""));
  // The first 16 units fill four whole words that all match, so only the length differs.
  EXPECT_FALSE(SameText(base, base.substr(0, 16)));
  // Lengths 1 to 17 cover texts shorter than a word and tails of zero to three units.
  for (size_t length = 1; length <= base.size(); ++length) {
    const std::u16string text = base.substr(0, length);
    std::u16string copy = u"x" + text;  // the same units at another alignment
    // The view is taken before substr, so it points one unit into the copy; substr on the string
    // itself would make a new string and lose the offset.
    EXPECT_TRUE(SameText(text, std::u16string_view(copy).substr(1))) << length;
    for (size_t at = 0; at < length; ++at) {
      std::u16string other = text;
      // For example 'C' turns from 0x0043 into 0x0143, which a comparison of low bytes would miss.
      other[at] = static_cast<char16_t>(other[at] ^ 0x0100);  // the high byte only
      EXPECT_FALSE(SameText(text, other)) << length << " units, unit " << at;
    }
  }
}

}  // namespace
}  // namespace lumen
