/*
 * Decides which folder of pictures to show and gathers what a show of it needs. The choice goes
 * through its sources in order and reads the user's .xscreensaver file only when the earlier ones
 * are empty. The chosen folder is then listed, with its music if a music source is set, into one
 * source object that is handed out as const. Finding no pictures or music is reported on the error
 * stream but does not prevent the object from being returned.
 */
#include "shell/saver/picture_folder_choice.h"

#include <chrono>
#include <fstream>

namespace lumen {
namespace {

std::string Trim(std::string text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.back())) text.pop_back();
  size_t first = 0;
  while (first < text.size() && blank(text[first])) ++first;
  return text.substr(first);
}

}  // namespace

std::optional<std::filesystem::path> XScreenSaverImageDirectory(const std::filesystem::path& home) {
  std::error_code ec;
  const std::filesystem::path file = home / ".xscreensaver";
  // Only ever a small regular file: a FIFO or device in its place is not waited on.
  if (!std::filesystem::is_regular_file(file, ec) || std::filesystem::file_size(file, ec) > (1u << 20) || ec)
    return std::nullopt;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    // Lines are joined before the comment test, so a comment ending in a backslash takes the next
    // line with it. If the file ends here, the text collected so far is still used.
    while (!line.empty() && line.back() == '\\') {  // a resource continued on the next line
      line.pop_back();
      std::string more;
      if (!std::getline(in, more)) break;
      line += more;
    }
    const std::string trimmed = Trim(line);
    if (trimmed.empty() || trimmed[0] == '#' || trimmed[0] == '!') continue;
    const size_t colon = trimmed.find(':');
    // The whole name before the first colon must match, so a value may itself contain colons.
    if (colon == std::string::npos || Trim(trimmed.substr(0, colon)) != "imageDirectory") continue;
    std::string value = Trim(trimmed.substr(colon + 1));
    // The first imageDirectory line decides, even an empty one; later lines are not consulted.
    if (value.empty()) return std::nullopt;
    if (value == "~") return home;
    // "~/pics" becomes home / "pics". The slash is dropped too, because appending an absolute path
    // would replace home.
    if (value.starts_with("~/")) return home / value.substr(2);
    return std::filesystem::path(value);
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> ChoosePictureFolder(const std::string& commandLineFolder,
                                                         const std::string& settingsFolder, bool runByXScreenSaver,
                                                         const std::optional<std::filesystem::path>& home) {
  if (!commandLineFolder.empty()) return std::filesystem::path(commandLineFolder);
  if (!settingsFolder.empty()) return std::filesystem::path(settingsFolder);
  if (runByXScreenSaver && home) return XScreenSaverImageDirectory(*home);
  return std::nullopt;
}

std::shared_ptr<const PictureShowSource> MakePictureShowSource(const std::filesystem::path& folder,
                                                               const PictureFolderOptions& options,
                                                               std::optional<uint32_t> seed, std::ostream& errors) {
  auto source = std::make_shared<PictureShowSource>();
  // Stays empty when shuffling is off, which is how ListPictureFiles is told that no shuffle is
  // wanted.
  std::optional<uint32_t> shuffleSeed;
  if (options.shuffle)
    shuffleSeed = seed.value_or(static_cast<uint32_t>(
        std::chrono::steady_clock::now().time_since_epoch().count() ^ std::chrono::system_clock::now().time_since_epoch().count()));
  source->files = ListPictureFiles(folder, shuffleSeed, errors);
  if (source->files.empty()) errors << "lumen-scene: no pictures in " << folder.string() << '\n';
  source->timings = options.timings;
  // A given seed serves both the shuffle and the living objects, so it fixes both; without one,
  // each takes its own clock reading.
  if (options.living)
    source->livingSeed = seed.value_or(static_cast<uint32_t>(std::chrono::system_clock::now().time_since_epoch().count()));
  if (!options.music.empty()) {
    source->music = ListMusicFiles(options.music);
    if (source->music.empty()) errors << "lumen-scene: no MP3 or WAV music in " << options.music << '\n';
  }
  return source;
}

}  // namespace lumen
