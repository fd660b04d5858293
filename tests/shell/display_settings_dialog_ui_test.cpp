// The Display Settings dialog drawn headless over fake monitors, alone and
// opened from the configuration dialog, driven with synthesised input.
#include "shell/dialogs/display_settings_dialog.h"

#include <gtest/gtest.h>

#include "dialog_ui_test_support.h"
#include "shell/dialogs/configuration_dialog.h"
#include "shell/dialogs/message_box_dialog.h"
#include "shell/saver/string_table.h"

namespace lumen {
namespace {

using testing_support::DialogMatchesGolden;
using testing_support::OpenHeadless;
using testing_support::StoredDword;
using testing_support::StoredScreenDword;

// The number Direct3D gives D3DFMT_X8R8G8B8, written out so that the stored setting is checked
// against a fixed value.
constexpr uint32_t kX8R8G8B8 = 22;

// The dialogs work on the fixture's own tables, which is why tests can read a choice from them
// right after a click. LoadMonitors replaces those tables, so it has to run before a dialog is
// opened.
class DisplaySettingsDialogUi : public testing_support::DialogUiFixture {
 protected:
  // No settings store is involved here: the dialog gets just the tables and the options, so these
  // tests look at what is drawn.
  std::unique_ptr<HeadlessDialogs> OpenAlone() {
    return OpenHeadless(std::make_unique<DisplaySettingsDialog>(tables, context.options));
  }

  // The configuration dialog with the Display Settings dialog opened from it.
  std::unique_ptr<HeadlessDialogs> OpenFromConfiguration() {
    auto dialogs = OpenHeadless(std::make_unique<ConfigurationDialog>(store, tables, context.options));
    // OpenHeadless has already failed the test by now; returning null keeps the next line from
    // using it, and the caller's ASSERT_TRUE stops there.
    if (!dialogs) return nullptr;
    EXPECT_TRUE(dialogs->Click(kIdDisplaySettingsButton));
    EXPECT_EQ(dialogs->Depth(), 2u);
    return dialogs;
  }

  // Lets a test read a control's fields without a null check. Item -1 means the control as a
  // whole, while tabs and open list rows are addressed by a zero-based item. Look the control up
  // again after each click, since its state may have changed.
  static const ControlInfo& ControlOf(HeadlessDialogs& dialogs, int id, int item = -1) {
    const ControlInfo* info = dialogs.Top().Control(id, item);
    // Static because a reference to it is returned. A missing control fails the expectation below,
    // and the test can still go on and report its other mismatches.
    static const ControlInfo missing{{}, false, false, "<not drawn>"};
    EXPECT_NE(info, nullptr) << "control " << id << " item " << item;
    return info ? *info : missing;
  }
};

TEST_F(DisplaySettingsDialogUi, OneMonitorUsesDialog200WithoutTabs) {
  LoadMonitors(1);
  auto dialogs = OpenAlone();
  ASSERT_TRUE(dialogs);
  auto& dialog = static_cast<DisplaySettingsDialog&>(dialogs->Top());
  EXPECT_EQ(dialog.TemplateId(), 200);
  EXPECT_EQ(dialog.Title(), "Display Settings");
  // Looked up directly rather than through ControlOf, which would fail the test for a control that
  // is meant to be absent.
  EXPECT_EQ(dialogs->Top().Control(kIdMonitorTabs, 0), nullptr);
  EXPECT_EQ(dialogs->Top().Control(kIdReverseOrderCheck), nullptr);
  EXPECT_EQ(ControlOf(*dialogs, kIdAdapterName).text, "Virtual Graphics Adapter A");
  EXPECT_TRUE(DialogMatchesGolden(*dialogs, "display_settings_one_monitor"));
}

TEST_F(DisplaySettingsDialogUi, TwoMonitorsUseDialog201WithATabEach) {
  LoadMonitors(2);
  auto dialogs = OpenAlone();
  ASSERT_TRUE(dialogs);
  // The number of monitors to choose from picks the template: 200 for one, 201 for two.
  EXPECT_EQ(static_cast<DisplaySettingsDialog&>(dialogs->Top()).TemplateId(), 201);
  EXPECT_EQ(ControlOf(*dialogs, kIdMonitorTabs, 0).text, "Monitor 1");
  EXPECT_EQ(ControlOf(*dialogs, kIdMonitorTabs, 1).text, "Monitor 2");
  // Tabs count from zero, so item 2 would be a third monitor.
  EXPECT_EQ(dialogs->Top().Control(kIdMonitorTabs, 2), nullptr);
  EXPECT_TRUE(ControlOf(*dialogs, kIdMonitorTabs, 0).checked);
  EXPECT_FALSE(ControlOf(*dialogs, kIdMonitorTabs, 1).checked);
  EXPECT_EQ(ControlOf(*dialogs, kIdReverseOrderCheck).text, "Show images in reverse order");
  EXPECT_EQ(ControlOf(*dialogs, kIdAdapterName).text, "Virtual Graphics Adapter A");
  EXPECT_TRUE(DialogMatchesGolden(*dialogs, "display_settings_two_monitors"));

  // The second tab shows the second monitor's page.
  ASSERT_TRUE(dialogs->Click(kIdMonitorTabs, 1));
  EXPECT_EQ(static_cast<DisplaySettingsDialog&>(dialogs->Top()).SelectedMonitor(), 1);
  EXPECT_TRUE(ControlOf(*dialogs, kIdMonitorTabs, 1).checked);
  EXPECT_FALSE(ControlOf(*dialogs, kIdMonitorTabs, 0).checked);
  EXPECT_EQ(ControlOf(*dialogs, kIdAdapterName).text, "Virtual Graphics Adapter B");
}

TEST_F(DisplaySettingsDialogUi, OneScreenOnlyShowsTheBestMonitorAlone) {
  LoadMonitors(2);
  // Only the second monitor's adapter can render in hardware, so it is the best one.
  system.adapters[0].devices = {testing_support::SoftwareDevice()};
  // LoadMonitors built the tables from the old device rows, so the change to the fake adapter
  // shows only after enumerating again.
  tables = testing_support::Enumerate(context);
  SaverOptions options;
  // The flag goes to the dialog alone; the enumeration above used the fixture's own options and
  // still found both monitors.
  options.oneScreenOnly = true;
  auto dialogs = OpenHeadless(std::make_unique<DisplaySettingsDialog>(tables, options));
  ASSERT_TRUE(dialogs);
  auto& dialog = static_cast<DisplaySettingsDialog&>(dialogs->Top());
  EXPECT_EQ(dialog.TemplateId(), 200);
  // Two monitors are in the tables, yet the dialog takes the one-monitor template and selects
  // index 1, skipping the software-only adapter at index 0.
  EXPECT_EQ(dialog.SelectedMonitor(), 1);
  EXPECT_EQ(dialogs->Top().Control(kIdMonitorTabs, 0), nullptr);
  EXPECT_EQ(ControlOf(*dialogs, kIdAdapterName).text, "Virtual Graphics Adapter B");
}

TEST_F(DisplaySettingsDialogUi, PageShowsTheAdapterState) {
  struct PageCase {
    const char* name;
    // Edits the adapter record after the settings are loaded and before the dialog opens, so a
    // case can set up a state without clicking its way there.
    void (*prepare)(AdapterRecord&);
    // A string table id; the expected text is loaded from the same table instead of being repeated
    // here.
    uint32_t renderingText;
    bool disableEnabled, disableChecked;
    bool usageEnabled, saverChecked, nothingChecked;
    bool modeEnabled;
    const char* modeText;
  };
  // Two rows are easy to confuse. Leaving a monitor black turns off the display-mode controls but
  // keeps both radio buttons enabled, so the choice can be undone. With no usable device the radio
  // buttons are disabled too, and "nothing" is shown as chosen.
  const PageCase cases[] = {
      {"hardware", [](AdapterRecord&) {}, 2210, true, false, true, true, false, true, "Automatic"},
      {"hardware disabled", [](AdapterRecord& a) { a.disableHardware = true; }, 2211, true, true, true, true, false,
       true, "Automatic"},
      {"left black", [](AdapterRecord& a) { a.leaveBlack = true; }, 2210, true, false, true, false, true, false,
       "Automatic"},
      {"stored mode",
       [](AdapterRecord& a) {
         // Width, height and format together name a mode; the list text shows all three, the
         // format as its color depth.
         a.userWidth = 800;
         a.userHeight = 600;
         a.userFormat = D3DFMT_X8R8G8B8;
       },
       2210, true, false, true, true, false, true, "800 by 600, 32 bit color"},
      {"nothing usable",
       [](AdapterRecord& a) {
         // The flags are stored next to the device list and were filled in by the enumeration, so
         // emptying the list does not reset them.
         a.devices.clear();
         a.hasHardware = a.hardwareUsable = a.hasSoftware = a.softwareUsable = false;
       },
       2212, false, false, false, false, true, false, "Automatic"},
  };
  for (const PageCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Reloaded for each case so that no edit from the previous one remains.
    LoadMonitors(1);
    c.prepare(tables.adapters[0]);
    auto dialogs = OpenAlone();
    ASSERT_TRUE(dialogs);
    EXPECT_EQ(ControlOf(*dialogs, kIdRenderingText).text, LoadStringText(c.renderingText));
    EXPECT_EQ(ControlOf(*dialogs, kIdDisableHardwareCheck).enabled, c.disableEnabled);
    EXPECT_EQ(ControlOf(*dialogs, kIdDisableHardwareCheck).checked, c.disableChecked);
    EXPECT_EQ(ControlOf(*dialogs, kIdShowSaverRadio).enabled, c.usageEnabled);
    EXPECT_EQ(ControlOf(*dialogs, kIdShowNothingRadio).enabled, c.usageEnabled);
    EXPECT_EQ(ControlOf(*dialogs, kIdShowSaverRadio).checked, c.saverChecked);
    EXPECT_EQ(ControlOf(*dialogs, kIdShowNothingRadio).checked, c.nothingChecked);
    // These four controls are one group and must be enabled or disabled together.
    for (int id : {kIdDisplayModeGroup, kIdDisplayModeLabel, kIdDisplayModeList, kIdDisplayModeNote}) {
      EXPECT_EQ(ControlOf(*dialogs, id).enabled, c.modeEnabled) << "control " << id;
    }
    EXPECT_EQ(ControlOf(*dialogs, kIdDisplayModeList).text, c.modeText);
    // Help stays available in each case, including the one where nothing else can be changed.
    EXPECT_TRUE(ControlOf(*dialogs, kIdHelpButton).enabled);
    // True for the last case alone, so one picture is compared.
    if (!c.usageEnabled) {
      EXPECT_TRUE(DialogMatchesGolden(*dialogs, "display_settings_nothing_usable"));
    }
  }
}

TEST_F(DisplaySettingsDialogUi, ModeListOffersAutomaticAndEveryMode) {
  LoadMonitors(1);
  auto dialogs = OpenAlone();
  ASSERT_TRUE(dialogs);
  // The first click opens the list; its rows exist as controls only while it is open.
  ASSERT_TRUE(dialogs->Click(kIdDisplayModeList));
  const char* expected[] = {"Automatic", "640 by 400, 32 bit color", "640 by 480, 32 bit color",
                            "800 by 600, 32 bit color", "1024 by 768, 32 bit color"};
  // Row 0 is "Automatic" and row n is the adapter's mode n - 1, so four modes fill rows 0 to 4 and
  // row 5 must not exist.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(ControlOf(*dialogs, kIdDisplayModeList, i).text, expected[i]);
  EXPECT_EQ(dialogs->Top().Control(kIdDisplayModeList, 5), nullptr);
  EXPECT_TRUE(ControlOf(*dialogs, kIdDisplayModeList, 0).checked);
  EXPECT_TRUE(DialogMatchesGolden(*dialogs, "display_settings_mode_list"));
}

// Follows a choice through its three stages: picking it changes the tables, OK in Display Settings
// keeps it there, and OK in the configuration dialog writes it to the store.
TEST_F(DisplaySettingsDialogUi, PickedModeIsStoredByOkInBothDialogs) {
  LoadMonitors(2);
  auto dialogs = OpenFromConfiguration();
  ASSERT_TRUE(dialogs);
  ASSERT_TRUE(dialogs->Click(kIdMonitorTabs, 1));
  ASSERT_TRUE(dialogs->Click(kIdDisplayModeList));
  // Row 3 is the third mode, 800 by 600, after "Automatic", 640 by 400 and 640 by 480.
  ASSERT_TRUE(dialogs->Click(kIdDisplayModeList, 3));
  EXPECT_EQ(ControlOf(*dialogs, kIdDisplayModeList).text, "800 by 600, 32 bit color");
  // The tables change as soon as the row is picked, before any OK.
  EXPECT_EQ(tables.adapters[1].userWidth, 800u);

  ASSERT_TRUE(dialogs->Click(kIdOk));  // Display Settings
  ASSERT_EQ(dialogs->Depth(), 1u);
  EXPECT_EQ(tables.adapters[1].userWidth, 800u) << "OK keeps the choice";
  ASSERT_TRUE(dialogs->Click(kIdOk));  // configuration
  ASSERT_TRUE(dialogs->Finished());
  EXPECT_EQ(StoredScreenDword(store, 1, kWidthValue), 800u);
  EXPECT_EQ(StoredScreenDword(store, 1, kHeightValue), 600u);
  EXPECT_EQ(StoredScreenDword(store, 1, kFormatValue), kX8R8G8B8);
  // Automatic is stored as an explicit 0, not left out, so a reader finds a value for both
  // monitors.
  EXPECT_EQ(StoredScreenDword(store, 0, kWidthValue), 0u) << "the first monitor stays automatic";

  // Back to "Automatic" the same way.
  auto again = OpenFromConfiguration();
  ASSERT_TRUE(again);
  ASSERT_TRUE(again->Click(kIdMonitorTabs, 1));
  // The monitors are not loaded again, so the second round starts from the choice the first one
  // made.
  EXPECT_EQ(ControlOf(*again, kIdDisplayModeList).text, "800 by 600, 32 bit color");
  ASSERT_TRUE(again->Click(kIdDisplayModeList));
  ASSERT_TRUE(again->Click(kIdDisplayModeList, 0));
  ASSERT_TRUE(again->Click(kIdOk));
  ASSERT_TRUE(again->Click(kIdOk));
  // All three values have to return to 0; a leftover height or format would describe half a mode.
  EXPECT_EQ(StoredScreenDword(store, 1, kWidthValue), 0u);
  EXPECT_EQ(StoredScreenDword(store, 1, kHeightValue), 0u);
  EXPECT_EQ(StoredScreenDword(store, 1, kFormatValue), 0u);
}

TEST_F(DisplaySettingsDialogUi, CancelDiscardsEveryChange) {
  LoadMonitors(2);
  auto dialogs = OpenFromConfiguration();
  ASSERT_TRUE(dialogs);
  // The first monitor's page is showing, so these edits go to adapter 0; after the tab click below
  // they go to adapter 1.
  ASSERT_TRUE(dialogs->Click(kIdDisplayModeList));
  ASSERT_TRUE(dialogs->Click(kIdDisplayModeList, 4));
  ASSERT_TRUE(dialogs->Click(kIdDisableHardwareCheck));
  ASSERT_TRUE(dialogs->Click(kIdMonitorTabs, 1));
  ASSERT_TRUE(dialogs->Click(kIdShowNothingRadio));
  ASSERT_TRUE(dialogs->Click(kIdReverseOrderCheck));
  // Confirms that the edits reached the tables. Without this, the checks after Cancel would also
  // pass if the clicks had done nothing.
  EXPECT_EQ(tables.adapters[0].userWidth, 1024u);
  EXPECT_TRUE(tables.adapters[0].disableHardware);
  EXPECT_TRUE(tables.adapters[1].leaveBlack);
  EXPECT_TRUE(tables.reverseOrder);

  ASSERT_TRUE(dialogs->Click(kIdCancel));  // Display Settings
  ASSERT_EQ(dialogs->Depth(), 1u);
  // Cancel has to undo both adapters and the shared order flag, not just the page that was
  // showing.
  EXPECT_EQ(tables.adapters[0].userWidth, 0u);
  EXPECT_FALSE(tables.adapters[0].disableHardware);
  EXPECT_FALSE(tables.adapters[1].leaveBlack);
  EXPECT_FALSE(tables.reverseOrder);
  // OK in the configuration dialog writes whatever the tables hold, so zeros in the store show
  // that the restored values were saved.
  ASSERT_TRUE(dialogs->Click(kIdOk));  // configuration
  EXPECT_EQ(StoredScreenDword(store, 0, kWidthValue), 0u);
  EXPECT_EQ(StoredScreenDword(store, 0, kDisableHardwareValue), 0u);
  EXPECT_EQ(StoredScreenDword(store, 1, kLeaveBlackValue), 0u);
  EXPECT_EQ(StoredDword(store, kAllScreensSameValue), 0u);
}

// OK in the inner dialog hands the change to the configuration dialog, which can still throw it
// away.
TEST_F(DisplaySettingsDialogUi, ConfigurationCancelDropsChangesKeptByOk) {
  LoadMonitors(1);
  auto dialogs = OpenFromConfiguration();
  ASSERT_TRUE(dialogs);
  ASSERT_TRUE(dialogs->Click(kIdDisplayModeList));
  ASSERT_TRUE(dialogs->Click(kIdDisplayModeList, 2));
  ASSERT_TRUE(dialogs->Click(kIdOk));  // Display Settings
  EXPECT_EQ(tables.adapters[0].userWidth, 640u);
  ASSERT_TRUE(dialogs->Click(kIdCancel));  // configuration
  ASSERT_TRUE(dialogs->Finished());
  // No value at all, as opposed to the 0 that saving an automatic mode would leave.
  EXPECT_EQ(StoredScreenDword(store, 0, kWidthValue), std::nullopt) << "nothing is stored before OK";
  EXPECT_EQ(tables.adapters[0].userWidth, 0u) << "Cancel puts the choices back as they were";
}

TEST_F(DisplaySettingsDialogUi, UsageAndHardwareChoicesAreStored) {
  LoadMonitors(2);
  auto dialogs = OpenFromConfiguration();
  ASSERT_TRUE(dialogs);
  // Disabling hardware switches the page to software rendering at once.
  ASSERT_TRUE(dialogs->Click(kIdDisableHardwareCheck));
  // Still on the first monitor's page: its hardware setting and the second monitor's usage are
  // changed separately, which the stored values at the end tell apart.
  EXPECT_TRUE(ControlOf(*dialogs, kIdDisableHardwareCheck).checked);
  EXPECT_EQ(ControlOf(*dialogs, kIdRenderingText).text, LoadStringText(kStrRenderingSoftware));
  // "Display nothing" disables the display-mode controls, "Display screen saver" enables them again.
  ASSERT_TRUE(dialogs->Click(kIdMonitorTabs, 1));
  ASSERT_TRUE(dialogs->Click(kIdShowNothingRadio));
  EXPECT_TRUE(ControlOf(*dialogs, kIdShowNothingRadio).checked);
  EXPECT_FALSE(ControlOf(*dialogs, kIdDisplayModeList).enabled);
  ASSERT_TRUE(dialogs->Click(kIdShowSaverRadio));
  EXPECT_TRUE(ControlOf(*dialogs, kIdDisplayModeList).enabled);
  // Chosen a second time because the radio button just before had switched the usage back, and the
  // black monitor is what should be stored.
  ASSERT_TRUE(dialogs->Click(kIdShowNothingRadio));
  EXPECT_FALSE(ControlOf(*dialogs, kIdDisplayModeList).enabled);
  // A disabled list does not open.
  ASSERT_TRUE(dialogs->Click(kIdDisplayModeList));
  EXPECT_EQ(dialogs->Top().Control(kIdDisplayModeList, 0), nullptr);
  ASSERT_TRUE(dialogs->Click(kIdReverseOrderCheck));

  // The first OK closes Display Settings, the second closes the configuration dialog and saves.
  ASSERT_TRUE(dialogs->Click(kIdOk));
  ASSERT_TRUE(dialogs->Click(kIdOk));
  ASSERT_TRUE(dialogs->Finished());
  EXPECT_EQ(StoredScreenDword(store, 0, kDisableHardwareValue), 1u);
  EXPECT_EQ(StoredScreenDword(store, 0, kLeaveBlackValue), 0u);
  EXPECT_EQ(StoredScreenDword(store, 1, kDisableHardwareValue), 0u);
  EXPECT_EQ(StoredScreenDword(store, 1, kLeaveBlackValue), 1u);
  // The reverse-order check box is stored under this name, once for the whole saver rather than
  // for each monitor.
  EXPECT_EQ(StoredDword(store, kAllScreensSameValue), 1u);
}

TEST_F(DisplaySettingsDialogUi, HelpExplainsTheAdapterInAMessageBox) {
  struct HelpCase {
    const char* name;
    bool disableHardware;
    uint32_t text;
  };
  // The help text depends on the adapter's state: turning hardware off for the same adapter
  // selects another string.
  const HelpCase cases[] = {{"hardware", false, 2200}, {"hardware disabled", true, 2207}};
  for (const HelpCase& c : cases) {
    SCOPED_TRACE(c.name);
    LoadMonitors(1);
    // Set before opening, so the dialog starts in this state and no click on the check box is
    // needed.
    tables.adapters[0].disableHardware = c.disableHardware;
    auto dialogs = OpenAlone();
    ASSERT_TRUE(dialogs);
    ASSERT_TRUE(dialogs->Click(kIdHelpButton));
    ASSERT_EQ(dialogs->Depth(), 2u);
    // The cast to the message box type proves what kind of dialog was opened, and gives access to
    // its text and icon.
    auto* box = dynamic_cast<MessageBoxDialog*>(&dialogs->Top());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->Title(), "Virtual Graphics Adapter A");
    EXPECT_EQ(box->Text(), LoadStringText(c.text));
    EXPECT_EQ(box->Icon(), MessageIcon::Information);
    // Text() is what the box was given; this checks what it actually drew.
    EXPECT_EQ(ControlOf(*dialogs, kIdMessageText).text, LoadStringText(c.text));
    if (!c.disableHardware) {
      EXPECT_TRUE(DialogMatchesGolden(*dialogs, "display_settings_help"));
    }
    ASSERT_TRUE(dialogs->Click(kIdOk));
    EXPECT_EQ(dialogs->Depth(), 1u);
    EXPECT_FALSE(dialogs->Finished()) << "OK in the message box leaves Display Settings open";
  }
}

}  // namespace
}  // namespace lumen
