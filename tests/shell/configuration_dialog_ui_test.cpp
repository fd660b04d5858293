// The configuration dialog drawn headless and driven with synthesised
// input, and the website opener behind its "Website" button.
#include "shell/dialogs/configuration_dialog.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "dialog_ui_test_support.h"
#include "shell/dialogs/display_settings_dialog.h"
#include "shell/dialogs/message_box_dialog.h"
#include "shell/dialogs/sound_settings_dialog.h"
#include "shell/dialogs/website.h"

namespace lumen {
namespace {

using testing_support::DialogMatchesGolden;
using testing_support::OpenHeadless;
using testing_support::StoredDword;
using testing_support::StoredScreenDword;

// Fixture for the dialog tests. The base class supplies `store`, `tables` and `context`, and this
// one adds a recorder for browser launches. Tests that loop over cases on the shared store carry
// state from one pass to the next, so they either order their cases accordingly or build a store
// of their own.
class ConfigurationDialogUi : public testing_support::DialogUiFixture {
 protected:
  void SetUp() override {
    DialogUiFixture::SetUp();
    LoadMonitors(1);
  }

  // The dialog gets a program starter that appends the argument vector to `started` and reports
  // success, so a click on "Website" launches no browser. The lambda captures `this`, so the
  // returned dialogs must not outlive the fixture; the tests keep them in local variables. Callers
  // assert that the result is not null before they use it.
  std::unique_ptr<HeadlessDialogs> Open() {
    ProgramStarter recordStart = [this](const std::vector<std::string>& arguments, std::string*) {
      started.push_back(arguments);
      return true;
    };
    return OpenHeadless(std::make_unique<ConfigurationDialog>(store, tables, context.options, recordStart));
  }

  // Opens the picture-position list and picks an entry.
  static void ChoosePosition(HeadlessDialogs& dialogs, int item) {
    // The first click opens the list and the second picks the entry by index. An ASSERT leaves
    // only this helper, not the calling test: after a failure here the test is marked failed but
    // still runs on.
    ASSERT_TRUE(dialogs.Click(kIdPicturePositionList));
    ASSERT_TRUE(dialogs.Click(kIdPicturePositionList, item)) << "the list did not open";
  }

  // One entry per launch, program name first, such as {"xdg-open", address}. Tests with several
  // cases clear it at the start of each pass so that the count belongs to that case.
  std::vector<std::vector<std::string>> started;
};

TEST_F(ConfigurationDialogUi, ShowsTheStoredPositionAndMatchesTheGolden) {
  auto dialogs = Open();
  ASSERT_TRUE(dialogs);
  EXPECT_EQ(dialogs->Top().Title(), "Lumen Scene");
  ASSERT_NE(dialogs->Top().Control(kIdPicturePositionList), nullptr);
  EXPECT_EQ(dialogs->Top().Control(kIdPicturePositionList)->text, "Fill");  // nothing stored: Fill
  EXPECT_EQ(dialogs->Top().Control(kIdDisplaySettingsButton)->text, "Display Settings...");
  EXPECT_EQ(dialogs->Top().Control(kIdSoundSettingsButton)->text, "Sound Settings...");
  EXPECT_EQ(dialogs->Top().Control(kIdWebsiteButton)->text, "Website");
  EXPECT_TRUE(DialogMatchesGolden(*dialogs, "configuration_dialog"));

  // The list offers the three positions in the order of their values.
  ASSERT_TRUE(dialogs->Click(kIdPicturePositionList));
  // An entry's index is also its stored value: 0 is Stretch, 1 is Fit and 2 is Fill. Reordering
  // the list would change the meaning of settings that are already saved.
  const char* expected[] = {"Stretch", "Fit", "Fill"};
  for (int i = 0; i < 3; ++i) {
    const ControlInfo* item = dialogs->Top().Control(kIdPicturePositionList, i);
    ASSERT_NE(item, nullptr) << i;
    EXPECT_EQ(item->text, expected[i]);
    // With nothing stored the mark must sit on index 2, Fill, and on neither of the others.
    EXPECT_EQ(item->checked, i == 2);
  }
  EXPECT_TRUE(DialogMatchesGolden(*dialogs, "configuration_dialog_position_list"));
}

TEST_F(ConfigurationDialogUi, StoredPositionIsSelected) {
  // Stretch is written because it differs from Fill, which is shown when nothing is stored. A
  // dialog that ignored the store would therefore fail the check below.
  WriteSetting(store, 0, kPicturePositionValue);
  auto dialogs = Open();
  ASSERT_TRUE(dialogs);
  EXPECT_EQ(dialogs->Top().Control(kIdPicturePositionList)->text, "Stretch");
}

TEST_F(ConfigurationDialogUi, OkStoresTheChosenPosition) {
  const char* names[] = {"Stretch", "Fit", "Fill"};
  for (int position : {0, 1, 2}) {
    SCOPED_TRACE(names[position]);
    // Each pass has its own folder and store. With a shared one, the check that nothing is stored
    // before OK would find the value that the previous pass saved.
    testing_support::TempDir folder;
    SettingsStore own(folder.Path() / "settings.json");
    // A position cached in the previous pass must not answer for the new store.
    ResetPicturePositionCacheForTests();
    auto dialogs = OpenHeadless(std::make_unique<ConfigurationDialog>(own, tables, context.options));
    ASSERT_TRUE(dialogs);
    ChoosePosition(*dialogs, position);
    EXPECT_EQ(dialogs->Top().Control(kIdPicturePositionList)->text, names[position]);
    // Picking an entry changes the text shown in the dialog but leaves the store alone; the value
    // is written when OK is clicked.
    EXPECT_EQ(StoredDword(own, kPicturePositionValue), std::nullopt) << "stored before OK";
    ASSERT_TRUE(dialogs->Click(kIdOk));
    EXPECT_TRUE(dialogs->Finished());
    EXPECT_EQ(dialogs->Result(), DialogResult::Ok);
    EXPECT_EQ(StoredDword(own, kPicturePositionValue), static_cast<uint32_t>(position));
    // The value is read back twice, raw above and through StoredPicturePosition here, so the
    // enum's numbers are tied to the list indices as well.
    EXPECT_EQ(static_cast<uint32_t>(StoredPicturePosition(own)), static_cast<uint32_t>(position));
  }
}

TEST_F(ConfigurationDialogUi, ThePicturesFolderShowsWhatIsStoredAndOkKeepsIt) {
  auto empty = Open();
  ASSERT_TRUE(empty);
  ASSERT_NE(empty->Top().Control(kIdPicturesFolderField), nullptr);
  EXPECT_EQ(empty->Top().Control(kIdPicturesFolderField)->text, "");  // none: the scene plays
  ASSERT_TRUE(empty->Click(kIdCancel));
  // The value must be absent, not an empty string: opening with no folder and cancelling leaves no
  // trace in the store.
  EXPECT_EQ(store.Read(kSaverKeyPath, kPicturesFolderValue), std::nullopt) << "Cancel wrote the folder";

  ASSERT_TRUE(WritePicturesFolder(store, "/home/me/Pictures"));
  auto dialogs = Open();
  ASSERT_TRUE(dialogs);
  EXPECT_EQ(dialogs->Top().Control(kIdPicturesFolderField)->text, "/home/me/Pictures");
  // The position is changed as well, so that OK has something new to write. The folder, which was
  // not touched in the dialog, must come through that write unchanged.
  ChoosePosition(*dialogs, 1);
  ASSERT_TRUE(dialogs->Click(kIdOk));
  EXPECT_EQ(ReadPicturesFolder(store), "/home/me/Pictures");
}

TEST_F(ConfigurationDialogUi, CancelStoresNoPosition) {
  auto dialogs = Open();
  ASSERT_TRUE(dialogs);
  ChoosePosition(*dialogs, 1);
  ASSERT_TRUE(dialogs->Click(kIdCancel));
  EXPECT_TRUE(dialogs->Finished());
  EXPECT_EQ(dialogs->Result(), DialogResult::Cancel);
  EXPECT_EQ(StoredDword(store, kPicturePositionValue), std::nullopt);
  // Neither opening nor Cancel wrote anything.
  EXPECT_FALSE(std::filesystem::exists(store.File()));
  // Both levels are checked: no settings file on disk, and no key in the store object.
  EXPECT_FALSE(store.KeyExists(kSaverKeyPath));
}

TEST_F(ConfigurationDialogUi, EnterIsOkAndEscapeIsCancel) {
  struct KeyCase {
    DialogKey key;
    DialogResult result;
    // What the store holds afterwards; nothing when the key acts as Cancel.
    std::optional<uint32_t> stored;
  };
  const KeyCase cases[] = {{DialogKey::Enter, DialogResult::Ok, 1u},
                           {DialogKey::KeypadEnter, DialogResult::Ok, 1u},
                           {DialogKey::Escape, DialogResult::Cancel, std::nullopt}};
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.key));
    testing_support::TempDir folder;
    SettingsStore own(folder.Path() / "settings.json");
    ResetPicturePositionCacheForTests();
    auto dialogs = OpenHeadless(std::make_unique<ConfigurationDialog>(own, tables, context.options));
    ASSERT_TRUE(dialogs);
    // Entry 1, Fit, is neither the default nor the first entry, so a stored 1 can only come from
    // this choice.
    ChoosePosition(*dialogs, 1);
    dialogs->PressKey(c.key);
    EXPECT_TRUE(dialogs->Finished());
    EXPECT_EQ(dialogs->Result(), c.result);
    EXPECT_EQ(StoredDword(own, kPicturePositionValue), c.stored);
  }
}

TEST_F(ConfigurationDialogUi, EscapeInTheOpenListOnlyClosesTheList) {
  auto dialogs = Open();
  ASSERT_TRUE(dialogs);
  ASSERT_TRUE(dialogs->Click(kIdPicturePositionList));
  // A control id with an item index is found only while the list is open. That makes entry 0 the
  // probe: present here, null after Escape.
  ASSERT_NE(dialogs->Top().Control(kIdPicturePositionList, 0), nullptr);
  dialogs->PressKey(DialogKey::Escape);
  // One more frame is run so that the lookup below sees the controls as they are after the key
  // press.
  dialogs->Frame();
  // Escape goes to the innermost open thing first. With the list closed it means Cancel, as
  // EnterIsOkAndEscapeIsCancel shows.
  EXPECT_FALSE(dialogs->Finished());
  EXPECT_EQ(dialogs->Top().Control(kIdPicturePositionList, 0), nullptr) << "the list is still open";
}

TEST_F(ConfigurationDialogUi, ButtonsOpenTheirDialogs) {
  struct ButtonCase {
    int button;
    const char* title;
  };
  const ButtonCase cases[] = {{kIdDisplaySettingsButton, "Display Settings"},
                              {kIdSoundSettingsButton, "Sound Settings"}};
  for (const ButtonCase& c : cases) {
    SCOPED_TRACE(c.title);
    auto dialogs = Open();
    ASSERT_TRUE(dialogs);
    ASSERT_TRUE(dialogs->Click(c.button));
    // Depth counts the stacked dialogs: the configuration dialog is 1 and the one opened on top of
    // it makes 2. Clicks go to the top one, so the Cancel below closes the child and not its
    // parent.
    ASSERT_EQ(dialogs->Depth(), 2u);
    EXPECT_EQ(dialogs->Top().Title(), c.title);
    // Cancel returns to the configuration dialog, which stays open.
    ASSERT_TRUE(dialogs->Click(kIdCancel));
    EXPECT_EQ(dialogs->Depth(), 1u);
    EXPECT_FALSE(dialogs->Finished());
    EXPECT_NE(dialogs->Top().Control(kIdPicturePositionList), nullptr);
  }
}

// Alt with a label's underlined letter does what a click on the control does
// (a label's letter moves the focus to its list).
TEST_F(ConfigurationDialogUi, AltMnemonicsActOnTheirControls) {
  struct MnemonicCase {
    char letter;
    const char* title;  // the dialog on top afterwards
    int focused;        // the control with the keyboard focus in it, 0 when another dialog is on top
    size_t started;     // browser launches
  };
  // The letters act in different ways: 'd' and 's' open a dialog, 'p' only moves the focus to the
  // list, and 'w' both focuses its button and launches the browser. 'q' belongs to no label and
  // must change nothing.
  const MnemonicCase cases[] = {{'d', "Display Settings", 0, 0},
                                {'s', "Sound Settings", 0, 0},
                                {'p', "Lumen Scene", kIdPicturePositionList, 0},
                                {'w', "Lumen Scene", kIdWebsiteButton, 1},
                                {'q', "Lumen Scene", 0, 0}};
  for (const MnemonicCase& c : cases) {
    SCOPED_TRACE(std::string(1, c.letter));
    started.clear();
    auto dialogs = Open();
    ASSERT_TRUE(dialogs);
    // Alt and the letter are set for one frame, then Alt is released and a second frame runs. The
    // checks see the state after the release, so 'w' must have launched once and not once per
    // frame.
    dialogs->Input().alt = true;
    dialogs->Input().mnemonic = c.letter;
    dialogs->Frame();
    dialogs->Input().alt = false;
    dialogs->Frame();
    EXPECT_EQ(dialogs->Top().Title(), c.title);
    EXPECT_EQ(started.size(), c.started);
    if (c.focused != 0) {
      EXPECT_TRUE(dialogs->Top().Control(c.focused)->focused);
    }
    EXPECT_FALSE(dialogs->Finished());
  }
}

TEST_F(ConfigurationDialogUi, WebsiteStartsTheOpenerWithTheConfiguredAddress) {
  struct AddressCase {
    std::optional<std::string> stored;
    std::string opened;
  };
  // The order matters. The cases share the fixture's store, so the one with no stored address has
  // to run before the other writes its own.
  const AddressCase cases[] = {
      {std::nullopt, std::string(kDefaultWebsiteAddress)},
      {"https://scenes.example.org/gallery?page=2", "https://scenes.example.org/gallery?page=2"},
  };
  for (const AddressCase& c : cases) {
    SCOPED_TRACE(c.opened);
    started.clear();
    if (c.stored) {
      ASSERT_TRUE(store.Write(kSaverKeyPath, kWebsiteAddressValue, *c.stored));
    }
    auto dialogs = Open();
    ASSERT_TRUE(dialogs);
    ASSERT_TRUE(dialogs->Click(kIdWebsiteButton));
    ASSERT_EQ(started.size(), 1u);
    // The address is a single element, query string included, so nothing in it is split or
    // interpreted on the way to the opener.
    EXPECT_EQ(started[0], (std::vector<std::string>{"xdg-open", c.opened}));
    EXPECT_EQ(dialogs->Depth(), 1u);
    EXPECT_FALSE(dialogs->Finished());
  }
}

TEST_F(ConfigurationDialogUi, WebsiteRefusesAnAddressThatIsNotHttp) {
  ASSERT_TRUE(store.Write(kSaverKeyPath, kWebsiteAddressValue, std::string("file:///etc/passwd")));
  auto dialogs = Open();
  ASSERT_TRUE(dialogs);
  ASSERT_TRUE(dialogs->Click(kIdWebsiteButton));
  EXPECT_TRUE(started.empty());
  ASSERT_EQ(dialogs->Depth(), 2u);
  // Top() gives the base type, and the cast is null if some other dialog was opened. The pointer
  // is for use while the box is open; the click on OK below takes it off the stack.
  auto* box = dynamic_cast<MessageBoxDialog*>(&dialogs->Top());
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->Icon(), MessageIcon::Warning);
  EXPECT_NE(box->Text().find("file:///etc/passwd"), std::string::npos) << box->Text();
  EXPECT_NE(box->Text().find("only http:// and https://"), std::string::npos) << box->Text();
  EXPECT_TRUE(DialogMatchesGolden(*dialogs, "website_refused_message"));
  ASSERT_TRUE(dialogs->Click(kIdOk));
  EXPECT_EQ(dialogs->Depth(), 1u);
  EXPECT_FALSE(dialogs->Finished());
}

// ---------------------------------------------------------------------------
// The argument vector behind "Website".

TEST(WebsiteOpener, AcceptsOnlyHttpAndHttpsAddresses) {
  struct AddressCase {
    std::string address;
    bool accepted;
  };
  const AddressCase cases[] = {
      {"http://example.org", true},
      {"https://example.org/path?q=1#part", true},
      {"HTTPS://EXAMPLE.ORG/", true},
      {"https://example.org/a;b&c=$(id)", true},  // passed as one argument, never to a shell
      {"", false},
      {"example.org", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"ftp://example.org/", false},
      {"mailto:someone@example.org", false},
      {"-https://example.org", false},
      {" https://example.org", false},
      {"https://", false},
      {"https:///path", false},
      {"http://?q", false},
      {"https://example.org/a b", false},
      {"https://example.org/\nsecond", false},
      {"https://example.org/\x7f", false},
      {"https://example.org/" + std::string(kMaxWebsiteAddressLength, 'a'), false},
  };
  for (const AddressCase& c : cases) {
    SCOPED_TRACE(c.address);
    BrowserLaunch launch = BrowserLaunchArguments(c.address);
    EXPECT_EQ(launch.Accepted(), c.accepted) << launch.error;
    if (c.accepted) {
      EXPECT_EQ(launch.arguments, (std::vector<std::string>{"xdg-open", c.address}));
    } else {
      // A refusal leaves the vector empty and fills `error`, so there is nothing left that a
      // caller could start by mistake.
      EXPECT_TRUE(launch.arguments.empty());
      EXPECT_NE(launch.error.find("was not opened"), std::string::npos) << launch.error;
    }
  }
}

TEST(WebsiteOpener, StoredAddressOrDefault) {
  testing_support::TempDir folder;
  SettingsStore store(folder.Path() / "settings.json");
  EXPECT_EQ(WebsiteAddress(store), kDefaultWebsiteAddress);
  // The built-in default has to pass the same check as a stored address, or the button would fail
  // on a fresh installation.
  EXPECT_TRUE(BrowserLaunchArguments(kDefaultWebsiteAddress).Accepted());
  ASSERT_TRUE(store.Write(kSaverKeyPath, kWebsiteAddressValue, uint32_t{7}));  // not a string: ignored
  EXPECT_EQ(WebsiteAddress(store), kDefaultWebsiteAddress);
  ASSERT_TRUE(store.Write(kSaverKeyPath, kWebsiteAddressValue, std::string("https://example.net/")));
  EXPECT_EQ(WebsiteAddress(store), "https://example.net/");
}

TEST(WebsiteOpener, OpenInBrowserStartsNothingForARefusedAddress) {
  int calls = 0;
  ProgramStarter count = [&calls](const std::vector<std::string>&, std::string*) {
    ++calls;
    return true;
  };
  std::string error;
  EXPECT_FALSE(OpenInBrowser("javascript:alert(1)", count, &error));
  // The check comes before the starter: a refused address never reaches it, while the accepted one
  // below calls it exactly once.
  EXPECT_EQ(calls, 0);
  EXPECT_NE(error.find("only http:// and https://"), std::string::npos) << error;
  EXPECT_TRUE(OpenInBrowser("https://example.org/", count, &error));
  EXPECT_EQ(calls, 1);
}

TEST(WebsiteOpener, StartProgramRunsAnArgumentVectorWithoutAShell) {
  std::string error;
  // "true" exists on every system and does nothing.
  EXPECT_TRUE(StartProgram({"true", "https://example.org/a b;c"}, &error)) << error;
  // A program that cannot be found is reported to the caller as false with its name in the
  // message, not just lost in a child process.
  EXPECT_FALSE(StartProgram({"lumen-scene-no-such-program", "https://example.org/"}, &error));
  EXPECT_NE(error.find("cannot start lumen-scene-no-such-program"), std::string::npos) << error;
  // A command line with blanks is one program name, not a shell command.
  EXPECT_FALSE(StartProgram({"true; false"}, &error));
  // An empty vector has no program name to run, so it must fail instead of reading a first element
  // that is not there.
  EXPECT_FALSE(StartProgram({}, &error));
}

// Tab visits every control in reading order and wraps around; Shift+Tab goes
// back the same way. Exactly one control holds the focus after each press.
TEST_F(ConfigurationDialogUi, TabAndShiftTabMoveTheFocusThroughEveryControl) {
  auto dialogs = Open();
  ASSERT_TRUE(dialogs);
  // Collects all focused controls instead of stopping at the first, so that two controls holding
  // the focus at once show up as a size other than 1.
  auto focused = [&]() {
    std::vector<int> ids;
    for (const auto& [key, info] : dialogs->Top().Controls().All())
      if (info.focused) ids.push_back(key.control);
    return ids;
  };
  const std::vector<int> order = {kIdPicturePositionList, kIdPicturesFolderField, kIdDisplaySettingsButton,
                                  kIdSoundSettingsButton, kIdWebsiteButton, kIdOk, kIdCancel};
  // From the first control on, each Tab moves one step, past the end back to the start.
  std::vector<int> visited;
  // Eight presses for seven controls: the last one must land where the first did, which proves the
  // wrap.
  for (size_t i = 0; i < order.size() + 1; ++i) {
    dialogs->PressKey(DialogKey::Tab);
    const std::vector<int> now = focused();
    ASSERT_EQ(now.size(), 1u) << "after Tab " << i + 1;
    visited.push_back(now[0]);
  }
  // The control that the first Tab reaches is looked up, not assumed; later positions count from
  // it. If it is not in `order`, find returns the end, `start` becomes 7 and the assertion below
  // stops the test before it is used as an index.
  const size_t start = static_cast<size_t>(std::find(order.begin(), order.end(), visited[0]) - order.begin());
  ASSERT_LT(start, order.size()) << visited[0];
  for (size_t i = 0; i < visited.size(); ++i) EXPECT_EQ(visited[i], order[(start + i) % order.size()]) << "Tab " << i + 1;
  // The focus is drawn on the control that holds it.
  EXPECT_TRUE(DialogMatchesGolden(*dialogs, "configuration_dialog_tab_focus"));

  // Shift stays set for all the presses of the loop and is cleared after it.
  dialogs->Input().shift = true;
  for (size_t i = 1; i <= order.size(); ++i) {
    dialogs->PressKey(DialogKey::Tab);
    const std::vector<int> now = focused();
    ASSERT_EQ(now.size(), 1u) << "after Shift+Tab " << i;
    // The forward loop ended at start + 7, and each press goes one back from there. With start 0
    // the index is (0 + 7 + 14 - i) % 7: press 1 gives 6, Cancel, and press 7 gives 0, the list
    // again. The 14 is two full rounds and does not alter the result.
    EXPECT_EQ(now[0], order[(start + visited.size() - 1 + order.size() * 2 - i) % order.size()]) << "Shift+Tab " << i;
  }
  dialogs->Input().shift = false;
  EXPECT_FALSE(dialogs->Finished()) << "Tab must not close the dialog";
}

}  // namespace
}  // namespace lumen
