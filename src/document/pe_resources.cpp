#include "document/pe_resources.h"

#include <algorithm>

namespace lumen {
namespace {

// --- PE/COFF layout (little-endian, offsets in bytes) ---------------------

// DOS header: "MZ" at 0, offset of the PE signature (e_lfanew) at 0x3C.
constexpr uint64_t kDosLfanewField = 0x3C;
constexpr uint64_t kDosHeaderMin = kDosLfanewField + 4;

// COFF file header, right after "PE\0\0".
constexpr uint64_t kPeSignatureSize = 4;
constexpr uint64_t kCoffHeaderSize = 20;
constexpr uint64_t kCoffNumberOfSections = 2;
constexpr uint64_t kCoffSizeOfOptionalHeader = 16;

// Optional header: magic, then the data directories after NumberOfRvaAndSizes,
// whose position depends on the 32/64-bit layout.
constexpr uint16_t kMagicPe32 = 0x10B;
constexpr uint16_t kMagicPe32Plus = 0x20B;
constexpr uint64_t kPe32DataDirectories = 96;
constexpr uint64_t kPe32PlusDataDirectories = 112;
constexpr uint64_t kDataDirectorySize = 8;  // RVA, size
constexpr uint32_t kResourceDirectoryIndex = 2;

// Section header (40 bytes).
constexpr uint64_t kSectionHeaderSize = 40;
constexpr uint64_t kSectionVirtualSize = 8;
constexpr uint64_t kSectionVirtualAddress = 12;
constexpr uint64_t kSectionSizeOfRawData = 16;
constexpr uint64_t kSectionPointerToRawData = 20;

// Resource tree. Offsets inside the tree are relative to its first byte.
constexpr uint64_t kResDirectorySize = 16;  // ..., NumberOfNamedEntries at 12, NumberOfIdEntries at 14
constexpr uint64_t kResDirNamedCount = 12;
constexpr uint64_t kResDirIdCount = 14;
constexpr uint64_t kResEntrySize = 8;       // name-or-id, offset-to-data-or-subdirectory
constexpr uint64_t kResDataEntrySize = 16;  // RVA, size, codepage, reserved
constexpr uint32_t kResHighBit = 0x80000000u;

// True when [offset, offset + length) lies inside `size` bytes; no overflow
// for any 64-bit inputs.
bool InRange(uint64_t offset, uint64_t length, uint64_t size) {
  return offset <= size && length <= size - offset;
}

// Callers check the range first.
uint16_t U16(std::span<const uint8_t> b, uint64_t at) {
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}
uint32_t U32(std::span<const uint8_t> b, uint64_t at) {
  return uint32_t{b[at]} | (uint32_t{b[at + 1]} << 8) | (uint32_t{b[at + 2]} << 16) |
         (uint32_t{b[at + 3]} << 24);
}

// The section table of a file image, already checked to lie inside it.
struct Sections {
  std::span<const uint8_t> table;
  uint32_t count = 0;
};

struct FileRange {
  uint64_t offset = 0;
  uint64_t available = 0;  // file-backed bytes of the section from `offset` on, within the image
};

// Maps [rva, rva + length) to a file offset. The range must fall inside the
// file-backed part of one section, and that part must exist in the image.
// A section's file-backed part is SizeOfRawData bytes, cut to VirtualSize
// when that is set (what lies beyond VirtualSize is not part of the section).
std::optional<FileRange> RvaToFile(std::span<const uint8_t> image, const Sections& sections, uint32_t rva,
                                   uint64_t length) {
  for (uint32_t i = 0; i < sections.count; ++i) {
    const uint64_t h = uint64_t{i} * kSectionHeaderSize;
    const uint32_t virtualSize = U32(sections.table, h + kSectionVirtualSize);
    const uint32_t virtualAddress = U32(sections.table, h + kSectionVirtualAddress);
    const uint32_t rawSize = U32(sections.table, h + kSectionSizeOfRawData);
    const uint32_t rawPointer = U32(sections.table, h + kSectionPointerToRawData);
    const uint64_t extent = virtualSize != 0 ? std::min(virtualSize, rawSize) : rawSize;
    if (rva < virtualAddress) continue;
    const uint64_t relative = uint64_t{rva} - virtualAddress;
    if (relative >= extent && !(length == 0 && relative == extent)) continue;
    if (length > extent - relative) continue;
    const uint64_t offset = uint64_t{rawPointer} + relative;
    if (!InRange(offset, length, image.size())) continue;
    const uint64_t sectionLeft = extent - relative;
    return FileRange{offset, std::min<uint64_t>(sectionLeft, image.size() - offset)};
  }
  return std::nullopt;
}

// Parses the headers up to the resource tree: the span of file bytes from the
// root resource directory to the end of its section.
PeLookupStatus LocateResourceTree(std::span<const uint8_t> image, Sections* sections,
                                  std::span<const uint8_t>* tree) {
  if (!LooksLikePeImage(image)) return PeLookupStatus::kNotPeImage;
  const uint64_t coff = uint64_t{U32(image, kDosLfanewField)} + kPeSignatureSize;
  if (!InRange(coff, kCoffHeaderSize, image.size())) return PeLookupStatus::kBadHeaders;
  const uint16_t sectionCount = U16(image, coff + kCoffNumberOfSections);
  const uint16_t optionalSize = U16(image, coff + kCoffSizeOfOptionalHeader);

  const uint64_t optional = coff + kCoffHeaderSize;
  if (optionalSize < 2 || !InRange(optional, optionalSize, image.size())) return PeLookupStatus::kBadHeaders;
  const uint16_t magic = U16(image, optional);
  uint64_t directories = 0;
  if (magic == kMagicPe32) {
    directories = kPe32DataDirectories;
  } else if (magic == kMagicPe32Plus) {
    directories = kPe32PlusDataDirectories;
  } else {
    return PeLookupStatus::kBadHeaders;
  }
  if (optionalSize < directories) return PeLookupStatus::kBadHeaders;
  const uint32_t directoryCount = U32(image, optional + directories - 4);
  if (directoryCount <= kResourceDirectoryIndex) return PeLookupStatus::kNoResourceDirectory;
  const uint64_t resourceEntry = directories + kResourceDirectoryIndex * kDataDirectorySize;
  if (!InRange(resourceEntry, kDataDirectorySize, optionalSize)) return PeLookupStatus::kBadHeaders;
  const uint32_t resourceRva = U32(image, optional + resourceEntry);
  const uint32_t resourceSize = U32(image, optional + resourceEntry + 4);
  if (resourceRva == 0 || resourceSize == 0) return PeLookupStatus::kNoResourceDirectory;

  const uint64_t table = optional + optionalSize;
  if (!InRange(table, uint64_t{sectionCount} * kSectionHeaderSize, image.size())) {
    return PeLookupStatus::kBadHeaders;
  }
  sections->table = image.subspan(table, uint64_t{sectionCount} * kSectionHeaderSize);
  sections->count = sectionCount;

  // Directory offsets are bounded by the section holding the root rather than
  // by the declared size, which some linkers get wrong.
  const std::optional<FileRange> root = RvaToFile(image, *sections, resourceRva, kResDirectorySize);
  if (!root) return PeLookupStatus::kBadResourceTree;
  *tree = image.subspan(root->offset, root->available);
  return PeLookupStatus::kFound;
}

// The entries of the directory at `offset` in the tree, or nullopt when the
// header or the entries it announces do not fit.
std::optional<std::span<const uint8_t>> DirectoryEntries(std::span<const uint8_t> tree, uint64_t offset) {
  if (!InRange(offset, kResDirectorySize, tree.size())) return std::nullopt;
  const uint64_t count = uint64_t{U16(tree, offset + kResDirNamedCount)} + U16(tree, offset + kResDirIdCount);
  const uint64_t first = offset + kResDirectorySize;
  if (count > (tree.size() - first) / kResEntrySize) return std::nullopt;
  return tree.subspan(first, count * kResEntrySize);
}

// True when the named entry's string (a 16-bit length then UTF-16LE code
// units) equals `name` exactly. A string outside the tree matches nothing.
bool NameEquals(std::span<const uint8_t> tree, uint32_t nameField, std::u16string_view name) {
  const uint64_t at = nameField & ~kResHighBit;
  if (!InRange(at, 2, tree.size())) return false;
  const uint16_t length = U16(tree, at);
  if (length != name.size() || !InRange(at + 2, uint64_t{length} * 2, tree.size())) return false;
  for (uint64_t i = 0; i < length; ++i) {
    if (U16(tree, at + 2 + 2 * i) != static_cast<uint16_t>(name[i])) return false;
  }
  return true;
}

// Which entry a directory level is looking for.
struct EntryKey {
  bool named = false;
  std::u16string_view name;
  uint32_t id = 0;
};

bool Matches(std::span<const uint8_t> tree, uint32_t nameField, const EntryKey& key) {
  if (key.named) return (nameField & kResHighBit) != 0 && NameEquals(tree, nameField, key.name);
  return (nameField & kResHighBit) == 0 && nameField == key.id;
}

// Resolves type -> name -> language. The walk is exactly three levels deep,
// so a subdirectory that points back at an ancestor (or itself) cannot loop:
// it only makes a later level scan an unexpected, bounded table.
PeLookup Locate(std::span<const uint8_t> image, const EntryKey& type, uint32_t id) {
  Sections sections;
  std::span<const uint8_t> tree;
  const PeLookupStatus headers = LocateResourceTree(image, &sections, &tree);
  if (headers != PeLookupStatus::kFound) return {headers, {}};

  const EntryKey levelKeys[2] = {type, EntryKey{false, {}, id}};
  const PeLookupStatus missing[2] = {PeLookupStatus::kTypeNotFound, PeLookupStatus::kIdNotFound};
  uint64_t directory = 0;  // the root
  for (int level = 0; level < 2; ++level) {
    const auto entries = DirectoryEntries(tree, directory);
    if (!entries) return {PeLookupStatus::kBadResourceTree, {}};
    std::optional<uint32_t> target;
    for (uint64_t e = 0; e < entries->size(); e += kResEntrySize) {
      if (Matches(tree, U32(*entries, e), levelKeys[level])) {
        target = U32(*entries, e + 4);
        break;
      }
    }
    if (!target) return {missing[level], {}};
    if ((*target & kResHighBit) == 0) return {PeLookupStatus::kBadResourceTree, {}};  // leaf too early
    directory = *target & ~kResHighBit;
  }

  const auto languages = DirectoryEntries(tree, directory);
  if (!languages) return {PeLookupStatus::kBadResourceTree, {}};
  if (languages->empty()) return {PeLookupStatus::kNoLanguageEntry, {}};
  const uint32_t leaf = U32(*languages, 4);
  if ((leaf & kResHighBit) != 0) return {PeLookupStatus::kBadResourceTree, {}};  // a fourth level
  if (!InRange(leaf, kResDataEntrySize, tree.size())) return {PeLookupStatus::kBadResourceTree, {}};
  const uint32_t dataRva = U32(tree, leaf);
  const uint32_t dataSize = U32(tree, uint64_t{leaf} + 4);
  const std::optional<FileRange> data = RvaToFile(image, sections, dataRva, dataSize);
  if (!data) return {PeLookupStatus::kBadResourceTree, {}};
  return {PeLookupStatus::kFound, image.subspan(data->offset, dataSize)};
}

std::optional<std::span<const uint8_t>> FoundOrNothing(const PeLookup& lookup) {
  if (lookup.status != PeLookupStatus::kFound) return std::nullopt;
  return lookup.data;
}

}  // namespace

const char* PeLookupStatusText(PeLookupStatus status) {
  switch (status) {
    case PeLookupStatus::kFound: return "found";
    case PeLookupStatus::kNotPeImage: return "not a PE image";
    case PeLookupStatus::kBadHeaders: return "PE headers are cut or invalid";
    case PeLookupStatus::kNoResourceDirectory: return "the image has no resources";
    case PeLookupStatus::kBadResourceTree: return "the resource tree is cut or invalid";
    case PeLookupStatus::kTypeNotFound: return "resource type not found";
    case PeLookupStatus::kIdNotFound: return "resource id not found";
    case PeLookupStatus::kNoLanguageEntry: return "resource has no language entry";
  }
  return "unknown";
}

bool LooksLikePeImage(std::span<const uint8_t> image) {
  if (!InRange(0, kDosHeaderMin, image.size())) return false;
  if (image[0] != 'M' || image[1] != 'Z') return false;
  const uint64_t signature = U32(image, kDosLfanewField);
  if (!InRange(signature, kPeSignatureSize, image.size())) return false;
  return image[signature] == 'P' && image[signature + 1] == 'E' && image[signature + 2] == 0 &&
         image[signature + 3] == 0;
}

PeLookup LocatePeResource(std::span<const uint8_t> image, std::u16string_view typeName, uint32_t id) {
  return Locate(image, EntryKey{true, typeName, 0}, id);
}

PeLookup LocatePeResource(std::span<const uint8_t> image, uint32_t typeId, uint32_t id) {
  return Locate(image, EntryKey{false, {}, typeId}, id);
}

std::optional<std::span<const uint8_t>> FindPeResource(std::span<const uint8_t> image,
                                                       std::u16string_view typeName, uint32_t id) {
  return FoundOrNothing(LocatePeResource(image, typeName, id));
}

std::optional<std::span<const uint8_t>> FindPeResource(std::span<const uint8_t> image, uint32_t typeId,
                                                       uint32_t id) {
  return FoundOrNothing(LocatePeResource(image, typeId, id));
}

}  // namespace lumen
