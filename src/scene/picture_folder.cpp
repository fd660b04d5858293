#include "scene/picture_folder.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

namespace lumen {
namespace {

// Whether the file name ends in one of `extensions` (lower case, with the
// dot), in any case.
bool HasExtension(std::string_view name, std::span<const std::string_view> extensions) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;  // no extension, or a hidden file's name
  const std::string_view ext = name.substr(dot);
  return std::any_of(extensions.begin(), extensions.end(), [&](std::string_view wanted) {
    return wanted.size() == ext.size() && std::equal(ext.begin(), ext.end(), wanted.begin(), [](char a, char b) {
             return (a >= 'A' && a <= 'Z' ? char(a - 'A' + 'a') : a) == b;
           });
  });
}

// Regular files under `root` with one of `extensions`, sorted by path. Links
// to files count as the files; links to folders are not walked into (a link
// back up would never end). Folders that may not be read are passed over
// silently, any other that cannot be read is named. Walked with the system's
// own directory calls into one PathList: a folder of 10 000 photographs is
// listed in a few milliseconds.
PathList ListFiles(const std::filesystem::path& root, std::span<const std::string_view> extensions,
                   std::ostream* errors) {
  PathList found;
  std::vector<std::string> folders{root.native()};
  bool top = true;
  while (!folders.empty()) {
    const std::string folder = std::move(folders.back());
    folders.pop_back();
    DIR* dir = opendir(folder.c_str());
    if (!dir) {
      const int error = errno;
      if (errors && (top || error != EACCES)) {
        *errors << "lumen-scene: " << (top ? "cannot read the folder " : "skipped ") << folder << ": "
                << std::generic_category().message(error) << '\n';
      }
      top = false;
      continue;
    }
    top = false;
    const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + '/';
    while (const dirent* entry = readdir(dir)) {
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      unsigned char type = entry->d_type;
      const bool picture = HasExtension(name, extensions);
      if (type == DT_UNKNOWN || (type == DT_LNK && picture)) {
        // The type the entry leads to: a link's target for a file, the
        // entry itself for a folder.
        struct stat status {};
        const std::string path = prefix + std::string(name);
        if (type == DT_UNKNOWN && lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
          type = DT_DIR;
        } else if (stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
          type = DT_REG;
        }
      }
      if (type == DT_DIR) {
        folders.push_back(prefix + std::string(name));
      } else if (type == DT_REG && picture) {
        found.Add(prefix, name);
      }
    }
    closedir(dir);
  }
  found.Sort();
  return found;
}

// xorshift32: tiny, and the same sequence on every platform.
uint32_t NextRandom(uint32_t& state) {
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}

}  // namespace

void ShuffleFiles(PathList& files, uint32_t seed) {
  uint32_t state = seed * 2654435761u + 0x9E3779B9u;
  if (state == 0) state = 1;
  for (size_t i = files.size(); i > 1; --i) {
    const size_t j = NextRandom(state) % i;
    files.Swap(i - 1, j);
  }
}

PathList ListPictureFiles(const std::filesystem::path& folder, std::optional<uint32_t> shuffleSeed,
                          std::ostream& errors) {
  static constexpr std::array<std::string_view, 7> kPictures{".jpg", ".jpeg", ".png", ".bmp", ".webp", ".dds", ".jpe"};
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) {
    errors << "lumen-scene: " << folder.string() << " is not a folder\n";
    return {};
  }
  PathList files = ListFiles(folder, kPictures, &errors);
  if (shuffleSeed) ShuffleFiles(files, *shuffleSeed);
  return files;
}

std::vector<std::filesystem::path> ListMusicFiles(const std::filesystem::path& fileOrFolder) {
  static constexpr std::array<std::string_view, 2> kMusic{".mp3", ".wav"};
  std::error_code ec;
  if (std::filesystem::is_regular_file(fileOrFolder, ec)) return {fileOrFolder};
  if (!std::filesystem::is_directory(fileOrFolder, ec)) return {};
  return ListFiles(fileOrFolder, kMusic, nullptr).Paths();
}

}  // namespace lumen
