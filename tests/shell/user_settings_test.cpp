/*
 * Checks how the saver's settings travel between a settings store and the values the program uses,
 * including defaults, clamping and the dialogs' conversions. The fixture gives each test its own
 * store file in a temporary directory. Tests write a value through WriteSetting or directly into
 * the store, then read it back through the function under test. The picture position is also
 * cached for the whole process, so its tests depend on the order of reads, writes and cache
 * resets. The options table needs no store: it is turned into a list of writes that is inspected
 * directly.
 */
#include "shell/settings/user_settings.h"

#include <gtest/gtest.h>

#include "shell/shell_test_support.h"

namespace lumen {
namespace {

using testing_support::TempDir;

class UserSettingsTest : public ::testing::Test {
 protected:
  // The cache belongs to the process and not to a store, so without a reset a position read by one
  // test would answer for the next test's store.
  void SetUp() override { ResetPicturePositionCacheForTests(); }
  void TearDown() override { ResetPicturePositionCacheForTests(); }

  // Declared before store_, whose initializer already uses the directory's path; members are
  // initialized in this order.
  TempDir dir_;
  SettingsStore store_{dir_.Path() / "settings.json"};
};

TEST_F(UserSettingsTest, KeyPathAndValueNames) {
  EXPECT_EQ(kSaverKeyPath, "Software\\Brightmoor\\Lumen Scene Studio\\Screensaver\\");
  // The eleven letters of SoundVolume plus two quote characters make 13.
  EXPECT_EQ(kSoundVolumeValue.size(), 13u);  // the word framed by two quote characters
  for (std::string_view name : {kSoundVolumeValue, kSoundBalanceValue, kMuteSoundValue, kPicturePositionValue}) {
    EXPECT_EQ(name.front(), '"') << name;
    EXPECT_EQ(name.back(), '"') << name;
  }
}

// ReadSetting uses its argument both as the default and as the result: it overwrites the value
// only when a dword is stored. Nothing is converted, so the string "42" leaves the preset 100, and
// four stored bytes leave 7. A stored zero is a real value and replaces the preset.
TEST_F(UserSettingsTest, ReadSettingKeepsThePresetUnlessADwordIsStored) {
  struct ReadCase {
    const char* name;
    std::optional<SettingValue> stored;  // under "\"SoundVolume\""
    uint32_t preset;
    uint32_t expected;  // as stored
  };
  const ReadCase cases[] = {
      {"missing", std::nullopt, 100, 100},
      {"stored", SettingValue(uint32_t{42}), 100, 42},
      {"stored zero", SettingValue(uint32_t{0}), 100, 0},
      {"string", SettingValue(std::string("42")), 100, 100},
      {"binary", SettingValue(std::vector<uint8_t>{1, 0, 0, 0}), 7, 7},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes what the previous case wrote, so that no value carries over.
    std::filesystem::remove(store_.File());
    if (c.stored) {
      ASSERT_TRUE(store_.Write(kSaverKeyPath, kSoundVolumeValue, *c.stored));
    }
    uint32_t value = c.preset;
    ReadSetting(store_, value, kSoundVolumeValue);
    EXPECT_EQ(value, c.expected);
  }
}

TEST_F(UserSettingsTest, PlainNameWithoutQuotesIsNotFound) {
  // The quotes are part of the value name. The 20 stored under the bare name is therefore not
  // seen, and the volume stays at its default.
  ASSERT_TRUE(store_.Write(kSaverKeyPath, "SoundVolume", uint32_t{20}));
  EXPECT_EQ(ReadSoundSettings(store_).volume, 100u);
}

TEST_F(UserSettingsTest, WriteSettingStoresADwordUnderTheSaverKey) {
  ASSERT_TRUE(WriteSetting(store_, 33, kSoundVolumeValue));
  // The key is spelled here without the trailing backslash of kSaverKeyPath and the name is
  // written out, so the test pins both the place of the value and that the last separator makes no
  // difference.
  EXPECT_EQ(store_.Read("Software\\Brightmoor\\Lumen Scene Studio\\Screensaver", "\"SoundVolume\""),
            SettingValue(uint32_t{33}));
  // A store with an empty path has nowhere to write, and WriteSetting has to report that.
  SettingsStore broken{std::filesystem::path()};
  EXPECT_FALSE(WriteSetting(broken, 1, kSoundVolumeValue));
}

TEST_F(UserSettingsTest, SoundDefaultsAndStoredValues) {
  SoundSettings defaults = ReadSoundSettings(store_);
  EXPECT_EQ(defaults.volume, 100u);
  EXPECT_EQ(defaults.balance, 50u);
  EXPECT_EQ(defaults.mute, 0u);
  ASSERT_TRUE(WriteSetting(store_, 70, kSoundVolumeValue));
  // Mute is handed back as stored: 5 stays 5 and is not reduced to 1.
  ASSERT_TRUE(WriteSetting(store_, 5, kMuteSoundValue));
  SoundSettings stored = ReadSoundSettings(store_);
  EXPECT_EQ(stored.volume, 70u);
  EXPECT_EQ(stored.balance, 50u);
  EXPECT_EQ(stored.mute, 5u);
}

// The slider runs opposite to the volume: position = 100 - volume, with the volume limited to 100
// first. So 30 gives 70, and 250 counts as 100 and gives 0 instead of a negative position.
TEST_F(UserSettingsTest, VolumeSliderShowsFullVolumeAtTheTop) {
  const std::pair<uint32_t, int> cases[] = {{100, 0}, {0, 100}, {30, 70}, {250, 0}, {0xFFFFFFFF, 0}};
  for (auto [volume, position] : cases) EXPECT_EQ(VolumeSliderPosition(volume), position) << volume;
}

// OK turns the slider back into a volume, 100 - slider, after limiting the slider to 0..100: 20
// stores 80, -5 stores 100 and 150 stores 0. The balance is written as 0 each time, replacing the
// 77 stored beforehand.
TEST_F(UserSettingsTest, SoundDialogOkWritesVolumeBalanceZeroAndMute) {
  ASSERT_TRUE(WriteSetting(store_, 77, kSoundBalanceValue));
  struct OkCase {
    int slider;
    bool mute;
    uint32_t volume;
  };
  const OkCase cases[] = {{20, true, 80}, {0, false, 100}, {100, false, 0}, {-5, false, 100}, {150, true, 0}};
  for (const OkCase& c : cases) {
    SCOPED_TRACE(c.slider);
    ASSERT_TRUE(ApplySoundDialog(store_, c.slider, c.mute));
    SoundSettings stored = ReadSoundSettings(store_);
    EXPECT_EQ(stored.volume, c.volume);
    EXPECT_EQ(stored.balance, 0u);
    EXPECT_EQ(stored.mute, c.mute ? 1u : 0u);
  }
}

TEST_F(UserSettingsTest, PicturePositionIsReadOncePerProcess) {
  ASSERT_TRUE(WriteSetting(store_, kFit, kPicturePositionValue));
  EXPECT_EQ(StoredPicturePosition(store_), kFit);
  // WriteSetting changes the store but not the cache, so the next read still returns the first
  // value until the cache is reset.
  ASSERT_TRUE(WriteSetting(store_, kStretch, kPicturePositionValue));
  EXPECT_EQ(StoredPicturePosition(store_), kFit);  // still the cached value
  ResetPicturePositionCacheForTests();
  EXPECT_EQ(StoredPicturePosition(store_), kStretch);
}

TEST_F(UserSettingsTest, PicturePositionValues) {
  struct PositionCase {
    std::optional<uint32_t> stored;
    uint32_t expected;  // as stored
  };
  // 0, 1 and 2 are accepted as they are; a missing value, 3 and the largest dword fall back to
  // kFill.
  const PositionCase cases[] = {{std::nullopt, kFill}, {0, 0}, {1, 1}, {2, 2}, {3, kFill},
                                {0xFFFFFFFF, kFill}};
  for (const PositionCase& c : cases) {
    // 12345 merely labels the case with nothing stored in the failure trace.
    SCOPED_TRACE(c.stored.value_or(12345));
    ResetPicturePositionCacheForTests();
    std::filesystem::remove(store_.File());
    if (c.stored) {
      ASSERT_TRUE(WriteSetting(store_, *c.stored, kPicturePositionValue));
    }
    EXPECT_EQ(static_cast<uint32_t>(StoredPicturePosition(store_)), c.expected);
  }
}

TEST_F(UserSettingsTest, StorePicturePositionCachesAndWrites) {
  // This first read fills the cache with the default. The read after StorePicturePosition can then
  // return kStretch only if storing also replaces the cached value.
  EXPECT_EQ(StoredPicturePosition(store_), kFill);
  StorePicturePosition(store_, kStretch);
  EXPECT_EQ(StoredPicturePosition(store_), kStretch);
  EXPECT_EQ(store_.ReadDword(kSaverKeyPath, "\"PicPos\""), 0u);
}

TEST_F(UserSettingsTest, OptionsTableIsHiddenAndWritesNothing) {
  OptionsTable options = DefaultOptionsTable();
  EXPECT_EQ(options[0].name, "Path");
  EXPECT_EQ(options[0].text, "C://");
  EXPECT_EQ(options[1].name, "URL1");
  EXPECT_EQ(options[2].name, "file_path");
  // Hidden entries have no control and produce no writes, so the default table leaves the store
  // untouched.
  for (const OptionEntry& e : options) {
    EXPECT_EQ(e.kind, OptionKind::Hidden);
    EXPECT_EQ(e.control, 0);
  }
  EXPECT_TRUE(OptionWrites(options).empty());
}

// A check box is written as a dword, 1 when ticked, while both text kinds write their text as a
// string. The writes keep the order of the table and go under the saver key.
TEST_F(UserSettingsTest, OptionWritesByKind) {
  OptionsTable options = {
      OptionEntry{OptionKind::CheckBox, true, "", 10, "Check"},
      OptionEntry{OptionKind::TextField, false, "hello", 11, "Text"},
      OptionEntry{OptionKind::TextFieldAlt, false, "world", 12, "Other"},
  };
  std::vector<SettingWrite> writes = OptionWrites(options);
  ASSERT_EQ(writes.size(), 3u);
  EXPECT_EQ(writes[0].name, "Check");
  EXPECT_EQ(writes[0].value, SettingValue(uint32_t{1}));
  EXPECT_EQ(writes[1].value, SettingValue(std::string("hello")));
  EXPECT_EQ(writes[2].value, SettingValue(std::string("world")));
  for (const SettingWrite& w : writes) EXPECT_EQ(w.key, kSaverKeyPath);
}

}  // namespace
}  // namespace lumen
