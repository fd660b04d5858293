/*
 * Typed access to the values under one key, kSaverKeyPath, in a store the caller passes in.
 * Numeric reads start from a preset that is replaced only when the store yields a DWORD, so an
 * absent file needs no separate path. The picture position goes through a process-wide cache that
 * is not tied to a particular store, while the other reads go to the store on each call.
 */
#include "shell/settings/user_settings.h"

#include <algorithm>
#include <optional>
#include <variant>

namespace lumen {
namespace {

// Has no lock, so calls that touch it must not run concurrently.
std::optional<PicturePosition> cachedPicturePosition;

}  // namespace

void ReadSetting(const SettingsStore& store, uint32_t& destination, std::string_view valueName) {
  if (auto value = store.ReadDword(kSaverKeyPath, valueName)) destination = *value;
}

bool WriteSetting(SettingsStore& store, uint32_t value, std::string_view valueName) {
  return store.Write(kSaverKeyPath, valueName, value);
}

PicturePosition StoredPicturePosition(const SettingsStore& store) {
  if (!cachedPicturePosition) {
    uint32_t position = kDefaultPicturePosition;
    ReadSetting(store, position, kPicturePositionValue);
    // The range test comes before the cast, so a stored 7 becomes Fill in the cache while the file
    // keeps its 7.
    cachedPicturePosition = position <= kFill ? static_cast<PicturePosition>(position) : kDefaultPicturePosition;
  }
  return *cachedPicturePosition;
}

void StorePicturePosition(SettingsStore& store, PicturePosition position) {
  // Set whatever the write returns, so this process uses the new position even when it could not
  // be stored.
  cachedPicturePosition = position;
  WriteSetting(store, static_cast<uint32_t>(position), kPicturePositionValue);
}

void ResetPicturePositionCacheForTests() { cachedPicturePosition.reset(); }

SoundSettings ReadSoundSettings(const SettingsStore& store) {
  SoundSettings sound;
  ReadSetting(store, sound.volume, kSoundVolumeValue);
  ReadSetting(store, sound.balance, kSoundBalanceValue);
  ReadSetting(store, sound.mute, kMuteSoundValue);
  return sound;
}

int VolumeSliderPosition(uint32_t volume) {
  // Widened to signed 64 bits because the subtraction would wrap in uint32_t: a volume of 130
  // gives -30, then 0.
  int64_t position = 100 - static_cast<int64_t>(volume);
  return static_cast<int>(std::clamp<int64_t>(position, 0, 100));
}

bool ApplySoundDialog(SettingsStore& store, int sliderPosition, bool muteChecked) {
  // Clamping first keeps the unsigned conversion below within 0 to 100: slider 25 stores volume
  // 75, slider -5 stores 100.
  int position = std::clamp(sliderPosition, 0, 100);
  std::string key(kSaverKeyPath);
  const SettingWrite writes[] = {
      {key, std::string(kSoundVolumeValue), static_cast<uint32_t>(100 - position)},
      {key, std::string(kSoundBalanceValue), uint32_t{0}},
      {key, std::string(kMuteSoundValue), uint32_t{muteChecked ? 1u : 0u}},
  };
  return store.Write(writes);
}

std::string ReadPicturesFolder(const SettingsStore& store) {
  // A DWORD or binary value under this name counts as no folder.
  if (auto value = store.Read(kSaverKeyPath, kPicturesFolderValue))
    if (const auto* text = std::get_if<std::string>(&*value)) return *text;
  return {};
}

bool WritePicturesFolder(SettingsStore& store, const std::string& folder) {
  return store.Write(kSaverKeyPath, kPicturesFolderValue, folder);
}

OptionsTable DefaultOptionsTable() {
  return OptionsTable{
      OptionEntry{OptionKind::Hidden, false, "C://", 0, "Path"},
      OptionEntry{OptionKind::Hidden, false, "", 0, "URL1"},
      OptionEntry{OptionKind::Hidden, false, "", 0, "file_path"},
  };
}

// Entries keep their table order, and the default table gives an empty list.
std::vector<SettingWrite> OptionWrites(const OptionsTable& options) {
  std::vector<SettingWrite> writes;
  std::string key(kSaverKeyPath);
  for (const OptionEntry& entry : options) {
    switch (entry.kind) {
      case OptionKind::CheckBox:
        writes.push_back({key, entry.name, uint32_t{entry.flag ? 1u : 0u}});
        break;
      case OptionKind::TextField:
      case OptionKind::TextFieldAlt:
        writes.push_back({key, entry.name, entry.text});
        break;
      case OptionKind::Hidden:
      case OptionKind::TrackbarWithText:
        // Hidden entries are never stored. No entry is a trackbar; how its
        // text would be stored beside the position is not settled, so it is
        // not written either.
        break;
    }
  }
  return writes;
}

}  // namespace lumen
