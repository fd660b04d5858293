// The Display Settings dialog: per monitor, the adapter's name, what kind
// of rendering it offers (with a "Help" message explaining why), whether
// hardware rendering is disabled, whether the monitor shows the saver or
// stays black, and the full-screen display mode. Dialog 200 shows one
// monitor; dialog 201 has a tab per monitor and the "Dual Monitor Settings"
// group with the reverse-order check box.
//
// The dialog edits the display tables in memory. OK keeps the changes (the
// configuration dialog's OK writes them); Cancel puts every adapter record
// and the reverse-order flag back as they were when the dialog opened.
#pragma once

#include <vector>

#include "shell/display/device_choice_tables.h"
#include "shell/dialogs/dialog.h"

namespace lumen {

// Control ids.
inline constexpr int kIdMonitorTabs = 2000;
inline constexpr int kIdAdapterName = 2002;
inline constexpr int kIdRenderingText = 2003;
inline constexpr int kIdHelpButton = 2004;
inline constexpr int kIdDisableHardwareCheck = 2005;
inline constexpr int kIdMonitorUsageGroup = 2006;
inline constexpr int kIdShowSaverRadio = 2007;
inline constexpr int kIdShowNothingRadio = 2008;
inline constexpr int kIdDisplayModeGroup = 2009;
inline constexpr int kIdDisplayModeLabel = 2010;
inline constexpr int kIdDisplayModeList = 2011;
inline constexpr int kIdDisplayModeNote = 2013;
inline constexpr int kIdReverseOrderCheck = 2015;

class DisplaySettingsDialog final : public Dialog {
 public:
  DisplaySettingsDialog(DisplayTables& tables, const SaverOptions& options);

  std::string Title() const override;
  DialogSize Size() const override;
  void OnOpen() override;
  void Draw() override;
  void OnCancel() override;

  // 200 or 201.
  int TemplateId() const { return templateId_; }
  // The monitor whose page is shown.
  int SelectedMonitor() const { return monitor_; }

 private:
  void DrawPage(float left, float top);

  DisplayTables& tables_;
  SaverOptions options_;
  int templateId_ = 0;
  int monitor_ = 0;
  std::vector<AdapterRecord> savedAdapters_;
  bool savedReverseOrder_ = false;
};

}  // namespace lumen
