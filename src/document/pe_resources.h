// Resource lookup in Windows PE images (.exe/.scr), read from the file bytes.
//
// Published scenes ship as executables whose resources hold the document.
// Everything here works on the raw file image (not a mapped module): RVAs are
// turned into file offsets through the section table, and every offset, size
// and count read from the image is checked against the image before use.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace lumen {

// Numeric resource type for raw application data.
inline constexpr uint32_t kPeResourceTypeRcData = 10;

// Why a lookup found nothing; kFound when it did.
enum class PeLookupStatus : uint8_t {
  kFound,
  kNotPeImage,           // no "MZ", e_lfanew out of range, or no "PE\0\0"
  kBadHeaders,           // COFF/optional header or section table cut or invalid
  kNoResourceDirectory,  // the image declares no resources
  kBadResourceTree,      // the resource tree points outside the image or is malformed
  kTypeNotFound,
  kIdNotFound,
  kNoLanguageEntry,      // the id has no language entry
};

// Short English phrase for logs ("resource type not found", ...).
const char* PeLookupStatusText(PeLookupStatus status);

struct PeLookup {
  PeLookupStatus status = PeLookupStatus::kNotPeImage;
  std::span<const uint8_t> data;  // the resource bytes when status == kFound
};

// True when `image` starts with "MZ", its e_lfanew lies inside the image and
// the "PE\0\0" signature is there. Says nothing about the rest of the headers.
bool LooksLikePeImage(std::span<const uint8_t> image);

// Finds resource (typeName, id) and returns the bytes of its first language
// entry, as a span into `image`. Type names compare exactly, code unit by code
// unit (no case folding). Numeric ids only at the name level.
PeLookup LocatePeResource(std::span<const uint8_t> image, std::u16string_view typeName, uint32_t id);
PeLookup LocatePeResource(std::span<const uint8_t> image, uint32_t typeId, uint32_t id);

// The same lookups reduced to "found or not".
std::optional<std::span<const uint8_t>> FindPeResource(std::span<const uint8_t> image,
                                                       std::u16string_view typeName, uint32_t id);
std::optional<std::span<const uint8_t>> FindPeResource(std::span<const uint8_t> image, uint32_t typeId,
                                                       uint32_t id);

}  // namespace lumen
