/*
 * Supplies sound bytes from the document's tables or from a local file. Failed lookups and reads
 * give an empty result instead of an exception, so callers test for emptiness.
 */
#include "sound/sound_files.h"

#include <fstream>
#include <map>
#include <system_error>

namespace lumen {
FileLookup StoredSoundFiles(const DocResStoredForm& stored) {
  // Shared ownership lets the returned lookup and its copies use one map after this function
  // returns.
  auto files = std::make_shared<std::map<LinkKey, ByteBlock>>();
  // Pictures first, so a raw file under the same key wins.
  for (const auto* map : {&stored.pictures, &stored.rawFiles})
    for (const auto& entry : *map)
      if (!entry.records.empty()) (*files)[entry.key] = entry.records.front().data;
  return [files](const LinkKey& key) {
    auto it = files->find(key);
    return it == files->end() ? ByteBlock{} : it->second;
  };
}

std::filesystem::path LocalSoundFile(const qv_string& storedPath) {
  if (storedPath.empty()) return {};
  std::filesystem::path path(ToUtf8(storedPath));
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return {};
  return path;
}

ByteBlock ReadLocalSoundFile(const std::filesystem::path& path) {
  std::error_code error;
  if (path.empty() || !std::filesystem::is_regular_file(path, error)) return {};
  const uintmax_t size = std::filesystem::file_size(path, error);
  // Checked before the buffer is allocated, so an oversized file costs no memory; exactly
  // 268,435,456 bytes still passes.
  if (error || size == 0 || size > kMaxLocalSoundBytes) return {};
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  // A file that shrank since it was measured fails here, so no partial data is returned.
  if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) return {};
  return ByteBlock::Adopt(std::move(bytes));
}

}  // namespace lumen
