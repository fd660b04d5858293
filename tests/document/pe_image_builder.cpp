/*
 * Assembles a PE file in memory in two passes. The first sorts the resources into type, id and
 * language groups and gives each directory, string, data entry and data block an offset within the
 * tree. The second fills a zeroed buffer, and can store offsets of parts not yet written because
 * they are already known. Headers come first, then code at 0x200 and resources at 0x400. Both
 * passes must walk the groups in the same order, or entries would point at the wrong data.
 */
#include "document/pe_image_builder.h"

#include <algorithm>
#include <stdexcept>
#include <tuple>

namespace lumen::test {
namespace {

constexpr size_t kLfanew = 0x80;
constexpr size_t kFileAlignment = 0x200;
constexpr uint32_t kSectionAlignment = 0x1000;
// The headers must end before this offset: in PE32+ with two sections they take 0x80 + 4 + 20 +
// 240 + 2 * 40 = 472 bytes, under 512.
constexpr size_t kTextFileOffset = 0x200;
constexpr uint32_t kTextRva = 0x1000;
constexpr size_t kResourceFileOffset = 0x400;

// Exact multiples, zero included, stay as they are: 0x201 aligned to 0x200 gives 0x400, while
// 0x200 stays 0x200.
size_t AlignUp(size_t value, size_t alignment) { return (value + alignment - 1) / alignment * alignment; }

// Named types first, in name order; then numeric types ascending.
bool TypeLess(const PeResourceType& a, const PeResourceType& b) {
  if (a.index() != b.index()) return a.index() < b.index();
  if (a.index() == 0) return std::get<0>(a) < std::get<0>(b);
  return std::get<1>(a) < std::get<1>(b);
}

struct IdGroup {
  uint32_t id = 0;
  // Borrowed from the caller's list, which outlives the build.
  std::vector<const PeResourceItem*> languages;
  size_t directory = 0;  // relative to the tree
};

struct TypeGroup {
  PeResourceType type;
  std::vector<IdGroup> ids;
  size_t directory = 0;
  size_t nameString = 0;
};

// The first 12 of the header's 16 bytes keep the buffer's zeros; entries follow at offset 16.
void WriteDirectoryHeader(PeImage* image, size_t at, uint16_t named, uint16_t ids) {
  image->Put16(at + 12, named);
  image->Put16(at + 14, ids);
}

}  // namespace

// The reference points into this image's resources, so it dangles once the image is reassigned. Of
// duplicate keys the first is returned.
const PeResourcePlacement& PeImage::Find(const PeResourceType& type, uint32_t id, uint16_t language) const {
  for (const auto& r : resources) {
    if (r.type == type && r.id == id && r.language == language) return r;
  }
  throw std::out_of_range("no such resource in the built image");
}

// Little-endian; at() throws past the end, so a wrong offset in a test shows up at once.
uint16_t PeImage::Get16(size_t at) const {
  return static_cast<uint16_t>(bytes.at(at) | (bytes.at(at + 1) << 8));
}
// The high half is widened to unsigned before the shift; as a signed int it could overflow from
// 0x8000 up.
uint32_t PeImage::Get32(size_t at) const { return Get16(at) | (uint32_t{Get16(at + 2)} << 16); }
void PeImage::Put16(size_t at, uint16_t value) {
  bytes.at(at) = static_cast<uint8_t>(value);
  bytes.at(at + 1) = static_cast<uint8_t>(value >> 8);
}
void PeImage::Put32(size_t at, uint32_t value) {
  Put16(at, static_cast<uint16_t>(value));
  Put16(at + 2, static_cast<uint16_t>(value >> 16));
}

PeImage BuildPeImage(const std::vector<PeResourceItem>& resources, const PeImageOptions& options) {
  // Group the resources into the three directory levels, sorted.
  std::vector<const PeResourceItem*> sorted;
  for (const auto& r : resources) sorted.push_back(&r);
  // Stable, so full duplicates keep the caller's order.
  std::stable_sort(sorted.begin(), sorted.end(), [](const PeResourceItem* a, const PeResourceItem* b) {
    if (TypeLess(a->type, b->type)) return true;
    if (TypeLess(b->type, a->type)) return false;
    return std::tie(a->id, a->language) < std::tie(b->id, b->language);
  });
  std::vector<TypeGroup> types;
  for (const PeResourceItem* r : sorted) {
    // Sorting made equal types neighbours, so looking at the last group is enough.
    if (types.empty() || types.back().type != r->type) types.push_back(TypeGroup{r->type, {}, 0, 0});
    auto& ids = types.back().ids;
    if (ids.empty() || ids.back().id != r->id) ids.push_back(IdGroup{r->id, {}, 0});
    ids.back().languages.push_back(r);
  }

  // Tree layout, offsets relative to the root directory.
  size_t cursor = 16 + 8 * types.size();
  // A directory takes 16 bytes plus 8 per entry. With five types the root ends at 56, where the
  // first type directory starts; one with three ids then takes 40 bytes.
  for (auto& t : types) {
    t.directory = cursor;
    cursor += 16 + 8 * t.ids.size();
  }
  for (auto& t : types) {
    for (auto& i : t.ids) {
      i.directory = cursor;
      cursor += 16 + 8 * i.languages.size();
    }
  }
  for (auto& t : types) {
    if (t.type.index() != 0) continue;
    t.nameString = cursor;
    // Two length bytes and two per unit, without a terminator, rounded up for what follows: "QVD"
    // takes 8 bytes, "QV" takes 6 rounded to 8.
    cursor = AlignUp(cursor + 2 + 2 * std::get<0>(t.type).size(), 4);
  }
  const size_t dataEntries = cursor;
  cursor += 16 * sorted.size();
  std::vector<size_t> dataAt;
  for (const PeResourceItem* r : sorted) {
    // Padding goes before a block, so the tree ends exactly where the last block ends.
    cursor = AlignUp(cursor, 8);
    dataAt.push_back(cursor);
    cursor += r->data.size();
  }
  // An empty list still leaves the 16-byte root header in cursor; the zero drops it.
  const size_t treeSize = resources.empty() ? 0 : cursor;

  PeImage image;
  const bool plus = options.pe32Plus;
  // Sixteen 8-byte data directories follow 112 or 96 bytes of fixed fields.
  const size_t optionalSize = plus ? 240 : 224;
  const uint16_t sectionCount = resources.empty() ? 1 : 2;
  image.coffHeader = kLfanew + 4;
  image.optionalHeader = image.coffHeader + 20;
  image.numberOfRvaAndSizes = image.optionalHeader + (plus ? 108 : 92);
  image.resourceDataDirectory = image.optionalHeader + (plus ? 112 : 96) + 2 * 8;
  image.sectionTable = image.optionalHeader + optionalSize;
  image.textSectionHeader = image.sectionTable;
  image.resourceSectionHeader = resources.empty() ? 0 : image.sectionTable + 40;
  image.textFileOffset = kTextFileOffset;
  image.textRva = kTextRva;
  image.resourceFileOffset = resources.empty() ? 0 : kResourceFileOffset;
  image.resourceRva = resources.empty() ? 0 : options.resourceRva;
  image.resourceVirtualSize = static_cast<uint32_t>(treeSize);
  const size_t resourceRawSize = AlignUp(treeSize, kFileAlignment);
  // Bytes not written below stay zero, including the last two of the signature. This must come
  // before the writes, which don't grow the buffer.
  image.bytes.assign(kResourceFileOffset + resourceRawSize, 0);

  // DOS header and stub.
  image.bytes[0] = 'M';
  image.bytes[1] = 'Z';
  image.Put32(0x3C, kLfanew);
  image.bytes[kLfanew] = 'P';
  image.bytes[kLfanew + 1] = 'E';

  // COFF file header.
  image.Put16(image.coffHeader, plus ? 0x8664 : 0x014C);  // machine: x64 / i386
  image.Put16(image.coffHeader + 2, sectionCount);
  image.Put16(image.coffHeader + 16, static_cast<uint16_t>(optionalSize));
  image.Put16(image.coffHeader + 18, plus ? 0x0022 : 0x0102);  // executable, large-address / 32-bit

  // Optional header.
  const size_t o = image.optionalHeader;
  // With code alone the image ends at 0x1010, which SizeOfImage rounds up to 0x2000.
  const uint32_t imageEnd = resources.empty() ? kTextRva + 0x10 : options.resourceRva + image.resourceVirtualSize;
  image.Put16(o, plus ? 0x20B : 0x10B);
  image.Put32(o + 4, 0x200);             // SizeOfCode
  image.Put32(o + 16, kTextRva);         // AddressOfEntryPoint
  image.Put32(o + 20, kTextRva);         // BaseOfCode
  if (plus) {
    image.Put32(o + 24, 0x40000000);     // ImageBase (low half of 64 bits)
    image.Put32(o + 28, 0x1);
  } else {
    image.Put32(o + 28, 0x00400000);     // ImageBase
  }
  // From here to offset 68 both formats agree, as a 64-bit ImageBase fills the eight bytes that
  // PE32 splits in two.
  image.Put32(o + 32, kSectionAlignment);
  image.Put32(o + 36, kFileAlignment);
  image.Put16(o + 40, 6);                // OS version
  image.Put16(o + 48, 6);                // subsystem version
  image.Put32(o + 56, static_cast<uint32_t>(AlignUp(imageEnd, kSectionAlignment)));  // SizeOfImage
  image.Put32(o + 60, kTextFileOffset);  // SizeOfHeaders
  image.Put16(o + 68, 2);                // GUI subsystem
  image.Put32(image.numberOfRvaAndSizes, 16);
  image.Put32(image.resourceDataDirectory, image.resourceRva);
  image.Put32(image.resourceDataDirectory + 4, image.resourceVirtualSize);

  // Section table and the code section (one "ret").
  const auto writeSection = [&image](size_t at, const char* name, uint32_t virtualSize, uint32_t rva,
                                     uint32_t rawSize, uint32_t rawOffset, uint32_t flags) {
    for (size_t i = 0; i < 8 && name[i] != '\0'; ++i) image.bytes[at + i] = static_cast<uint8_t>(name[i]);
    image.Put32(at + 8, virtualSize);
    image.Put32(at + 12, rva);
    image.Put32(at + 16, rawSize);
    image.Put32(at + 20, rawOffset);
    image.Put32(at + 36, flags);
  };
  writeSection(image.textSectionHeader, ".text", 0x10, kTextRva, kFileAlignment, kTextFileOffset, 0x60000020);
  image.bytes[kTextFileOffset] = 0xC3;
  if (resources.empty()) return image;
  writeSection(image.resourceSectionHeader, ".rsrc", image.resourceVirtualSize, options.resourceRva,
               static_cast<uint32_t>(resourceRawSize), kResourceFileOffset, 0x40000040);

  // The resource tree.
  const size_t base = kResourceFileOffset;
  const auto named = static_cast<uint16_t>(
      std::count_if(types.begin(), types.end(), [](const TypeGroup& t) { return t.type.index() == 0; }));
  WriteDirectoryHeader(&image, base, named, static_cast<uint16_t>(types.size() - named));
  // Counts across all groups in sorted order, so it picks the matching slot in dataAt and among
  // the data entries.
  size_t resourceIndex = 0;
  for (size_t ti = 0; ti < types.size(); ++ti) {
    const TypeGroup& t = types[ti];
    const size_t typeEntry = base + 16 + 8 * ti;
    if (t.type.index() == 0) {
      const std::u16string& name = std::get<0>(t.type);
      // The top bit says that the low 31 bits are a string offset, not a numeric type.
      image.Put32(typeEntry, 0x80000000u | static_cast<uint32_t>(t.nameString));
      image.Put16(base + t.nameString, static_cast<uint16_t>(name.size()));
      for (size_t c = 0; c < name.size(); ++c) image.Put16(base + t.nameString + 2 + 2 * c, name[c]);
    } else {
      image.Put32(typeEntry, std::get<1>(t.type));
    }
    // Here the top bit marks a subdirectory; language entries leave it clear and lead to a data
    // entry.
    image.Put32(typeEntry + 4, 0x80000000u | static_cast<uint32_t>(t.directory));
    WriteDirectoryHeader(&image, base + t.directory, 0, static_cast<uint16_t>(t.ids.size()));
    for (size_t ii = 0; ii < t.ids.size(); ++ii) {
      const IdGroup& g = t.ids[ii];
      const size_t idEntry = base + t.directory + 16 + 8 * ii;
      image.Put32(idEntry, g.id);
      image.Put32(idEntry + 4, 0x80000000u | static_cast<uint32_t>(g.directory));
      WriteDirectoryHeader(&image, base + g.directory, 0, static_cast<uint16_t>(g.languages.size()));
      for (size_t li = 0; li < g.languages.size(); ++li) {
        const PeResourceItem& r = *g.languages[li];
        const size_t languageEntry = base + g.directory + 16 + 8 * li;
        const size_t dataEntry = dataEntries + 16 * resourceIndex;
        const size_t data = dataAt[resourceIndex];
        ++resourceIndex;
        image.Put32(languageEntry, r.language);
        image.Put32(languageEntry + 4, static_cast<uint32_t>(dataEntry));
        // Unlike the offsets above this is an RVA: tree offset 0x90 is stored as 0x3090 by
        // default, though the byte sits at 0x490 in the file.
        image.Put32(base + dataEntry, options.resourceRva + static_cast<uint32_t>(data));
        image.Put32(base + dataEntry + 4, static_cast<uint32_t>(r.data.size()));
        image.Put32(base + dataEntry + 8, 1252);  // codepage
        std::copy(r.data.begin(), r.data.end(), image.bytes.begin() + static_cast<std::ptrdiff_t>(base + data));
        image.resources.push_back(PeResourcePlacement{
            r.type, r.id, r.language, typeEntry, base + t.directory, idEntry, base + g.directory, languageEntry,
            base + dataEntry, t.type.index() == 0 ? base + t.nameString : 0, base + data, r.data.size()});
      }
    }
  }
  return image;
}

// A plain literal passed here stops at its first zero byte.
std::vector<uint8_t> Bytes(std::string_view text) { return std::vector<uint8_t>(text.begin(), text.end()); }

}  // namespace lumen::test
