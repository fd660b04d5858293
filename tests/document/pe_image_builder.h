// Builds small, valid PE32 / PE32+ file images with a resource section, and
// records where each structure landed so tests can corrupt it precisely.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace lumen::test {

// A resource type: a string name ("QVD") or a number (10 = raw data).
using PeResourceType = std::variant<std::u16string, uint32_t>;

struct PeResourceItem {
  PeResourceType type;
  uint32_t id = 0;
  uint16_t language = 0x409;
  std::vector<uint8_t> data;
};

struct PeImageOptions {
  bool pe32Plus = false;
  // Where .rsrc is loaded; deliberately different from its file offset.
  uint32_t resourceRva = 0x3000;
};

// One resource as laid out in the image.
struct PeResourcePlacement {
  PeResourceType type;
  uint32_t id = 0;
  uint16_t language = 0;
  size_t typeEntry = 0;          // entry in the root directory
  size_t idDirectory = 0;        // directory of ids under the type
  size_t idEntry = 0;            // entry in that directory
  size_t languageDirectory = 0;  // directory of languages under the id
  size_t languageEntry = 0;      // entry in that directory
  size_t dataEntry = 0;          // RVA, size, codepage, reserved
  size_t nameString = 0;         // length-prefixed type name, 0 for numeric types
  size_t data = 0;               // first byte of the resource data
  size_t dataSize = 0;
};

// All offsets are file offsets into `bytes`.
struct PeImage {
  std::vector<uint8_t> bytes;
  size_t coffHeader = 0;
  size_t optionalHeader = 0;
  size_t numberOfRvaAndSizes = 0;
  size_t resourceDataDirectory = 0;  // RVA, size of the resource tree
  size_t sectionTable = 0;
  size_t textSectionHeader = 0;
  size_t resourceSectionHeader = 0;  // 0 when the image has no resources
  size_t resourceFileOffset = 0;     // the root resource directory
  uint32_t resourceRva = 0;
  uint32_t resourceVirtualSize = 0;  // exact size of the resource tree and data
  size_t textFileOffset = 0;
  uint32_t textRva = 0;
  std::vector<PeResourcePlacement> resources;

  // The placement of (type, id, language); throws std::out_of_range if absent.
  const PeResourcePlacement& Find(const PeResourceType& type, uint32_t id, uint16_t language) const;

  uint16_t Get16(size_t at) const;
  uint32_t Get32(size_t at) const;
  void Put16(size_t at, uint16_t value);
  void Put32(size_t at, uint32_t value);
};

// Lays out the resources the way resource compilers do: named types sorted
// before numeric ones, ids and languages ascending; then the directories, the
// type-name strings, the data entries and finally the data. An empty list
// gives an image with no resource section and an empty resource directory.
PeImage BuildPeImage(const std::vector<PeResourceItem>& resources, const PeImageOptions& options = {});

std::vector<uint8_t> Bytes(std::string_view text);

}  // namespace lumen::test
