// Where a scene document's bytes come from: a raw document file, or a
// published executable (.scr/.exe) carrying the document as a resource.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "document/byte_block.h"

namespace lumen {

// Executables keep the document under the string type "QVD"; id 107 is the
// document itself, 2 and 5 are built-in pictures.
inline constexpr std::u16string_view kDocumentResourceType = u"QVD";
inline constexpr uint32_t kDocumentResourceId = 107;

// Files larger than this are refused before anything is read.
inline constexpr uint64_t kMaxDocumentFileSize = uint64_t{1} << 30;

// Reads `path` (a regular file of at most kMaxDocumentFileSize bytes) into one
// buffer. A PE image yields its "QVD" resource `resourceId`, as a block that
// points into that buffer and keeps it alive; any other file is the raw
// document. Throws LoadError when the file is missing, unreadable, not a
// regular file, too large or empty, or when a PE image lacks the resource or
// holds it empty.
ByteBlock LoadDocumentBytes(const std::filesystem::path& path, uint32_t resourceId = kDocumentResourceId);

// The same PE-or-raw decision on bytes already in memory. The returned block
// shares ownership of `bytes`' storage; nothing is copied.
ByteBlock DocumentBytesFromMemory(ByteBlock bytes, uint32_t resourceId = kDocumentResourceId);

}  // namespace lumen
