// Which picture folder a run shows, and the show made from it.
//
// The rule, in order: the command line's --pictures DIR; else the
// "Pictures folder" of the settings; else, when XScreenSaver runs us
// ($XSCREENSAVER_WINDOW is set) and the user gave XScreenSaver an
// `imageDirectory` in ~/.xscreensaver, that folder, as XScreenSaver's own
// image hacks use it; else none, and the document plays.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "shell/app/options.h"
#include "shell/saver/scene_unit.h"

namespace lumen {

// The `imageDirectory` resource of `home`/.xscreensaver: the text after the
// colon, blanks trimmed, a leading "~/" made `home`; nothing when the file,
// the line or the value is missing. Lines starting with '#' or '!' are
// comments; a value may run on over lines ending in a backslash.
std::optional<std::filesystem::path> XScreenSaverImageDirectory(const std::filesystem::path& home);

std::optional<std::filesystem::path> ChoosePictureFolder(const std::string& commandLineFolder,
                                                         const std::string& settingsFolder, bool runByXScreenSaver,
                                                         const std::optional<std::filesystem::path>& home);

// The show of `folder` with the timings, order, living objects and music of
// `options`; a shuffle or a living show without a seed takes one from the clock. Problems with the folder
// are written to `errors`.
std::shared_ptr<const PictureShowSource> MakePictureShowSource(const std::filesystem::path& folder,
                                                               const PictureFolderOptions& options,
                                                               std::optional<uint32_t> seed, std::ostream& errors);

}  // namespace lumen
