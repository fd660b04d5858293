// What the Display Settings dialog shows, decided without any window: which
// template to use, the texts for the selected monitor, the state of its
// controls and the entries of the display-mode list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shell/display/device_choice_tables.h"

namespace lumen {

inline constexpr int kDialogDisplaySettingsSingle = 200;
inline constexpr int kDialogDisplaySettingsMulti = 201;  // adds a tab per monitor

// Texts the dialog templates carry.
inline constexpr const char* kMonitorTabTitleFormat = "Monitor %d";
inline constexpr const char* kAutomaticModeText = "Automatic";
inline constexpr const char* kModeTextFormat = "%d by %d, %d bit color";
inline constexpr const char* kReverseOrderText = "Show &images in reverse order";

// Dialog 200 when there are fewer than two adapters or one screen only is set, else 201.
int DisplaySettingsDialogId(const DisplayTables& tables, const SaverOptions& options);

// The monitor whose page is shown first: the best adapter's monitor when one
// screen only is set (0 when there is none), else the first monitor.
int InitialDisplaySettingsMonitor(const DisplayTables& tables, const SaverOptions& options);

// "Monitor 1" for monitor index 0.
std::string MonitorTabTitle(int monitorIndex);

// The adapter of a monitor, or null when it has none.
const AdapterRecord* AdapterOfMonitor(const DisplayTables& tables, int monitorIndex);

// String-table id of the rendering line (2210, 2211 or 2212); a monitor without adapter gets 2212.
uint32_t RenderingTextId(const AdapterRecord* adapter);

// String-table id of the "Help" message (2200-2209); a monitor without adapter gets 2206.
uint32_t HelpTextId(const AdapterRecord* adapter);

struct DisplayPageState {
  bool disableHardwareEnabled = false;
  bool disableHardwareChecked = false;
  bool usageEnabled = false;    // the two "display on this monitor / nothing" radio buttons
  bool nothingChecked = true;   // "Display nothing on this monitor"
  bool modeControlsEnabled = false;
};

DisplayPageState DisplayPage(const AdapterRecord* adapter);

struct ModeListItem {
  std::string text;
  int data = -1;  // the mode index; -1 for "Automatic"
};

// "Automatic", then every mode of the device in use as "%d by %d, %d bit color"
// (32 bits for formats 20 to 22, else 16). Only "Automatic" when the adapter has no device.
std::vector<ModeListItem> ModeListItems(const AdapterRecord& adapter);

// The list item matching the stored user mode, else 0 ("Automatic").
int SelectedModeItem(const AdapterRecord& adapter, const std::vector<ModeListItem>& items);

// A selection in the mode list: the mode's width, height and format, or 0, 0, 0 for "Automatic".
void ApplyModeSelection(AdapterRecord& adapter, int itemData);

}  // namespace lumen
