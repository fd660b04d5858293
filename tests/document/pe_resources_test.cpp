/*
 * Checks resource lookup in PE images and the document loading built on it. Images come from the
 * builder, and its recorded placements let a test overwrite one exact field and then compare the
 * lookup status with the expected one. The first half calls the lookup functions directly, on
 * valid, corrupted, truncated and byte-damaged images. The second half goes through the loaders,
 * from memory and from files in a temporary directory, where a failed lookup in an executable must
 * surface as a LoadError, while bytes that don't look like an executable are taken whole as a raw
 * document.
 */
#include "document/pe_resources.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "document/document_source.h"
#include "document/load_error.h"
#include "document/pe_image_builder.h"

namespace lumen {
namespace {

using test::BuildPeImage;
using test::Bytes;
using test::PeImage;
using test::PeImageOptions;
using test::PeResourceItem;
using test::PeResourceType;

const std::vector<uint8_t> kDocument = Bytes("scene document body\x01\x02\x03 with tail");
const std::vector<uint8_t> kPictureA = Bytes("picture two");
const std::vector<uint8_t> kPictureB407 = Bytes("picture five, German");
const std::vector<uint8_t> kPictureB409 = Bytes("picture five, English");
const std::vector<uint8_t> kRcData = Bytes("raw data 107 under the numeric type");
const std::vector<uint8_t> kDecoy = Bytes("decoy");

// Several string and numeric types, several ids, one id with two languages.
std::vector<PeResourceItem> StandardResources() {
  // The list is deliberately not in tree order, since the builder sorts it: 0x407 ends up before
  // 0x409 under id 5, which makes the German picture the first language there. Ids 107 and 1 recur
  // under several types, so a lookup that ignored the type would return the wrong bytes.
  return {
      {u"QVD", 107, 0x409, kDocument},
      {u"QVD", 2, 0x409, kPictureA},
      {u"QVD", 5, 0x409, kPictureB409},
      {u"QVD", 5, 0x407, kPictureB407},
      {u"QVDX", 107, 0x409, Bytes("QVDX document")},
      {u"QV", 107, 0x409, Bytes("QV document")},
      {10u, 107, 0x409, kRcData},
      {10u, 1, 0x409, kDecoy},
      {3u, 1, 0x409, Bytes("icon")},
  };
}

// A span has no equality operator, so results are copied before they are compared.
std::vector<uint8_t> ToVector(std::span<const uint8_t> s) { return {s.begin(), s.end()}; }

// Picks the overload from the alternative that the variant holds, so one table can mix string and
// numeric types.
PeLookup Lookup(std::span<const uint8_t> image, const PeResourceType& type, uint32_t id) {
  if (type.index() == 0) return LocatePeResource(image, std::get<0>(type), id);
  return LocatePeResource(image, std::get<1>(type), id);
}

struct Format {
  const char* name;
  bool pe32Plus;
};
// The data directories start at a different offset in each format, 96 or 112 bytes into the
// optional header, so lookups are run on both.
constexpr Format kFormats[] = {{"PE32", false}, {"PE32+", true}};

// --- Lookups in valid images ----------------------------------------------

TEST(PeResources, FindsResourcesByStringAndNumericTypeInBothFormats) {
  struct Case {
    const char* label;
    PeResourceType type;
    uint32_t id;
    // Empty when the lookup must fail; the status then says at which level of the tree it stopped.
    std::optional<std::vector<uint8_t>> expected;
    PeLookupStatus status;
  };
  // The type is matched before the id, so a missing id is reported only under an existing type. Id
  // 1 exists under types 3 and 10 but not under QVD, and 0x409 occurs only one level deeper, as a
  // language.
  const Case cases[] = {
      {"QVD 107", u"QVD", 107, kDocument, PeLookupStatus::kFound},
      {"QVD 2", u"QVD", 2, kPictureA, PeLookupStatus::kFound},
      {"first language of QVD 5", u"QVD", 5, kPictureB407, PeLookupStatus::kFound},
      {"longer name sharing the prefix", u"QVDX", 107, Bytes("QVDX document"), PeLookupStatus::kFound},
      {"shorter name sharing the prefix", u"QV", 107, Bytes("QV document"), PeLookupStatus::kFound},
      {"numeric type with the same id", kPeResourceTypeRcData, 107, kRcData, PeLookupStatus::kFound},
      {"numeric type, other id", kPeResourceTypeRcData, 1, kDecoy, PeLookupStatus::kFound},
      {"lower-case name", u"qvd", 107, std::nullopt, PeLookupStatus::kTypeNotFound},
      {"mixed-case name", u"Qvd", 107, std::nullopt, PeLookupStatus::kTypeNotFound},
      {"name with a trailing NUL", std::u16string(u"QVD\0", 4), 107, std::nullopt, PeLookupStatus::kTypeNotFound},
      {"empty name", u"", 107, std::nullopt, PeLookupStatus::kTypeNotFound},
      {"prefix of every string type", u"Q", 107, std::nullopt, PeLookupStatus::kTypeNotFound},
      {"every string type is a prefix of it", u"QVDXY", 107, std::nullopt, PeLookupStatus::kTypeNotFound},
      {"missing id", u"QVD", 999, std::nullopt, PeLookupStatus::kIdNotFound},
      {"id only under another type", u"QVD", 1, std::nullopt, PeLookupStatus::kIdNotFound},
      {"missing numeric type", 11u, 107, std::nullopt, PeLookupStatus::kTypeNotFound},
      {"numeric id of a language, not an id", u"QVD", 0x409, std::nullopt, PeLookupStatus::kIdNotFound},
  };
  for (const Format& format : kFormats) {
    const PeImage image = BuildPeImage(StandardResources(), PeImageOptions{format.pe32Plus});
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(format.name) + ": " + c.label);
      const PeLookup lookup = Lookup(image.bytes, c.type, c.id);
      EXPECT_EQ(lookup.status, c.status);
      // The optional form must agree with the status form above on the same input.
      const auto found = c.type.index() == 0 ? FindPeResource(image.bytes, std::get<0>(c.type), c.id)
                                             : FindPeResource(image.bytes, std::get<1>(c.type), c.id);
      // Fatal, because the lines below dereference both optionals on the strength of this match.
      ASSERT_EQ(found.has_value(), c.expected.has_value());
      if (!found) continue;
      EXPECT_EQ(ToVector(*found), *c.expected);
    }

    // The bytes are a view into the image at the data's file offset, which
    // differs from its RVA: the RVA went through the section table.
    SCOPED_TRACE(format.name);
    const auto& doc = image.Find(PeResourceType(u"QVD"), 107, 0x409);
    const auto found = FindPeResource(image.bytes, u"QVD", 107);
    ASSERT_TRUE(found);
    // Comparing addresses, not contents, shows that nothing was copied.
    EXPECT_EQ(found->data(), image.bytes.data() + doc.data);
    // By default the two differ by 0x3000 - 0x400 = 0x2C00, so an RVA used directly as a file
    // offset would give another address.
    EXPECT_NE(image.Get32(doc.dataEntry), doc.data);

    // A numeric lookup must not match a string entry whose name field happens
    // to hold the same 32-bit value.
    const uint32_t nameField = image.Get32(doc.typeEntry);
    // Makes sure the check below really uses a string entry; with the top bit clear it would prove
    // nothing.
    ASSERT_NE(nameField & 0x80000000u, 0u);
    EXPECT_FALSE(FindPeResource(image.bytes, nameField, 107));
  }
}

TEST(PeResources, ImageWithoutResourcesHasNoResourceDirectory) {
  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.name);
    const PeImage image = BuildPeImage({}, PeImageOptions{format.pe32Plus});
    EXPECT_TRUE(LooksLikePeImage(image.bytes));
    // The builder leaves both the RVA and the size of the directory at zero here, which is a
    // different answer from a type that is missing in an existing tree.
    EXPECT_EQ(LocatePeResource(image.bytes, u"QVD", 107).status, PeLookupStatus::kNoResourceDirectory);
    EXPECT_FALSE(FindPeResource(image.bytes, kPeResourceTypeRcData, 1));
  }
}

TEST(PeResources, EmptyResourceIsFoundAsEmpty) {
  // Id 2 sorts first, so the empty resource is laid out last and its data RVA equals the end of
  // the section. A range of length zero starting exactly there must be accepted.
  const PeImage image = BuildPeImage({{u"QVD", 107, 0x409, {}}, {u"QVD", 2, 0x409, kPictureA}});
  const auto found = FindPeResource(image.bytes, u"QVD", 107);
  // Found but empty and not found are separate results: the optional holds a span of size zero.
  ASSERT_TRUE(found);
  EXPECT_TRUE(found->empty());
  EXPECT_EQ(ToVector(FindPeResource(image.bytes, u"QVD", 2).value()), kPictureA);
}

TEST(PeResources, DataRvaMapsThroughWhicheverSectionHoldsIt) {
  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.name);
    PeImage image = BuildPeImage(StandardResources(), PeImageOptions{format.pe32Plus});
    const auto& doc = image.Find(PeResourceType(u"QVD"), 107, 0x409);
    // Point the data at the first byte of .text (a "ret").
    image.Put32(doc.dataEntry, image.textRva);
    // Length 1 keeps the range to the single code byte that the builder writes there.
    image.Put32(doc.dataEntry + 4, 1);
    const auto found = FindPeResource(image.bytes, u"QVD", 107);
    ASSERT_TRUE(found);
    // RVA 0x1000 maps to file offset 0x200 through the .text header, although the tree itself lies
    // in .rsrc.
    EXPECT_EQ(found->data(), image.bytes.data() + image.textFileOffset);
    EXPECT_EQ(ToVector(*found), std::vector<uint8_t>{0xC3});

    // With no VirtualSize, the raw size bounds the section.
    image = BuildPeImage(StandardResources(), PeImageOptions{format.pe32Plus});
    // Offset 8 of a section header is VirtualSize. The raw size is the tree size rounded up to a
    // multiple of 0x200, so it still covers the document. The placement taken above belongs to the
    // replaced image and must not be used from here on.
    image.Put32(image.resourceSectionHeader + 8, 0);
    EXPECT_EQ(ToVector(FindPeResource(image.bytes, u"QVD", 107).value()), kDocument);
  }
}

TEST(PeResources, LooksLikePeImage) {
  const PeImage pe32 = BuildPeImage(StandardResources(), PeImageOptions{false});
  const PeImage pe32Plus = BuildPeImage(StandardResources(), PeImageOptions{true});
  // Changes a copy, so the rows built from it don't affect each other or the PE32 row.
  auto withLfanew = [&](uint32_t value) {
    PeImage copy = pe32;
    copy.Put32(0x3C, value);
    return copy.bytes;
  };
  // The smallest shape accepted: a 64-byte DOS header followed by the signature.
  std::vector<uint8_t> minimal(0x44, 0);
  minimal[0] = 'M';
  minimal[1] = 'Z';
  // The offset field now holds 0x40, its other three bytes being zero. The signature fills 0x40 to
  // 0x43 and ends with the 0x44-byte buffer, so dropping one byte must make the check fail.
  minimal[0x3C] = 0x40;
  minimal[0x40] = 'P';
  minimal[0x41] = 'E';
  std::vector<uint8_t> badSignature = pe32.bytes;
  // The builder puts the signature at 0x80, so this is its second letter.
  badSignature[0x81] = 'X';
  std::vector<uint8_t> noMz = pe32.bytes;
  noMz[1] = 'X';

  struct Case {
    const char* label;
    std::vector<uint8_t> bytes;
    bool expected;
  };
  // The offset 0xFFFFFFFE is the overflow case: adding the 4 signature bytes in 32 bits gives 2,
  // which would pass a bounds check. An offset of 0 stays in range but finds "MZ" where the
  // signature should be.
  const Case cases[] = {
      {"PE32", pe32.bytes, true},
      {"PE32+", pe32Plus.bytes, true},
      {"signature at the very end", minimal, true},
      {"signature one byte short", std::vector<uint8_t>(minimal.begin(), minimal.end() - 1), false},
      {"raw document", kDocument, false},
      {"empty", {}, false},
      {"MZ alone", Bytes("MZ"), false},
      {"no MZ", noMz, false},
      {"e_lfanew past the end", withLfanew(static_cast<uint32_t>(pe32.bytes.size())), false},
      {"e_lfanew wraps around", withLfanew(0xFFFFFFFE), false},
      {"e_lfanew at the DOS header", withLfanew(0), false},
      {"wrong signature", badSignature, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(LooksLikePeImage(c.bytes), c.expected);
  }
}

// --- Corrupt images -------------------------------------------------------

// Each case damages a valid image; the lookup of QVD 107 must fail with the
// stated reason (or, for the marked leniencies, still succeed) and the
// document loader must turn the failure into a LoadError.
TEST(PeResources, CorruptImagesFailCleanly) {
  using Mutate = std::function<void(PeImage&)>;
  struct Case {
    const char* label;
    // Gets its own copy of a valid image, and takes offsets from that image's fields, so the same
    // row fits both formats.
    Mutate mutate;
    PeLookupStatus status;
  };
  const PeResourceType qvd = u"QVD";
  // Returns a copy of the placement, not a reference, so a row can keep it while it changes the
  // image. The type is captured by value along with it.
  auto doc = [qvd](const PeImage& im) { return im.Find(qvd, 107, 0x409); };
  const Case cases[] = {
      {"e_lfanew past the end", [](PeImage& im) { im.Put32(0x3C, static_cast<uint32_t>(im.bytes.size())); },
       PeLookupStatus::kNotPeImage},
      {"e_lfanew near 4 GiB", [](PeImage& im) { im.Put32(0x3C, 0xFFFFFFFC); }, PeLookupStatus::kNotPeImage},
      {"COFF header cut by e_lfanew at the end",
       [](PeImage& im) {
         // Eight bytes from the end the 4-byte signature still fits, but only 4 of the 20 COFF
         // header bytes do. The image therefore counts as PE and fails on its headers, not as an
         // unknown file.
         const size_t at = im.bytes.size() - 8;
         im.Put32(0x3C, static_cast<uint32_t>(at));
         im.bytes[at] = 'P';
         im.bytes[at + 1] = 'E';
         im.bytes[at + 2] = 0;
         im.bytes[at + 3] = 0;
       },
       PeLookupStatus::kBadHeaders},
      {"optional header size past the end", [](PeImage& im) { im.Put16(im.coffHeader + 16, 0xFFFF); },
       PeLookupStatus::kBadHeaders},
      {"optional header too small for its magic", [](PeImage& im) { im.Put16(im.coffHeader + 16, 1); },
       PeLookupStatus::kBadHeaders},
      {"unknown optional header magic", [](PeImage& im) { im.Put16(im.optionalHeader, 0x107); },
       PeLookupStatus::kBadHeaders},
      {"optional header ends before the resource directory",
       [](PeImage& im) {
         // Ends the header 4 bytes into the 8-byte resource directory entry, so the RVA is inside
         // and the size is not: 96 + 16 + 4 = 116 bytes in PE32, 132 in PE32+.
         im.Put16(im.coffHeader + 16, static_cast<uint16_t>(im.resourceDataDirectory - im.optionalHeader + 4));
       },
       PeLookupStatus::kBadHeaders},
      {"section table past the end", [](PeImage& im) { im.Put16(im.coffHeader + 2, 0xFFFF); },
       PeLookupStatus::kBadHeaders},
      {"only two data directories", [](PeImage& im) { im.Put32(im.numberOfRvaAndSizes, 2); },
       PeLookupStatus::kNoResourceDirectory},
      {"resource directory RVA zero", [](PeImage& im) { im.Put32(im.resourceDataDirectory, 0); },
       PeLookupStatus::kNoResourceDirectory},
      {"resource directory size zero", [](PeImage& im) { im.Put32(im.resourceDataDirectory + 4, 0); },
       PeLookupStatus::kNoResourceDirectory},
      {"resource RVA outside every section", [](PeImage& im) { im.Put32(im.resourceDataDirectory, 0x00F00000); },
       PeLookupStatus::kBadResourceTree},
      {"resource RVA near 4 GiB", [](PeImage& im) { im.Put32(im.resourceDataDirectory, 0xFFFFFFF8); },
       PeLookupStatus::kBadResourceTree},
      {"resource RVA in the section gap", [](PeImage& im) { im.Put32(im.resourceDataDirectory, 0x2000); },
       PeLookupStatus::kBadResourceTree},
      {"no sections", [](PeImage& im) { im.Put16(im.coffHeader + 2, 0); }, PeLookupStatus::kBadResourceTree},
      {"resource section's raw data past the end",
       [](PeImage& im) { im.Put32(im.resourceSectionHeader + 20, static_cast<uint32_t>(im.bytes.size())); },
       PeLookupStatus::kBadResourceTree},
      {"resource section's raw pointer near 4 GiB",
       [](PeImage& im) { im.Put32(im.resourceSectionHeader + 20, 0xFFFFFFF0); }, PeLookupStatus::kBadResourceTree},
      {"resource section moved to the top of the address space",
       [](PeImage& im) {
         // A zero VirtualSize makes the raw size the bound, and 0xFFFFF000 + 0xFFFFFFFF doesn't
         // fit in 32 bits. The directory RVA is moved along, so the section does start at the
         // address being looked up.
         im.Put32(im.resourceSectionHeader + 8, 0);
         im.Put32(im.resourceSectionHeader + 12, 0xFFFFF000);
         im.Put32(im.resourceSectionHeader + 16, 0xFFFFFFFF);
         im.Put32(im.resourceDataDirectory, 0xFFFFF000);
       },
       PeLookupStatus::kBadResourceTree},
      {"root id entry count huge", [](PeImage& im) { im.Put16(im.resourceFileOffset + 14, 0xFFFF); },
       PeLookupStatus::kBadResourceTree},
      {"root named entry count huge", [](PeImage& im) { im.Put16(im.resourceFileOffset + 12, 0xFFFF); },
       PeLookupStatus::kBadResourceTree},
      {"id directory count huge", [doc](PeImage& im) { im.Put16(doc(im).idDirectory + 14, 0xFFFF); },
       PeLookupStatus::kBadResourceTree},
      {"language directory count huge",
       [doc](PeImage& im) { im.Put16(doc(im).languageDirectory + 12, 0xFFFF); }, PeLookupStatus::kBadResourceTree},
      {"language directory empty",
       [doc](PeImage& im) {
         // Named and numeric entries have separate counts, and both must be zero for the directory
         // to be empty. This gets its own status because the directory itself is well formed.
         im.Put16(doc(im).languageDirectory + 12, 0);
         im.Put16(doc(im).languageDirectory + 14, 0);
       },
       PeLookupStatus::kNoLanguageEntry},
      {"type entry points back at the root",
       [doc](PeImage& im) { im.Put32(doc(im).typeEntry + 4, 0x80000000u); }, PeLookupStatus::kIdNotFound},
      {"id entry points at its own directory",
       [doc](PeImage& im) {
         // The id directory is then read as a language directory. Its entries carry the
         // subdirectory bit, where the lookup needs a leaf.
         const auto& d = doc(im);
         im.Put32(d.idEntry + 4, 0x80000000u | static_cast<uint32_t>(d.idDirectory - im.resourceFileOffset));
       },
       PeLookupStatus::kBadResourceTree},
      {"language entry points at its own directory",
       [doc](PeImage& im) {
         const auto& d = doc(im);
         // The top bit stays set, so the last level points to a directory once more. The lookup
         // must refuse this and not follow it round in a loop.
         im.Put32(d.languageEntry + 4,
                  0x80000000u | static_cast<uint32_t>(d.languageDirectory - im.resourceFileOffset));
       },
       PeLookupStatus::kBadResourceTree},
      {"type entry is a leaf", [doc](PeImage& im) { im.Put32(doc(im).typeEntry + 4, 0); },
       PeLookupStatus::kBadResourceTree},
      {"id entry is a leaf",
       [doc](PeImage& im) { im.Put32(doc(im).idEntry + 4, im.Get32(doc(im).languageEntry + 4)); },
       PeLookupStatus::kBadResourceTree},
      {"subdirectory offset past the end", [doc](PeImage& im) { im.Put32(doc(im).typeEntry + 4, 0xFFFFFFFF); },
       PeLookupStatus::kBadResourceTree},
      {"type name offset past the end", [doc](PeImage& im) { im.Put32(doc(im).typeEntry, 0xFFFFFFFF); },
       PeLookupStatus::kTypeNotFound},
      {"type name length past the end", [doc](PeImage& im) { im.Put16(doc(im).nameString, 0xFFFF); },
       PeLookupStatus::kTypeNotFound},
      {"type name running past the end of the section",
       [doc](PeImage& im) {
         // The section now ends after "QV": the name's last unit is outside it.
         const size_t end = doc(im).nameString - im.resourceFileOffset + 2 + 2 * 2;
         // The directories lie before the strings, so they stay readable and the failure comes
         // from the name comparison alone.
         im.Put32(im.resourceSectionHeader + 8, static_cast<uint32_t>(end));
       },
       PeLookupStatus::kTypeNotFound},
      {"data entry offset past the end", [doc](PeImage& im) { im.Put32(doc(im).languageEntry + 4, 0x7FFFFFF0); },
       PeLookupStatus::kBadResourceTree},
      {"data entry size past the end", [doc](PeImage& im) { im.Put32(doc(im).dataEntry + 4, 0xFFFFFFFF); },
       PeLookupStatus::kBadResourceTree},
      {"data one byte past the section",
       [doc](PeImage& im) {
         const auto& d = doc(im);
         // Counts from the document to the end of the section's exact size. In this image the
         // document starts at tree offset 656 and the tree ends at 755, so 99 bytes are left.
         const uint32_t left = im.resourceVirtualSize - static_cast<uint32_t>(d.data - im.resourceFileOffset);
         // The file has padding after the tree, so byte 100 exists in it; only the section's
         // virtual size rules it out.
         im.Put32(d.dataEntry + 4, left + 1);
       },
       PeLookupStatus::kBadResourceTree},
      {"data exactly to the end of the section (accepted)",
       [doc](PeImage& im) {
         const auto& d = doc(im);
         const uint32_t left = im.resourceVirtualSize - static_cast<uint32_t>(d.data - im.resourceFileOffset);
         // The range now runs on over the resources laid out after the document. It is accepted
         // because only the section bounds limit it, not its neighbours.
         im.Put32(d.dataEntry + 4, left);
       },
       PeLookupStatus::kFound},
      {"data RVA wraps around", [doc](PeImage& im) { im.Put32(doc(im).dataEntry, 0xFFFFFFF0); },
       PeLookupStatus::kBadResourceTree},
      {"data RVA before every section", [doc](PeImage& im) { im.Put32(doc(im).dataEntry, 0x10); },
       PeLookupStatus::kBadResourceTree},
      {"file cut inside the data",
       [doc](PeImage& im) { im.bytes.resize(doc(im).data + doc(im).dataSize - 1); },
       PeLookupStatus::kBadResourceTree},
      {"more data directories than the header holds (accepted)",
       [](PeImage& im) { im.Put32(im.numberOfRvaAndSizes, 0xFFFFFFFF); }, PeLookupStatus::kFound},
  };
  for (const Format& format : kFormats) {
    const PeImage valid = BuildPeImage(StandardResources(), PeImageOptions{format.pe32Plus});
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(format.name) + ": " + c.label);
      // A fresh copy per row keeps one row's damage out of the next.
      PeImage image = valid;
      c.mutate(image);
      // An exact-size copy, so any read past the end is a read past the allocation.
      const std::vector<uint8_t> bytes = image.bytes;
      const PeLookup lookup = LocatePeResource(bytes, u"QVD", 107);
      EXPECT_EQ(lookup.status, c.status) << PeLookupStatusText(lookup.status);
      const auto found = FindPeResource(bytes, u"QVD", 107);
      EXPECT_EQ(found.has_value(), c.status == PeLookupStatus::kFound);
      if (found) {
        // The row that enlarges the document ends up here too, so the returned length is checked
        // against the buffer as well as the start.
        EXPECT_GE(found->data(), bytes.data());
        EXPECT_LE(found->data() + found->size(), bytes.data() + bytes.size());
        continue;
      }
      // This status sends the loader down another path: there is no executable to blame, so
      // nothing is thrown.
      if (c.status == PeLookupStatus::kNotPeImage) {
        // Not recognised as an executable, so it is taken as a raw document.
        EXPECT_EQ(ToVector(DocumentBytesFromMemory(ByteBlock::Copy(bytes)).span()), bytes);
        continue;
      }
      try {
        DocumentBytesFromMemory(ByteBlock::Copy(bytes));
        // Reached only when the loader returned. It records the failure without throwing, so the
        // remaining rows still run.
        ADD_FAILURE() << "no LoadError";
      } catch (const LoadError& e) {
        // The detail has to name both the resource and the reason given by the lookup. The call
        // above passes no id, which makes it look for 107.
        EXPECT_NE(e.Detail().find("no resource QVD 107"), std::string::npos) << e.Detail();
        EXPECT_NE(e.Detail().find(PeLookupStatusText(c.status)), std::string::npos) << e.Detail();
      }
    }
  }
}

TEST(PeResources, EveryTruncationFailsUntilTheDataIsComplete) {
  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.name);
    const PeImage image = BuildPeImage({{u"QVD", 107, 0x409, kDocument}, {u"QVD", 2, 0x409, kPictureA}},
                                       PeImageOptions{format.pe32Plus});
    const auto& doc = image.Find(PeResourceType(u"QVD"), 107, 0x409);
    // The smallest file that still holds the last document byte. Id 107 is laid out after id 2, so
    // only padding follows: here the document ends at 1216 in a file of 1536 bytes.
    const size_t complete = doc.data + doc.dataSize;
    // The upper bound is inclusive, so the uncut image is tried as well.
    for (size_t n = 0; n <= image.bytes.size(); ++n) {
      const std::vector<uint8_t> cut(image.bytes.begin(), image.bytes.begin() + static_cast<std::ptrdiff_t>(n));
      const auto found = FindPeResource(cut, u"QVD", 107);
      if (n < complete) {
        ASSERT_FALSE(found) << "cut at " << n;
      } else {
        // Between these sizes the section header promises more raw data than the file holds. That
        // alone must not fail the lookup, since the requested range is complete.
        ASSERT_TRUE(found) << "cut at " << n;
        ASSERT_EQ(ToVector(*found), kDocument) << "cut at " << n;
      }
      if (n >= complete) continue;
      // The loader refuses a cut executable; cut before its signature, the
      // bytes no longer look like one and are taken whole as a raw document.
      if (n == 0 || LooksLikePeImage(cut)) {
        // Length zero belongs here although it doesn't look like an executable, because an empty
        // block is refused on its own account.
        EXPECT_THROW(DocumentBytesFromMemory(ByteBlock::Copy(cut)), LoadError) << "cut at " << n;
      } else {
        // The signature ends at 0x84, so cuts of 1 to 131 bytes arrive here and longer ones are
        // refused above.
        EXPECT_EQ(DocumentBytesFromMemory(ByteBlock::Copy(cut)).size(), n) << "cut at " << n;
      }
    }
  }
}

// Every single byte of the headers and tree set to a few hostile values: any
// lookup that still succeeds returns a range inside the image.
TEST(PeResources, SingleByteDamageNeverEscapesTheImage) {
  const std::vector<PeResourceItem> resources = {
      {u"QVD", 107, 0x409, kDocument}, {u"QVD", 5, 0x407, kPictureB407}, {10u, 107, 0x409, kRcData}};
  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.name);
    const PeImage image = BuildPeImage(resources, PeImageOptions{format.pe32Plus});
    const auto& doc = image.Find(PeResourceType(u"QVD"), 107, 0x409);
    size_t stillFound = 0;
    // Stops where the document's own data begins. The data of id 5 sorts before it and is damaged
    // too, which leaves the lookups of id 107 unaffected.
    for (size_t at = 0; at < doc.data; ++at) {
      for (uint8_t value : {uint8_t{0x00}, uint8_t{0x7F}, uint8_t{0x80}, uint8_t{0xFF}}) {
        // Starts from the intact image each time, so exactly one byte is tried at once; the copy
        // also gives the range checks below their own buffer.
        std::vector<uint8_t> bytes = image.bytes;
        bytes[at] = value;
        // One lookup compares name strings and the other plain numbers, so damage to either kind
        // of root entry is exercised.
        for (const PeResourceType& type : {PeResourceType(u"QVD"), PeResourceType(10u)}) {
          const PeLookup lookup = Lookup(bytes, type, 107);
          // A refusal is a fine outcome for damaged input; only a reported range has to be
          // checked.
          if (lookup.status != PeLookupStatus::kFound) continue;
          ++stillFound;
          ASSERT_GE(lookup.data.data(), bytes.data()) << "byte " << at << " = " << int{value};
          // The end may equal the end of the buffer, as it is one past the last byte.
          ASSERT_LE(lookup.data.data() + lookup.data.size(), bytes.data() + bytes.size())
              << "byte " << at << " = " << int{value};
        }
      }
    }
    // Most bytes (padding, unused header fields) do not matter.
    EXPECT_GT(stillFound, 0u);
  }
}

// --- Document sources -----------------------------------------------------

TEST(DocumentSource, FromMemoryPicksTheResourceOrTakesTheWholeBlock) {
  const PeImage image = BuildPeImage(StandardResources());
  const auto& doc = image.Find(PeResourceType(u"QVD"), 107, 0x409);

  ByteBlock pe = ByteBlock::Copy(image.bytes);
  // Taken before the block is replaced below, to compare addresses with it.
  const uint8_t* base = pe.data();
  ByteBlock document = DocumentBytesFromMemory(pe);
  // Id 5 has two languages, and the lower one, 0x407, is returned.
  ByteBlock picture = DocumentBytesFromMemory(pe, 5);
  EXPECT_EQ(document.data(), base + doc.data);  // a view, not a copy
  pe = ByteBlock();                             // the views keep the buffer alive
  // Read after the original block was given up, so this fails if a view doesn't share ownership of
  // the buffer.
  EXPECT_EQ(ToVector(document.span()), kDocument);
  EXPECT_EQ(ToVector(picture.span()), kPictureB407);

  ByteBlock raw = ByteBlock::Copy(kDocument);
  ByteBlock whole = DocumentBytesFromMemory(raw);
  // A raw document comes back as the same buffer, not as a copy.
  EXPECT_EQ(whole.data(), raw.data());
  EXPECT_EQ(whole, raw);
}

TEST(DocumentSource, FromMemoryFailures) {
  const std::vector<uint8_t> emptyResource =
      BuildPeImage({{u"QVD", 107, 0x409, {}}, {u"QVD", 2, 0x409, kPictureA}}).bytes;
  struct Case {
    const char* label;
    std::vector<uint8_t> bytes;
    uint32_t id;
    const char* detail;
  };
  // Each detail is searched for as a part of the full text, so a row may leave out the reason. An
  // empty resource and a missing one must be told apart.
  const Case cases[] = {
      {"missing id", BuildPeImage(StandardResources()).bytes, 999, "no resource QVD 999 in the in-memory document"},
      {"only a lower-case type", BuildPeImage({{u"qvd", 107, 0x409, kDocument}}).bytes, 107,
       "no resource QVD 107 in the in-memory document (resource type not found)"},
      {"no resources at all", BuildPeImage({}).bytes, 107, "(the image has no resources)"},
      {"empty resource", emptyResource, 107, "resource QVD 107 in the in-memory document is empty"},
      {"empty block", {}, 107, "the in-memory document is empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    try {
      DocumentBytesFromMemory(ByteBlock::Copy(c.bytes), c.id);
      ADD_FAILURE() << "no LoadError";
    } catch (const LoadError& e) {
      EXPECT_EQ(e.Code(), kErrMediaLoad);
      // The message is the same for all rows; what went wrong in each is found only in the detail.
      EXPECT_STREQ(e.what(), kMediaLoadMessage);
      EXPECT_NE(e.Detail().find(c.detail), std::string::npos) << e.Detail();
    }
  }
}

// Gives each test its own directory, created before the body runs and removed with its contents
// afterwards.
class DocumentFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "lumen-pe-XXXXXX").string();
    // mkdtemp replaces the trailing X characters in the string itself, so it needs a writable
    // buffer, and the string holds the real path afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    // TearDown also runs when SetUp failed, and dir_ is then still empty. The error_code overload
    // keeps a failed removal from throwing.
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  // The stream is closed on return, so the contents are on file before the caller uses the path.
  std::filesystem::path Write(const char* name, const std::vector<uint8_t>& bytes) {
    const std::filesystem::path p = dir_ / name;
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    EXPECT_TRUE(out.good());
    return p;
  }
  std::filesystem::path dir_;
};

TEST_F(DocumentFiles, ReadsRawDocumentsAndExecutables) {
  struct Case {
    const char* name;
    std::vector<uint8_t> contents;
    uint32_t id;
    std::vector<uint8_t> expected;
  };
  const Case cases[] = {
      {"scene.qvd", kDocument, 107, kDocument},
      {"scene.scr", BuildPeImage(StandardResources()).bytes, 107, kDocument},
      {"scene64.exe", BuildPeImage(StandardResources(), PeImageOptions{true}).bytes, 107, kDocument},
      {"picture.scr", BuildPeImage(StandardResources()).bytes, 2, kPictureA},
      // A raw document ignores the id: the whole file is the document.
      {"other.qvd", kPictureA, 5, kPictureA},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The picture row asks for id 2 and the scene rows for 107 in the same set of resources, so
    // the id must reach the lookup.
    const ByteBlock block = LoadDocumentBytes(Write(c.name, c.contents), c.id);
    EXPECT_EQ(ToVector(block.span()), c.expected);
  }
}

TEST_F(DocumentFiles, RefusesWhatIsNotAReadableDocument) {
  const std::filesystem::path fifo = dir_ / "pipe";
  // Opening a pipe for reading normally blocks until a writer appears, and there is none here, so
  // a loader that simply opened it would hang the test.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Sparse: no disk space is used, and the size check comes before any read.
  const std::filesystem::path huge = dir_ / "huge.qvd";
  {
    // Creates the empty file, since resize_file needs an existing one.
    std::ofstream touch(huge);
  }
  // One byte over the limit, so the size is the first that must be refused.
  std::filesystem::resize_file(huge, kMaxDocumentFileSize + 1);
  const std::filesystem::path emptyFile = Write("empty.qvd", {});
  const std::filesystem::path emptyDocumentPe = Write("emptyres.scr", BuildPeImage({{u"QVD", 107, 0x409, {}}}).bytes);
  // Holds id 107 under type 10 only, so the right id under the wrong type must not do.
  const std::filesystem::path noDocumentPe = Write("nores.scr", BuildPeImage({{10u, 107, 0x409, kRcData}}).bytes);

  struct Case {
    const char* label;
    std::filesystem::path path;
    std::string detail;
  };
  // The expected details contain the path, which differs on each run, so they are put together
  // here.
  const Case cases[] = {
      {"missing", dir_ / "absent.qvd", "cannot open " + (dir_ / "absent.qvd").string()},
      {"path through a file", emptyFile / "child", "cannot open " + (emptyFile / "child").string()},
      {"directory", dir_, dir_.string() + " is a directory"},
      {"fifo", fifo, fifo.string() + " is not a regular file"},
      {"too large", huge, huge.string() + " is larger than 1073741824 bytes"},
      {"empty file", emptyFile, emptyFile.string() + " is empty"},
      {"executable without the document", noDocumentPe,
       "no resource QVD 107 in " + noDocumentPe.string() + " (resource type not found)"},
      {"executable with an empty document", emptyDocumentPe,
       "resource QVD 107 in " + emptyDocumentPe.string() + " is empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    try {
      // Without an id the call looks for resource 107, the number in the expected texts.
      LoadDocumentBytes(c.path);
      ADD_FAILURE() << "no LoadError";
    } catch (const LoadError& e) {
      EXPECT_EQ(e.Code(), kErrMediaLoad);
      EXPECT_NE(e.Detail().find(c.detail), std::string::npos) << e.Detail();
    }
  }
}

TEST_F(DocumentFiles, RefusesAnUnreadableFile) {
  // Permission bits don't stop root from reading, so the load would succeed and the test would
  // fail for no good reason.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads files regardless of their mode";
  const std::filesystem::path p = Write("locked.qvd", kDocument);
  // TearDown can still delete the file, because removal depends on the directory's permissions and
  // not on the file's.
  std::filesystem::permissions(p, std::filesystem::perms::none);
  try {
    LoadDocumentBytes(p);
    ADD_FAILURE() << "no LoadError";
  } catch (const LoadError& e) {
    EXPECT_NE(e.Detail().find("cannot open " + p.string()), std::string::npos) << e.Detail();
  }
}

}  // namespace
}  // namespace lumen
