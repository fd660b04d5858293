// The Sound Settings dialog (2214): a vertical volume slider with full
// volume at the top, and "Mute". OK writes the sound values, Cancel nothing.
#pragma once

#include "shell/dialogs/dialog.h"
#include "shell/settings/settings_store.h"

namespace lumen {

inline constexpr int kDialogSoundSettings = 2214;

// Control ids.
inline constexpr int kIdVolumeSlider = 1021;
inline constexpr int kIdMuteCheck = 1022;
// The volume group, whose title shows the slider's value ("Volume: 80 %").
inline constexpr int kIdVolumeGroup = 1023;

class SoundSettingsDialog final : public Dialog {
 public:
  explicit SoundSettingsDialog(SettingsStore& store);

  std::string Title() const override;
  DialogSize Size() const override;
  void OnOpen() override;
  void Draw() override;
  void OnOk() override;

  // The slider runs 0 (top, full volume) to 100 (bottom, silent).
  int SliderPosition() const { return sliderPosition_; }
  bool MuteChecked() const { return mute_; }

 private:
  SettingsStore& store_;
  int sliderPosition_ = 0;
  bool mute_ = false;
};

}  // namespace lumen
