// The Sound Settings dialog drawn headless and driven with synthesised input.
#include "shell/dialogs/sound_settings_dialog.h"

#include <gtest/gtest.h>

#include "dialog_ui_test_support.h"

namespace lumen {
namespace {

using testing_support::DialogMatchesGolden;
using testing_support::OpenHeadless;
using testing_support::StoredDword;

class SoundSettingsDialogUi : public testing_support::DialogUiFixture {
 protected:
  // Values a test wants shown must be in the store before this call, as the dialog displays what
  // is stored when it opens.
  std::unique_ptr<HeadlessDialogs> Open() { return OpenHeadless(std::make_unique<SoundSettingsDialog>(store)); }

  // The cast is unchecked, so this may be called only while the sound dialog is the topmost one.
  static int SliderPosition(HeadlessDialogs& dialogs) {
    return static_cast<SoundSettingsDialog&>(dialogs.Top()).SliderPosition();
  }

  // Drags the thumb from where it is to `position` (0 top .. 100 bottom).
  static void DragSliderTo(HeadlessDialogs& dialogs, int position) {
    const ControlInfo* slider = dialogs.Top().Control(kIdVolumeSlider);
    // A failed ASSERT returns from this helper only; the calling test carries on.
    ASSERT_NE(slider, nullptr);
    // Maps a position to a height on the screen. With a top of 40 and a height of 200, position 30
    // gives 40 + 200 * 30 / 100 = 100.
    auto yOf = [&](int p) { return slider->rect.top + slider->rect.Height() * static_cast<float>(p) / 100.0f; };
    const float x = slider->rect.CenterX();
    // The drag has to start on the thumb, so its starting height is worked out from the current
    // position.
    dialogs.Drag(x, yOf(SliderPosition(dialogs)), x, yOf(position));
  }
};

TEST_F(SoundSettingsDialogUi, EmptyStoreShowsFullVolumeUnmutedAndMatchesTheGolden) {
  auto dialogs = Open();
  ASSERT_TRUE(dialogs);
  EXPECT_EQ(dialogs->Top().Title(), "Sound Settings");
  EXPECT_EQ(SliderPosition(*dialogs), 0);  // the top of the slider is full volume
  ASSERT_NE(dialogs->Top().Control(kIdVolumeGroup), nullptr);
  EXPECT_EQ(dialogs->Top().Control(kIdVolumeGroup)->text, "Volume: 100 %");
  ASSERT_NE(dialogs->Top().Control(kIdMuteCheck), nullptr);
  EXPECT_EQ(dialogs->Top().Control(kIdMuteCheck)->text, "Mute");
  EXPECT_FALSE(dialogs->Top().Control(kIdMuteCheck)->checked);
  EXPECT_TRUE(DialogMatchesGolden(*dialogs, "sound_settings_dialog"));
}

TEST_F(SoundSettingsDialogUi, StoredValuesAreShown) {
  WriteSetting(store, 35, kSoundVolumeValue);
  WriteSetting(store, 1, kMuteSoundValue);
  auto dialogs = Open();
  ASSERT_TRUE(dialogs);
  // The slider runs opposite to the volume: 100 - 35 = 65.
  EXPECT_EQ(SliderPosition(*dialogs), 65);
  EXPECT_EQ(dialogs->Top().Control(kIdVolumeSlider)->text, "65");
  EXPECT_EQ(dialogs->Top().Control(kIdVolumeGroup)->text, "Volume: 35 %");  // the volume, not the position
  EXPECT_TRUE(dialogs->Top().Control(kIdMuteCheck)->checked);
  EXPECT_TRUE(DialogMatchesGolden(*dialogs, "sound_settings_dialog_stored"));
}

TEST_F(SoundSettingsDialogUi, OkWritesVolumeFromTheSliderNoBalanceAndMute) {
  struct SliderCase {
    int position;
    uint32_t volume;
  };
  // Each pair adds up to 100 and both ends are included, so an error at the limits would show.
  const SliderCase cases[] = {{30, 70}, {100, 0}, {0, 100}, {55, 45}};
  for (const SliderCase& c : cases) {
    SCOPED_TRACE(c.position);
    // Each case has its own folder and store, so no value written by an earlier case can satisfy a
    // later check.
    testing_support::TempDir folder;
    SettingsStore own(folder.Path() / "settings.json");
    // The balance starts at 80 so that the 0 found later proves OK wrote it. The volume of 10
    // differs from each expected result for the same reason.
    WriteSetting(own, 80, kSoundBalanceValue);
    WriteSetting(own, 10, kSoundVolumeValue);
    auto dialogs = OpenHeadless(std::make_unique<SoundSettingsDialog>(own));
    ASSERT_TRUE(dialogs);
    DragSliderTo(*dialogs, c.position);
    EXPECT_EQ(SliderPosition(*dialogs), c.position);
    ASSERT_TRUE(dialogs->Click(kIdMuteCheck));
    EXPECT_TRUE(dialogs->Top().Control(kIdMuteCheck)->checked);
    ASSERT_TRUE(dialogs->Click(kIdOk));
    EXPECT_TRUE(dialogs->Finished());
    EXPECT_EQ(dialogs->Result(), DialogResult::Ok);
    EXPECT_EQ(StoredDword(own, kSoundVolumeValue), c.volume);
    EXPECT_EQ(StoredDword(own, kSoundBalanceValue), 0u);  // the dialog has no balance control
    EXPECT_EQ(StoredDword(own, kMuteSoundValue), 1u);
  }
}

TEST_F(SoundSettingsDialogUi, UncheckingMuteWritesZero) {
  WriteSetting(store, 1, kMuteSoundValue);
  auto dialogs = Open();
  ASSERT_TRUE(dialogs);
  ASSERT_TRUE(dialogs->Click(kIdMuteCheck));
  ASSERT_TRUE(dialogs->Click(kIdOk));
  EXPECT_EQ(StoredDword(store, kMuteSoundValue), 0u);
  // No volume was stored, so OK writes out the default that the dialog was showing.
  EXPECT_EQ(StoredDword(store, kSoundVolumeValue), 100u);
}

TEST_F(SoundSettingsDialogUi, CancelWritesNothing) {
  auto dialogs = Open();
  ASSERT_TRUE(dialogs);
  // Slider and check box are both changed first, so an empty store at the end shows that neither
  // change was saved on the way.
  DragSliderTo(*dialogs, 40);
  ASSERT_TRUE(dialogs->Click(kIdMuteCheck));
  ASSERT_TRUE(dialogs->Click(kIdCancel));
  EXPECT_TRUE(dialogs->Finished());
  EXPECT_EQ(dialogs->Result(), DialogResult::Cancel);
  EXPECT_TRUE(store.ReadAll().empty());
}

TEST_F(SoundSettingsDialogUi, KeysMoveTheFocusedSlider) {
  auto dialogs = Open();
  ASSERT_TRUE(dialogs);
  DragSliderTo(*dialogs, 50);  // also gives the slider the keyboard focus
  ASSERT_EQ(SliderPosition(*dialogs), 50);
  struct KeyCase {
    DialogKey key;
    int position;
  };
  // The steps build on one another. Arrow keys move by 1 and page keys by 20, as from 50 to 70.
  // Down at 100 and Up at 0 stay where they are.
  const KeyCase steps[] = {{DialogKey::Down, 51},     {DialogKey::Up, 50},   {DialogKey::Right, 51},
                           {DialogKey::Left, 50},     {DialogKey::PageDown, 70}, {DialogKey::PageUp, 50},
                           {DialogKey::End, 100},     {DialogKey::Down, 100}, {DialogKey::Home, 0},
                           {DialogKey::Up, 0}};
  for (const KeyCase& step : steps) {
    dialogs->PressKey(step.key);
    EXPECT_EQ(SliderPosition(*dialogs), step.position) << "after key " << static_cast<int>(step.key);
  }
  // None of the keys may open another dialog or close this one.
  EXPECT_EQ(dialogs->Depth(), 1u);
  EXPECT_FALSE(dialogs->Finished());
}

// Alt+M toggles Mute; Alt+V puts the keyboard on the volume slider, whose
// value then follows the arrow keys in the group's title.
TEST_F(SoundSettingsDialogUi, AltMnemonicsAndTheShownVolume) {
  auto dialogs = Open();
  ASSERT_TRUE(dialogs);
  // Holds Alt with the letter for one frame, then runs a frame with Alt released, so that a second
  // call counts as a new key press.
  auto alt = [&](char letter) {
    dialogs->Input().alt = true;
    dialogs->Input().mnemonic = letter;
    dialogs->Frame();
    dialogs->Input().alt = false;
    dialogs->Frame();
  };
  alt('m');
  EXPECT_TRUE(dialogs->Top().Control(kIdMuteCheck)->checked);
  alt('m');
  EXPECT_FALSE(dialogs->Top().Control(kIdMuteCheck)->checked);
  alt('v');
  EXPECT_TRUE(dialogs->Top().Control(kIdVolumeSlider)->focused);
  // Three steps down move the slider from 0 to 3, so the title shows 100 - 3 = 97.
  for (int i = 0; i < 3; ++i) dialogs->PressKey(DialogKey::Down);
  EXPECT_EQ(dialogs->Top().Control(kIdVolumeGroup)->text, "Volume: 97 %");
  // Alt stays down for this frame because the golden image shows the dialog in that state.
  dialogs->Input().alt = true;
  dialogs->Frame();
  EXPECT_TRUE(DialogMatchesGolden(*dialogs, "sound_settings_dialog_alt_held"));
  dialogs->Input().alt = false;
}

}  // namespace
}  // namespace lumen
