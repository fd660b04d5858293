/*
 * Lays out the saver's configuration dialog and carries out its buttons. OnOpen loads the picture
 * position and folder into members and takes a snapshot of the display tables. Draw runs for each
 * frame, lets the controls edit those members and opens child dialogs for display and sound. The
 * display child works on the shared tables directly, so OnCancel has to put the snapshot back,
 * while OnOk writes the members and tables to the store.
 */
#include "shell/dialogs/configuration_dialog.h"

#include <imgui.h>

#include <cstdio>
#include <memory>

#include "shell/dialogs/dialog_widgets.h"
#include "shell/dialogs/display_settings_dialog.h"
#include "shell/dialogs/message_box_dialog.h"
#include "shell/dialogs/sound_settings_dialog.h"
#include "shell/display/screen_choices.h"
#include "shell/saver/string_table.h"

namespace lumen {
namespace {

constexpr const char* kImageGroupText = "Image Settings";
constexpr const char* kPicturePositionText = "Picture &position:";
constexpr const char* kPicturesFolderText = "Pictures &folder:";
constexpr const char* kPicturesFolderHint = "(empty: the scene)";
constexpr const char* kDisplayGroupText = "Display Settings";
constexpr const char* kDisplayDescription = "Choose the monitors and the display modes the screen saver uses.";
constexpr const char* kDisplayButtonText = "&Display Settings...";
constexpr const char* kSoundGroupText = "Sound Settings";
constexpr const char* kSoundDescription = "Set the volume of the music and sounds.";
constexpr const char* kSoundButtonText = "&Sound Settings...";
constexpr const char* kInformationGroupText = "Information";
constexpr const char* kInformationText =
    "This screen saver plays a scene made with Lumen Scene Studio by Brightmoor. The website has more scenes "
    "and the studio that makes them.";
constexpr const char* kWebsiteButtonText = "&Website";

// In the order of the picture-position values.
const std::vector<std::string>& PicturePositionItems() {
  // Static, so the list is built once and the returned reference stays valid between frames.
  static const std::vector<std::string> items = {"Stretch", "Fit", "Fill"};
  return items;
}

// Layout in pixels.
constexpr float kWidth = 460;
constexpr float kMargin = 12;
// 460 less a margin of 12 on both sides leaves 436.
constexpr float kGroupWidth = kWidth - kMargin * 2;
constexpr float kButtonWidth = 84;
constexpr float kWideButtonWidth = 132;
constexpr float kImageTop = 8;
constexpr float kImageHeight = 94;  // picture position, then pictures folder
// Each group starts 8 pixels below the one above, here at 8 + 94 + 8 = 110. The later tops follow
// at 198 and 268, and the buttons at 378, so changing one height moves everything under it and
// resizes the dialog.
constexpr float kDisplayTop = kImageTop + kImageHeight + 8;
constexpr float kDisplayHeight = 80;
constexpr float kSoundTop = kDisplayTop + kDisplayHeight + 8;
constexpr float kSoundHeight = 62;
constexpr float kInformationTop = kSoundTop + kSoundHeight + 8;
constexpr float kInformationHeight = 98;
constexpr float kButtonsTop = kInformationTop + kInformationHeight + 12;

}  // namespace

// The store and the tables are kept as references and must outlive the dialog; the options are
// copied. An empty starter is replaced by StartProgram, so OpenWebsite can call it without a test.
ConfigurationDialog::ConfigurationDialog(SettingsStore& store, DisplayTables& tables, const SaverOptions& options,
                                         ProgramStarter startProgram)
    : store_(store),
      tables_(tables),
      options_(options),
      startProgram_(startProgram ? std::move(startProgram) : ProgramStarter(StartProgram)),
      optionsTable_(DefaultOptionsTable()) {}

std::string ConfigurationDialog::Title() const { return std::string(LoadStringText(kStrProductName)); }

DialogSize ConfigurationDialog::Size() const {
  // The height follows from the layout: with controls 24 pixels high it is 378 + 24 + 12 = 414.
  return {static_cast<int>(kWidth), static_cast<int>(kButtonsTop + DialogControlHeight() + kMargin)};
}

void ConfigurationDialog::OnOpen() {
  // Taken before any child dialog can open, so it holds the choices as they were before any edit
  // made from here.
  tablesAtOpen_ = tables_;
  // The options table has only hidden entries: no control shows any of them.
  picturePosition_ = static_cast<int>(StoredPicturePosition(store_));
  picturesFolder_ = ReadPicturesFolder(store_);
}

void ConfigurationDialog::Draw() {
  ControlMap& controls = Controls();
  const float height = DialogControlHeight();
  // Content starts 14 pixels inside the group frame, at x = 26, and buttons end 14 pixels before
  // its right edge, at x = 434.
  const float inner = kMargin + 14;
  const float buttonRight = kMargin + kGroupWidth - 14;

  GroupBox(controls, 0, kImageGroupText, ImVec2(kMargin, kImageTop), ImVec2(kGroupWidth, kImageHeight));
  const float listTop = kImageTop + 26;
  // Half the difference in height centres the text on the control beside it: a 24 pixel control
  // and a 16 pixel line give an offset of 4.
  Label(controls, 0, kPicturePositionText,
             ImVec2(inner, listTop + (height - DialogLineHeight()) * 0.5f));
  // The list stores the chosen row's index in picturePosition_. OnOk casts it to PicturePosition,
  // so the rows must keep the order of the enum.
  DropDownList(controls, kIdPicturePositionList, ImVec2(inner + 128, listTop), 160, PicturePositionItems(),
               &picturePosition_);
  // A folder here plays its pictures as a slide show instead of the scene.
  const float folderTop = listTop + height + 8;
  Label(controls, 0, kPicturesFolderText, ImVec2(inner, folderTop + (height - DialogLineHeight()) * 0.5f));
  TextField(controls, kIdPicturesFolderField, ImVec2(inner + 128, folderTop), 160, &picturesFolder_);
  // The field is 160 wide, so 168 leaves a gap of 8 before the hint.
  StaticText(controls, 0, kPicturesFolderHint,
             ImVec2(inner + 128 + 168, folderTop + (height - DialogLineHeight()) * 0.5f));

  GroupBox(controls, 0, kDisplayGroupText, ImVec2(kMargin, kDisplayTop), ImVec2(kGroupWidth, kDisplayHeight));
  // The last argument limits the text width so that it ends 16 pixels before the button: 434 - 132
  // - 16 - 26 = 260.
  StaticText(controls, 0, kDisplayDescription, ImVec2(inner, kDisplayTop + 26),
             buttonRight - kWideButtonWidth - 16 - inner);
  if (PushButton(controls, kIdDisplaySettingsButton, kDisplayButtonText,
                 ImVec2(buttonRight - kWideButtonWidth, kDisplayTop + 30), ImVec2(kWideButtonWidth, height))) {
    // The child gets the dialog's own tables, not a copy, so its edits reach them before OK is
    // pressed here.
    OpenChild(std::make_unique<DisplaySettingsDialog>(tables_, options_));
  }

  GroupBox(controls, 0, kSoundGroupText, ImVec2(kMargin, kSoundTop), ImVec2(kGroupWidth, kSoundHeight));
  StaticText(controls, 0, kSoundDescription, ImVec2(inner, kSoundTop + 26 + (height - DialogLineHeight()) * 0.5f));
  if (PushButton(controls, kIdSoundSettingsButton, kSoundButtonText,
                 ImVec2(buttonRight - kWideButtonWidth, kSoundTop + 26), ImVec2(kWideButtonWidth, height))) {
    // This child gets the store itself; the snapshot that Cancel restores does not cover sound
    // settings.
    OpenChild(std::make_unique<SoundSettingsDialog>(store_));
  }

  GroupBox(controls, 0, kInformationGroupText, ImVec2(kMargin, kInformationTop),
           ImVec2(kGroupWidth, kInformationHeight));
  StaticText(controls, 0, kInformationText, ImVec2(inner, kInformationTop + 26),
             buttonRight - kButtonWidth - 16 - inner);
  if (PushButton(controls, kIdWebsiteButton, kWebsiteButtonText,
                 ImVec2(buttonRight - kButtonWidth, kInformationTop + 26), ImVec2(kButtonWidth, height))) {
    OpenWebsite();
  }

  // The buttons are placed from the right edge: Cancel at 460 - 12 - 84 = 364, and OK 8 pixels to
  // its left at 272.
  const float cancelX = kWidth - kMargin - kButtonWidth;
  if (PushButton(controls, kIdOk, "OK", ImVec2(cancelX - 8 - kButtonWidth, kButtonsTop),
                 ImVec2(kButtonWidth, height), true, true)) {
    OnOk();
  }
  if (PushButton(controls, kIdCancel, "Cancel", ImVec2(cancelX, kButtonsTop), ImVec2(kButtonWidth, height))) {
    OnCancel();
  }
}

void ConfigurationDialog::OnOk() {
  // The position and folder live only in members until now, so they are stored one by one;
  // SaveAllSettings then takes the options and display tables.
  StorePicturePosition(store_, static_cast<PicturePosition>(picturePosition_));
  WritePicturesFolder(store_, picturesFolder_);
  SaveAllSettings(store_, optionsTable_, tables_);
  End(DialogResult::Ok);
}

void ConfigurationDialog::OnCancel() {
  // Only the tables need undoing. The edited position and folder are members that are simply not
  // written.
  tables_ = tablesAtOpen_;
  End(DialogResult::Cancel);
}

void ConfigurationDialog::OpenWebsite() {
  const std::string address = WebsiteAddress(store_);
  BrowserLaunch launch = BrowserLaunchArguments(address);
  // An address that is not accepted opens a warning with the reason, and no program is started.
  if (!launch.Accepted()) {
    OpenChild(std::make_unique<MessageBoxDialog>(Title(), launch.error, MessageIcon::Warning));
    return;
  }
  // Like a missing browser command, a browser opener that cannot be started
  // leaves the dialog as it is; the reason goes to the log.
  std::string error;
  if (!startProgram_(launch.arguments, &error)) std::fprintf(stderr, "lumen-scene: %s\n", error.c_str());
}

}  // namespace lumen
