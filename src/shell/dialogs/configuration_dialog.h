// The configuration dialog (106) that configuration mode shows: the picture
// position, buttons for the Display Settings and Sound Settings dialogs and
// for the maker's website, OK and Cancel.
//
// Opening it writes the settings once (so the saver's key and the display
// values exist) and selects the stored picture position. OK stores the
// picture position and writes all settings, the display choices included;
// Cancel reads the display choices back from the store, which drops whatever
// the Display Settings dialog changed since this dialog opened.
#pragma once

#include "shell/display/device_choice_tables.h"
#include "shell/dialogs/dialog.h"
#include "shell/dialogs/website.h"
#include "shell/settings/settings_store.h"
#include "shell/settings/user_settings.h"

namespace lumen {

inline constexpr int kDialogConfiguration = 106;

// Control ids.
inline constexpr int kIdDisplaySettingsButton = 1006;
inline constexpr int kIdSoundSettingsButton = 1007;
inline constexpr int kIdWebsiteButton = 1017;
inline constexpr int kIdPicturePositionList = 1023;
inline constexpr int kIdPicturesFolderField = 1024;

class ConfigurationDialog final : public Dialog {
 public:
  // `tables` hold the display choices as the saver loaded them; `startProgram`
  // starts the browser opener for "Website" (StartProgram when empty).
  ConfigurationDialog(SettingsStore& store, DisplayTables& tables, const SaverOptions& options,
                      ProgramStarter startProgram = {});

  std::string Title() const override;
  DialogSize Size() const override;
  void OnOpen() override;
  void Draw() override;
  void OnOk() override;
  void OnCancel() override;

  // 0 Stretch, 1 Fit, 2 Fill.
  PicturePosition SelectedPicturePosition() const { return static_cast<PicturePosition>(picturePosition_); }

 private:
  void OpenWebsite();

  SettingsStore& store_;
  DisplayTables& tables_;
  DisplayTables tablesAtOpen_;  // what Cancel puts back: nothing is stored before OK
  SaverOptions options_;
  ProgramStarter startProgram_;
  OptionsTable optionsTable_;
  int picturePosition_ = static_cast<int>(kDefaultPicturePosition);
  std::string picturesFolder_;  // empty: none, the document plays
};

}  // namespace lumen
