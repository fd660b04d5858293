// The files of a folder slide show: every picture under a folder (JPEG,
// PNG, BMP, WebP, DDS by their extension, sub-folders included), in name
// order or shuffled by a seed, and the music files for it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <vector>

#include "platform/path_list.h"

namespace lumen {

struct PictureShowTimings {
  float showSeconds = 8.0f;  // each picture fully visible, between its fades
  float fadeSeconds = 1.0f;  // each fade in from and out to black
  float zoom = 1.15f;        // camera zoom (1: none)
  float panSpeed = 1.0f;     // camera pan speed (0: still)
  // How long a late next picture may keep the current one on screen.
  float HoldLimit() const { return std::max(10.0f, 2.0f * showSeconds); }
  // How long the next picture may decode in the processor's idle time before
  // a worker of its own takes it: half the time until its turn comes (at the
  // end of this picture's show), within half a second and half a minute.
  float HurrySeconds() const { return std::clamp(0.5f * (fadeSeconds + showSeconds), 0.5f, 30.0f); }
};

// Picture files under `folder` in the order of their paths (byte order of
// the UTF-8 path, so the order is the same everywhere), shuffled when a seed
// is given (the same seed gives the same order on every machine). Folders
// that cannot be read are named once each on `errors` and skipped; a
// `folder` that is not a folder gives an empty list and one line.
PathList ListPictureFiles(const std::filesystem::path& folder, std::optional<uint32_t> shuffleSeed,
                          std::ostream& errors);

// The music a folder show plays: a file as it is, or the MP3 and WAV files
// under a folder in path order.
std::vector<std::filesystem::path> ListMusicFiles(const std::filesystem::path& fileOrFolder);

// A Fisher-Yates shuffle driven by a fixed 32-bit generator, so an order
// depends on the seed only (std::shuffle's does not across libraries).
void ShuffleFiles(PathList& files, uint32_t seed);

}  // namespace lumen
