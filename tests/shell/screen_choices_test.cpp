/*
 * Checks how the display choices for each monitor travel between the adapter tables and the
 * settings store. Every test starts with two fake monitors enumerated into tables and a settings
 * file in a temporary directory. Some tests save the tables and read the raw values back; others
 * write raw values and load them into tables. On loading, the adapter id stored beside a mode
 * decides whether that mode is used. Loading is also held to leave the file untouched.
 */
#include "shell/display/screen_choices.h"

#include <gtest/gtest.h>

#include "device_test_support.h"
#include "shell/shell_test_support.h"

namespace lumen {
namespace {

using testing_support::AddTwoMonitors;
using testing_support::Enumerate;
using testing_support::TempDir;
using testing_support::TestGuid;

class ScreenChoicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The monitors have to be in the fake system before Enumerate runs, because the tables are
    // built from what it finds there.
    AddTwoMonitors(system_);
    tables_ = Enumerate(context_);
    // Later tests index adapters[1] without checking, so a wrong count has to stop them here.
    ASSERT_EQ(tables_.adapters.size(), 2u);
  }

  // Takes a monitor index counted from 0, while the key's name counts from 1: monitor 1 is stored
  // under "Screen 2".
  std::string ScreenKey(int monitor) const { return ScreenKeyPath(kSaverKeyPath, monitor); }

  // Members are built in the order they are declared: context_ needs system_, and store_ below
  // needs the path of dir_, so neither pair may be swapped.
  FakeDisplaySystem system_;
  DeviceContext context_{system_, {}, {}, {}};
  DisplayTables tables_;
  TempDir dir_;
  SettingsStore store_{dir_.Path() / "settings.json"};
};

TEST_F(ScreenChoicesTest, ScreenKeysAreNumberedFromOne) {
  EXPECT_EQ(ScreenKeyPath(kSaverKeyPath, 0), "Software\\Brightmoor\\Lumen Scene Studio\\Screensaver\\Screen 1");
  EXPECT_EQ(ScreenKeyPath(kSaverKeyPath, 8), "Software\\Brightmoor\\Lumen Scene Studio\\Screensaver\\Screen 9");
}

TEST_F(ScreenChoicesTest, SaveThenLoadRestoresEveryChoice) {
  tables_.reverseOrder = true;
  AdapterRecord& second = tables_.adapters[1];
  second.leaveBlack = true;
  second.disableHardware = true;
  second.userWidth = 800;
  second.userHeight = 600;
  second.userFormat = D3DFMT_X8R8G8B8;
  ASSERT_TRUE(SaveScreenChoices(store_, kSaverKeyPath, tables_));

  // The reverseOrder flag is stored under the name "AllScreensSame", in the saver's own key and
  // not in a screen's.
  EXPECT_EQ(store_.ReadDword(kSaverKeyPath, "AllScreensSame"), 1u);
  EXPECT_EQ(store_.ReadDword(ScreenKey(1), "Width"), 800u);
  // D3DFMT_X8R8G8B8 has the numeric value 22, and the format is stored as that number.
  EXPECT_EQ(store_.ReadDword(ScreenKey(1), "Format"), 22u);
  EXPECT_EQ(store_.ReadDword(ScreenKey(1), "Leave Black"), 1u);
  EXPECT_EQ(store_.ReadDword(ScreenKey(0), "Width"), 0u);  // automatic
  auto id = store_.ReadBinary(ScreenKey(1), "Adapter ID");
  ASSERT_TRUE(id.has_value());
  const AdapterGuid secondId = TestGuid(0x20);
  EXPECT_EQ(*id, std::vector<uint8_t>(secondId.begin(), secondId.end()));

  // Newly enumerated tables hold none of the choices set above, so whatever appears in them after
  // loading came from the store.
  DisplayTables fresh = Enumerate(context_);
  LoadScreenChoices(store_, kSaverKeyPath, fresh);
  EXPECT_TRUE(fresh.reverseOrder);
  EXPECT_FALSE(fresh.adapters[0].leaveBlack);
  EXPECT_EQ(fresh.adapters[0].userWidth, 0u);
  EXPECT_TRUE(fresh.adapters[1].leaveBlack);
  EXPECT_TRUE(fresh.adapters[1].disableHardware);
  EXPECT_EQ(fresh.adapters[1].userWidth, 800u);
  EXPECT_EQ(fresh.adapters[1].userHeight, 600u);
  EXPECT_EQ(fresh.adapters[1].userFormat, D3DFMT_X8R8G8B8);
}

// An id that matches, is all zeros or is absent lets the stored mode through. One that differs, is
// cut short or has the wrong type blocks it, so a damaged id isn't treated like a missing one.
TEST_F(ScreenChoicesTest, StoredModeIsUsedOnlyForTheSameAdapter) {
  struct IdCase {
    const char* name;
    std::optional<SettingValue> storedId;
    // Covers the Disable Hardware flag as well as width, height and format; Leave Black is read in
    // either case.
    bool modeRead;
  };
  const AdapterGuid ownId = TestGuid(0x10);
  const AdapterGuid otherId = TestGuid(0x77);
  const IdCase cases[] = {
      {"same adapter", SettingValue(std::vector<uint8_t>(ownId.begin(), ownId.end())), true},
      {"other adapter", SettingValue(std::vector<uint8_t>(otherId.begin(), otherId.end())), false},
      {"all zeros", SettingValue(std::vector<uint8_t>(16, 0)), true},
      {"missing", std::nullopt, true},
      {"too short", SettingValue(std::vector<uint8_t>(ownId.begin(), ownId.begin() + 8)), false},
      {"not binary", SettingValue(uint32_t{0}), false},
  };
  for (const IdCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts without a file. Otherwise "missing" would find the id that the case before
    // it had written.
    std::filesystem::remove(store_.File());
    const std::string key = ScreenKey(0);
    const SettingWrite writes[] = {
        {key, "Leave Black", uint32_t{1}}, {key, "Disable Hardware", uint32_t{1}}, {key, "Width", uint32_t{800}},
        {key, "Height", uint32_t{600}},    {key, "Format", uint32_t{22}},
    };
    ASSERT_TRUE(store_.Write(writes));
    if (c.storedId) {
      ASSERT_TRUE(store_.Write(key, "Adapter ID", *c.storedId));
    }

    DisplayTables tables = Enumerate(context_);
    LoadScreenChoices(store_, kSaverKeyPath, tables);
    const AdapterRecord& adapter = tables.adapters[0];
    EXPECT_TRUE(adapter.leaveBlack);  // read whatever the adapter id says
    EXPECT_EQ(adapter.disableHardware, c.modeRead);
    EXPECT_EQ(adapter.userWidth, c.modeRead ? 800u : 0u);
    EXPECT_EQ(adapter.userHeight, c.modeRead ? 600u : 0u);
    EXPECT_EQ(adapter.userFormat, c.modeRead ? D3DFMT_X8R8G8B8 : D3DFMT_UNKNOWN);
  }
}

// Each value is read on its own: the stored height of 480 replaces the one in the table, while the
// width of 640, which has no stored value, stays. Absent flags likewise keep true instead of
// falling back to false.
TEST_F(ScreenChoicesTest, MissingValuesLeaveTheTablesAlone) {
  ASSERT_TRUE(store_.Write(ScreenKey(0), "Height", uint32_t{480}));
  tables_.reverseOrder = true;
  tables_.adapters[0].userWidth = 640;
  tables_.adapters[0].leaveBlack = true;
  LoadScreenChoices(store_, kSaverKeyPath, tables_);
  EXPECT_TRUE(tables_.reverseOrder);
  EXPECT_TRUE(tables_.adapters[0].leaveBlack);
  EXPECT_EQ(tables_.adapters[0].userWidth, 640u);
  EXPECT_EQ(tables_.adapters[0].userHeight, 480u);
}

TEST_F(ScreenChoicesTest, MonitorsWithoutAdapterGetNoKey) {
  // This third monitor has index 2 and would get "Screen 3"; it is skipped, and the save still
  // succeeds.
  tables_.monitors.push_back(MonitorRecord{"Detached", "", 0, {}, -1, 0});
  ASSERT_TRUE(SaveScreenChoices(store_, kSaverKeyPath, tables_));
  EXPECT_TRUE(store_.KeyExists(ScreenKey(0)));
  EXPECT_TRUE(store_.KeyExists(ScreenKey(1)));
  EXPECT_FALSE(store_.KeyExists(ScreenKey(2)));
}

// Reading the settings (the saver starting, the dialog opening) leaves the
// file alone: it is written only when the user presses OK.
TEST_F(ScreenChoicesTest, LoadSettingsWritesNothing) {
  LoadSettings(store_, tables_);
  EXPECT_FALSE(std::filesystem::exists(store_.File()));
  ASSERT_TRUE(store_.Write(ScreenKey(0), "Width", uint32_t{640}));
  // The text alone wouldn't reveal a rewrite with identical content, so the time of the last write
  // is compared too.
  const auto written = std::filesystem::last_write_time(store_.File());
  const std::string text = testing_support::ReadTextFile(store_.File());
  LoadSettings(store_, tables_);
  EXPECT_EQ(testing_support::ReadTextFile(store_.File()), text);
  EXPECT_EQ(std::filesystem::last_write_time(store_.File()), written);
  // Loading doesn't create a key for a monitor that has no stored values.
  EXPECT_FALSE(store_.KeyExists(ScreenKey(1)));
}

TEST_F(ScreenChoicesTest, SaveAllSettingsWritesTheDisplayValuesButNoHiddenOption) {
  ASSERT_TRUE(SaveAllSettings(store_, DefaultOptionsTable(), tables_));
  EXPECT_EQ(store_.ReadDword(kSaverKeyPath, "AllScreensSame"), 0u);
  // Automatic choices are written out as explicit zeros, not left absent.
  for (const char* name : {"Leave Black", "Disable Hardware", "Width", "Height", "Format"}) {
    EXPECT_EQ(store_.ReadDword(ScreenKey(0), name), 0u) << name;
  }
  EXPECT_FALSE(store_.Read(kSaverKeyPath, "Path").has_value());
  EXPECT_FALSE(store_.Read(kSaverKeyPath, "URL1").has_value());
}

TEST_F(ScreenChoicesTest, SaveAdapterModeWritesOnlyTheModeAndId) {
  AdapterRecord& adapter = tables_.adapters[1];
  adapter.userWidth = 800;
  adapter.userHeight = 600;
  adapter.userFormat = D3DFMT_X8R8G8B8;
  // Set so that the count below would show it: the key may hold just Width, Height, Format and
  // Adapter ID, four values in all.
  adapter.leaveBlack = true;
  ASSERT_TRUE(SaveAdapterMode(store_, kSaverKeyPath, adapter));
  SettingKeys all = store_.ReadAll();
  // A single key in the whole store shows that neither the first monitor nor the saver's own key
  // was written.
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all.begin()->first, ScreenKey(1));
  EXPECT_EQ(all.begin()->second.size(), 4u);
  EXPECT_EQ(store_.ReadDword(ScreenKey(1), "Width"), 800u);
  EXPECT_EQ(store_.ReadDword(ScreenKey(1), "Height"), 600u);
  EXPECT_EQ(store_.ReadDword(ScreenKey(1), "Format"), 22u);
  EXPECT_TRUE(store_.ReadBinary(ScreenKey(1), "Adapter ID").has_value());

  // A default-constructed record is refused with false, so callers need one that came from
  // enumeration.
  AdapterRecord orphan;
  EXPECT_FALSE(SaveAdapterMode(store_, kSaverKeyPath, orphan));
}

}  // namespace
}  // namespace lumen
