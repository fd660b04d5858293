#include "scene/picture_folder.h"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>

namespace lumen {
namespace {

// Whether the file name ends in one of `extensions` (lower case, with the
// dot), in any case; read off the path's own bytes, no copy made.
bool HasExtension(const std::filesystem::path& path, std::span<const std::string_view> extensions) {
  const std::string_view name = path.native();
  const size_t slash = name.rfind('/');
  const std::string_view file = slash == std::string_view::npos ? name : name.substr(slash + 1);
  const size_t dot = file.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;  // no extension, or a hidden file's name
  const std::string_view ext = file.substr(dot);
  return std::any_of(extensions.begin(), extensions.end(), [&](std::string_view wanted) {
    return wanted.size() == ext.size() && std::equal(ext.begin(), ext.end(), wanted.begin(), [](char a, char b) {
             return (a >= 'A' && a <= 'Z' ? char(a - 'A' + 'a') : a) == b;
           });
  });
}

// Regular files under `root` with one of `extensions`, sorted by path.
std::vector<std::filesystem::path> ListFiles(const std::filesystem::path& root,
                                             std::span<const std::string_view> extensions, std::ostream* errors) {
  namespace fs = std::filesystem;
  std::vector<fs::path> files;
  std::error_code ec;
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
  if (ec) {
    if (errors) *errors << "lumen-scene: cannot read the folder " << root.string() << ": " << ec.message() << '\n';
    return files;
  }
  for (; it != end; it.increment(ec)) {
    if (ec) {
      if (errors) *errors << "lumen-scene: skipped " << it->path().string() << ": " << ec.message() << '\n';
      ec.clear();
      continue;
    }
    std::error_code typeError;
    if (it->is_regular_file(typeError) && HasExtension(it->path(), extensions)) files.push_back(it->path());
  }
  // By the paths' own bytes (string() would copy both at every comparison).
  std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });
  return files;
}

// xorshift32: tiny, and the same sequence on every platform.
uint32_t NextRandom(uint32_t& state) {
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}

}  // namespace

void ShuffleFiles(std::vector<std::filesystem::path>& files, uint32_t seed) {
  uint32_t state = seed * 2654435761u + 0x9E3779B9u;
  if (state == 0) state = 1;
  for (size_t i = files.size(); i > 1; --i) {
    const size_t j = NextRandom(state) % i;
    std::swap(files[i - 1], files[j]);
  }
}

std::vector<std::filesystem::path> ListPictureFiles(const std::filesystem::path& folder,
                                                    std::optional<uint32_t> shuffleSeed, std::ostream& errors) {
  static constexpr std::array<std::string_view, 7> kPictures{".jpg", ".jpeg", ".png", ".bmp", ".webp", ".dds", ".jpe"};
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) {
    errors << "lumen-scene: " << folder.string() << " is not a folder\n";
    return {};
  }
  std::vector<std::filesystem::path> files = ListFiles(folder, kPictures, &errors);
  if (shuffleSeed) ShuffleFiles(files, *shuffleSeed);
  return files;
}

std::vector<std::filesystem::path> ListMusicFiles(const std::filesystem::path& fileOrFolder) {
  static constexpr std::array<std::string_view, 2> kMusic{".mp3", ".wav"};
  std::error_code ec;
  if (std::filesystem::is_regular_file(fileOrFolder, ec)) return {fileOrFolder};
  if (!std::filesystem::is_directory(fileOrFolder, ec)) return {};
  return ListFiles(fileOrFolder, kMusic, nullptr);
}

}  // namespace lumen
