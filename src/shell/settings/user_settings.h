// The user's own settings under the saver's key: sound volume, balance and
// mute, the picture position, and the options table of the configuration
// dialog. The per-monitor display choices are in screen_choices.h.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scene/picture_placement.h"
#include "shell/settings/settings_store.h"

namespace lumen {

// The saver's key; the trailing backslash is part of the path as the saver stores it.
inline constexpr std::string_view kSaverKeyPath = "Software\\Brightmoor\\Lumen Scene Studio\\Screensaver\\";

// Value names. The quote characters are part of the names.
inline constexpr std::string_view kSoundVolumeValue = "\"SoundVolume\"";
inline constexpr std::string_view kSoundBalanceValue = "\"SoundBalance\"";
inline constexpr std::string_view kMuteSoundValue = "\"MuteSound\"";
inline constexpr std::string_view kPicturePositionValue = "\"PicPos\"";

inline constexpr uint32_t kDefaultSoundVolume = 100;  // percent
inline constexpr uint32_t kDefaultSoundBalance = 50;
inline constexpr uint32_t kDefaultMuteSound = 0;

inline constexpr PicturePosition kDefaultPicturePosition = kFill;

// Reads a DWORD value of the saver's key into `destination`. A missing value,
// a value of another type or an unreadable store leaves `destination` as it
// was, so the caller's preset is the default.
void ReadSetting(const SettingsStore& store, uint32_t& destination, std::string_view valueName);

// Writes a DWORD value to the saver's key; false when the store could not be written.
bool WriteSetting(SettingsStore& store, uint32_t value, std::string_view valueName);

// ---------------------------------------------------------------------------
// Picture position: read once per process, then served from a cache.

// Stretch, Fit or Fill (stored as 0, 1, 2). The first call reads "PicPos"
// (preset Fill); later calls return the cached value without reading again.
// A stored value above 2 reads as the default, Fill.
PicturePosition StoredPicturePosition(const SettingsStore& store);

// Caches `position` and writes it.
void StorePicturePosition(SettingsStore& store, PicturePosition position);

// Forgets the cached picture position, as if the process had just started. For tests.
void ResetPicturePositionCacheForTests();

// ---------------------------------------------------------------------------
// Sound settings and the Sound Settings dialog's arithmetic.

struct SoundSettings {
  uint32_t volume = kDefaultSoundVolume;
  uint32_t balance = kDefaultSoundBalance;
  uint32_t mute = kDefaultMuteSound;
};

// The three sound values with their presets for anything missing.
SoundSettings ReadSoundSettings(const SettingsStore& store);

// The vertical volume slider runs 0 (top) to 100 (bottom) and shows full
// volume at the top: position = 100 - volume, kept within the slider's range.
int VolumeSliderPosition(uint32_t volume);

// OK in the Sound Settings dialog: volume = 100 - slider position, balance 0
// (the dialog has no balance control, so its position reads as 0), mute from
// the check box. Returns false when the store could not be written.
bool ApplySoundDialog(SettingsStore& store, int sliderPosition, bool muteChecked);

// ---------------------------------------------------------------------------
// Pictures folder: a folder slide show instead of the document.

inline constexpr std::string_view kPicturesFolderValue = "\"PicturesFolder\"";

// The stored folder; empty for none (the document plays).
std::string ReadPicturesFolder(const SettingsStore& store);
// Stores the folder (empty: none); false when the store could not be written.
bool WritePicturesFolder(SettingsStore& store, const std::string& folder);

// ---------------------------------------------------------------------------
// Options table of the configuration dialog.

enum class OptionKind : uint32_t {
  CheckBox = 0,         // DWORD 0 or 1 under the entry's name
  TextField = 1,        // string under the entry's name
  Hidden = 2,           // neither shown nor stored
  TextFieldAlt = 3,     // string under the entry's name
  TrackbarWithText = 4, // not used by any entry
};

struct OptionEntry {
  OptionKind kind = OptionKind::Hidden;
  bool flag = false;
  std::string text;  // up to 260 characters
  int control = 0;
  std::string name;  // up to 40 characters
};

using OptionsTable = std::array<OptionEntry, 3>;

// "Path" ("C://"), "URL1" and "file_path", all hidden.
OptionsTable DefaultOptionsTable();

// The writes that saving the options table makes (none for hidden entries).
std::vector<SettingWrite> OptionWrites(const OptionsTable& options);

}  // namespace lumen
