// Where scene sounds and music get their file bytes: the resource store of
// the unit's document (WAV sounds name their file by link, looked up through
// the unit's frame context), or a local file that a stored path names.
// Nothing here ever writes a file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

#include "document/byte_block.h"
#include "document/doc_res_manager.h"
#include "scene/scene_context.h"

namespace lumen {

// A lookup over a document's stored tables: the first record of the key's
// entry among the raw files, else among the pictures. The returned blocks
// share the document's buffer.
FileLookup StoredSoundFiles(const DocResStoredForm& stored);

// Local files larger than this are not read.
inline constexpr uintmax_t kMaxLocalSoundBytes = 256u << 20;

// The local path a stored path names when it is an existing regular file (a
// link to one counts; devices, pipes and folders do not); empty otherwise.
std::filesystem::path LocalSoundFile(const qv_string& storedPath);
// The bytes of a local file, read only; empty when it is missing, not a
// regular file, unreadable or larger than kMaxLocalSoundBytes.
ByteBlock ReadLocalSoundFile(const std::filesystem::path& path);

}  // namespace lumen
