/*
 * Edits volume and mute in member copies that are filled from the store on opening and written
 * back only by OK. Drawing passes those members to the widgets by pointer, so a change made in one
 * frame is there for the next.
 */
#include "shell/dialogs/sound_settings_dialog.h"

#include <imgui.h>

#include <string>

#include "shell/dialogs/dialog_widgets.h"
#include "shell/settings/user_settings.h"

namespace lumen {
namespace {

constexpr int kWidth = 236;
constexpr int kHeight = 292;
constexpr float kMargin = 12;
constexpr float kButtonWidth = 84;
constexpr float kGroupWidth = 112;
constexpr float kGroupHeight = 226;
constexpr int kSliderMin = 0;
constexpr int kSliderMax = 100;
constexpr int kTickFrequency = 10;

}  // namespace

SoundSettingsDialog::SoundSettingsDialog(SettingsStore& store) : store_(store) {}

std::string SoundSettingsDialog::Title() const { return "Sound Settings"; }

DialogSize SoundSettingsDialog::Size() const { return {kWidth, kHeight}; }

void SoundSettingsDialog::OnOpen() {
  SoundSettings sound = ReadSoundSettings(store_);
  // The member holds a slider position, not a volume, so the stored volume is converted here.
  sliderPosition_ = VolumeSliderPosition(sound.volume);
  mute_ = sound.mute != 0;
}

void SoundSettingsDialog::Draw() {
  ControlMap& controls = Controls();
  // The slider runs upside down (full volume at the top), so its value is said in words.
  const std::string title = "&Volume: " + std::to_string(kSliderMax - sliderPosition_) + " %";
  GroupBox(controls, kIdVolumeGroup, title, ImVec2(kMargin, 8), ImVec2(kGroupWidth, kGroupHeight));
  VerticalTrackbar(controls, kIdVolumeSlider, ImVec2(kMargin + 26, 32), ImVec2(60, kGroupHeight - 36),
                   &sliderPosition_, kSliderMin, kSliderMax, kTickFrequency);
  CheckBox(controls, kIdMuteCheck, "&Mute", ImVec2(kMargin + 2, 8 + kGroupHeight + 12), &mute_);

  // The buttons start at 236 - 12 - 84 = 140, clear of the group, which ends at 12 + 112 = 124.
  const float buttonX = kWidth - kMargin - kButtonWidth;
  const float height = DialogControlHeight();
  if (PushButton(controls, kIdOk, "OK", ImVec2(buttonX, 14), ImVec2(kButtonWidth, height), true, true)) OnOk();
  if (PushButton(controls, kIdCancel, "Cancel", ImVec2(buttonX, 14 + height + 8), ImVec2(kButtonWidth, height))) {
    OnCancel();
  }
}

// The dialog ends with Ok whether or not the values could be written.
void SoundSettingsDialog::OnOk() {
  // A store that cannot be written keeps the old values, as any settings write failure does.
  ApplySoundDialog(store_, sliderPosition_, mute_);
  End(DialogResult::Ok);
}

}  // namespace lumen
