/*
 * Checks the decisions behind the display settings dialog without drawing it: which template is
 * used, which monitor it starts on, and what each page shows and enables. Most tests fill an
 * AdapterRecord by hand and compare the answers with a table; two enumerate a fake display system
 * first. For the mode list, the data runs in a circle: ModeListItems builds the entries, an
 * entry's data goes to ApplyModeSelection, which writes the user mode into the adapter, and
 * SelectedModeItem finds the entry for that mode again.
 */
#include "shell/dialogs/device_choice_dialog.h"

#include <gtest/gtest.h>

#include "device_test_support.h"
#include "shell/saver/string_table.h"

namespace lumen {
namespace {

using testing_support::AddOneMonitor;
using testing_support::AddTwoMonitors;
using testing_support::Enumerate;

TEST(DisplaySettingsDialog, TemplateDependsOnAdaptersAndOneScreenOnly) {
  struct TemplateCase {
    size_t adapters;
    bool oneScreenOnly;
    int expected;
  };
  // Two or more adapters give the page with tabs, 201, unless the saver is limited to one screen;
  // then 200 serves, as it does for one adapter or none.
  const TemplateCase cases[] = {{0, false, 200}, {1, false, 200}, {2, false, 201}, {2, true, 200}, {3, false, 201}};
  for (const TemplateCase& c : cases) {
    DisplayTables tables;
    // Default adapters are enough, since the template depends on how many there are and not on
    // what they can do.
    tables.adapters.resize(c.adapters);
    SaverOptions options;
    options.oneScreenOnly = c.oneScreenOnly;
    EXPECT_EQ(DisplaySettingsDialogId(tables, options), c.expected) << c.adapters << " " << c.oneScreenOnly;
  }
}

TEST(DisplaySettingsDialog, TwoAdaptersWithOneScreenOnlyShowTheBestMonitor) {
  FakeDisplaySystem system;
  AddTwoMonitors(system);
  system.adapters[0].devices = {testing_support::SoftwareDevice()};  // hardware only on the second monitor
  DeviceContext context{system, {}, {}, {}};
  DisplayTables tables = Enumerate(context);
  SaverOptions options;
  options.oneScreenOnly = true;
  EXPECT_EQ(DisplaySettingsDialogId(tables, options), kDialogDisplaySettingsSingle);
  // Monitor 0 has software only, so the best adapter is the one on monitor 1. Without the
  // one-screen option, checked below, the dialog simply starts on the first tab.
  EXPECT_EQ(InitialDisplaySettingsMonitor(tables, options), 1);
  options.oneScreenOnly = false;
  EXPECT_EQ(DisplaySettingsDialogId(tables, options), kDialogDisplaySettingsMulti);
  EXPECT_EQ(InitialDisplaySettingsMonitor(tables, options), 0);
}

TEST(DisplaySettingsDialog, TabTitles) {
  EXPECT_EQ(MonitorTabTitle(0), "Monitor 1");
  EXPECT_EQ(MonitorTabTitle(8), "Monitor 9");
}

// The flags of one adapter, filled by position in the tables below, so their order must not
// change. "has" means the device type is present; "usable" means that it can also run the saver.
struct AdapterState {
  bool hasHardware;
  bool hardwareUsable;
  bool disabled;
  bool hasSoftware;
  bool softwareUsable;
};

// Fields not covered by the state keep their defaults; PageControls sets leaveBlack itself
// afterwards.
AdapterRecord MakeAdapter(const AdapterState& s) {
  AdapterRecord adapter;
  adapter.hasHardware = s.hasHardware;
  adapter.hardwareUsable = s.hardwareUsable;
  adapter.disableHardware = s.disabled;
  adapter.hasSoftware = s.hasSoftware;
  adapter.softwareUsable = s.softwareUsable;
  return adapter;
}

TEST(DisplaySettingsDialog, HelpAndRenderingTexts) {
  struct TextCase {
    const char* name;
    AdapterState state;
    uint32_t help;
    uint32_t rendering;
  };
  // The help text depends on hardware first, then on software: 2200 to 2203 for hardware present
  // and enabled, 2204 and 2205 for software alone, 2206 for nothing, 2207 to 2209 for disabled
  // hardware. The rendering text has three values: 2210 hardware, 2211 software, 2212 none. The
  // last row shows that the disable flag counts only if there is hardware: it gives 2204, as
  // without the flag.
  const TextCase cases[] = {
      {"hardware usable", {true, true, false, true, true}, 2200, 2210},
      {"hardware unusable, software usable", {true, false, false, true, true}, 2201, 2211},
      {"hardware unusable, software unusable", {true, false, false, true, false}, 2202, 2212},
      {"hardware unusable, no software", {true, false, false, false, false}, 2203, 2212},
      {"no hardware, software usable", {false, false, false, true, true}, 2204, 2211},
      {"no hardware, software unusable", {false, false, false, true, false}, 2205, 2212},
      {"nothing", {false, false, false, false, false}, 2206, 2212},
      {"hardware disabled, software usable", {true, true, true, true, true}, 2207, 2211},
      {"hardware disabled, software unusable", {true, true, true, true, false}, 2208, 2212},
      {"hardware disabled, no software", {true, true, true, false, false}, 2209, 2212},
      {"disabled flag without hardware", {false, false, true, true, true}, 2204, 2211},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    AdapterRecord adapter = MakeAdapter(c.state);
    EXPECT_EQ(HelpTextId(&adapter), c.help);
    EXPECT_EQ(RenderingTextId(&adapter), c.rendering);
    // Each id must also have an entry in the string table, or the page would show a blank help
    // text.
    EXPECT_FALSE(LoadStringText(HelpTextId(&adapter)).empty());
  }
  EXPECT_EQ(HelpTextId(nullptr), 2206u);  // a monitor without adapter
  EXPECT_EQ(RenderingTextId(nullptr), 2212u);
}

TEST(DisplaySettingsDialog, PageControls) {
  struct PageCase {
    const char* name;
    AdapterState state;
    bool leaveBlack;
    DisplayPageState expected;
  };
  // The disable box stays enabled while it is checked, so the user can undo it. Leaving a monitor
  // black turns off the mode controls but keeps the usage choice open; with no usable device the
  // usage choice is off as well. In the last row hardware is present but unusable, and there the
  // disable box is off too.
  const PageCase cases[] = {
      {"hardware", {true, true, false, true, true}, false, {true, false, true, false, true}},
      {"hardware, left black", {true, true, false, true, true}, true, {true, false, true, true, false}},
      {"hardware disabled, software", {true, true, true, true, true}, false, {true, true, true, false, true}},
      {"hardware disabled, no software", {true, true, true, false, false}, false, {true, true, false, true, false}},
      {"software only", {false, false, false, true, true}, false, {false, false, true, false, true}},
      {"nothing usable", {true, false, false, true, false}, false, {false, false, false, true, false}},
  };
  for (const PageCase& c : cases) {
    SCOPED_TRACE(c.name);
    AdapterRecord adapter = MakeAdapter(c.state);
    adapter.leaveBlack = c.leaveBlack;
    DisplayPageState page = DisplayPage(&adapter);
    EXPECT_EQ(page.disableHardwareEnabled, c.expected.disableHardwareEnabled);
    EXPECT_EQ(page.disableHardwareChecked, c.expected.disableHardwareChecked);
    EXPECT_EQ(page.usageEnabled, c.expected.usageEnabled);
    EXPECT_EQ(page.nothingChecked, c.expected.nothingChecked);
    EXPECT_EQ(page.modeControlsEnabled, c.expected.modeControlsEnabled);
  }
  DisplayPageState none = DisplayPage(nullptr);
  EXPECT_FALSE(none.usageEnabled);
  EXPECT_TRUE(none.nothingChecked);
  EXPECT_FALSE(none.modeControlsEnabled);
}

TEST(DisplaySettingsDialog, ModeListShowsBitDepths) {
  AdapterRecord adapter;
  DeviceRecord device;
  device.modes = {{640, 480, D3DFMT_X8R8G8B8, 0, D3DFMT_UNKNOWN},
                  {800, 600, D3DFMT_R5G6B5, 0, D3DFMT_UNKNOWN},
                  {1024, 768, D3DFMT_R8G8B8, 0, D3DFMT_UNKNOWN},
                  {1280, 1024, D3DFMT_A8R8G8B8, 0, D3DFMT_UNKNOWN},
                  {1600, 1200, D3DFMT_X1R5G5B5, 0, D3DFMT_UNKNOWN}};
  adapter.devices = {device};
  std::vector<ModeListItem> items = ModeListItems(adapter);
  ASSERT_EQ(items.size(), 6u);
  // The data is the index into the device's modes, one less than the position in the list because
  // "Automatic" comes first with -1. R8G8B8 is listed as 32 bit and X1R5G5B5 as 16 bit.
  const std::pair<const char*, int> expected[] = {
      {"Automatic", -1},
      {"640 by 480, 32 bit color", 0},
      {"800 by 600, 16 bit color", 1},
      {"1024 by 768, 32 bit color", 2},
      {"1280 by 1024, 32 bit color", 3},
      {"1600 by 1200, 16 bit color", 4},
  };
  for (size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i].text, expected[i].first);
    EXPECT_EQ(items[i].data, expected[i].second);
  }
  EXPECT_EQ(ModeListItems(AdapterRecord{}).size(), 1u);  // no device: only "Automatic"
}

TEST(DisplaySettingsDialog, ModeSelectionRoundTrip) {
  FakeDisplaySystem system;
  AddOneMonitor(system);
  DeviceContext context{system, {}, {}, {}};
  DisplayTables tables = Enumerate(context);
  AdapterRecord& adapter = tables.adapters[0];
  std::vector<ModeListItem> items = ModeListItems(adapter);
  ASSERT_EQ(items.size(), 5u);  // Automatic + 640x400, 640x480, 800x600, 1024x768
  EXPECT_EQ(SelectedModeItem(adapter, items), 0);

  // Entry 3 carries data 2, the third mode, 800 x 600. Passing the list position instead of the
  // data would select 1024 x 768.
  ApplyModeSelection(adapter, items[3].data);
  EXPECT_EQ(adapter.userWidth, 800u);
  EXPECT_EQ(adapter.userHeight, 600u);
  EXPECT_EQ(adapter.userFormat, D3DFMT_X8R8G8B8);
  EXPECT_EQ(SelectedModeItem(adapter, items), 3);

  // The size still matches entry 3, but the format has to match as well, so the list falls back to
  // "Automatic".
  adapter.userFormat = D3DFMT_R5G6B5;  // a stored mode the list lacks
  EXPECT_EQ(SelectedModeItem(adapter, items), 0);

  // Automatic is stored as a zero size and an unknown format, the same state that selected entry 0
  // at the start.
  ApplyModeSelection(adapter, -1);  // "Automatic"
  EXPECT_EQ(adapter.userWidth, 0u);
  EXPECT_EQ(adapter.userHeight, 0u);
  EXPECT_EQ(adapter.userFormat, D3DFMT_UNKNOWN);
}

}  // namespace
}  // namespace lumen
