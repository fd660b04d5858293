/*
 * Works out what the display settings dialog shows from the display tables, and writes a chosen
 * mode back. A monitor index leads to its adapter record, from which come the texts, the enabled
 * and checked states and the mode list. The functions keep no state of their own. ModeListItems,
 * SelectedModeItem and ApplyModeSelection belong together: an item's data is an index into the
 * current device's modes, or -1 for automatic.
 */
#include "shell/dialogs/device_choice_dialog.h"

#include <algorithm>
#include <cstdio>

#include "shell/display/device_choice.h"
#include "shell/saver/string_table.h"

namespace lumen {
namespace {

// Gives null when the current device index is negative or past the end, so callers need only one
// test.
const DeviceRecord* DeviceInUse(const AdapterRecord& adapter) {
  if (adapter.currentDevice < 0 || static_cast<size_t>(adapter.currentDevice) >= adapter.devices.size()) {
    return nullptr;
  }
  return &adapter.devices[static_cast<size_t>(adapter.currentDevice)];
}

// Formats 20 to 22 are the Direct3D formats with 8 bits per colour; any other format is listed as
// 16.
int ListBitDepth(D3DFORMAT format) { return (format >= 20 && format <= 22) ? 32 : 16; }

}  // namespace

int DisplaySettingsDialogId(const DisplayTables& tables, const SaverOptions& options) {
  // No adapter at all also gets the single-monitor dialog.
  return (tables.adapters.size() < 2 || options.oneScreenOnly) ? kDialogDisplaySettingsSingle
                                                               : kDialogDisplaySettingsMulti;
}

int InitialDisplaySettingsMonitor(const DisplayTables& tables, const SaverOptions& options) {
  if (!options.oneScreenOnly) return 0;
  // A negative result means no adapter was picked, and monitor 0 is shown. An adapter with a
  // negative monitor index is also turned into 0.
  int best = PickBestAdapter(tables);
  if (best < 0) return 0;
  return std::max(tables.adapters[static_cast<size_t>(best)].monitorIndex, 0);
}

std::string MonitorTabTitle(int monitorIndex) {
  char text[32];
  // Indexes start at 0 but titles at 1, so monitor 0 is numbered 1. Longer text is cut to fit the
  // buffer.
  std::snprintf(text, sizeof text, kMonitorTabTitleFormat, monitorIndex + 1);
  return text;
}

const AdapterRecord* AdapterOfMonitor(const DisplayTables& tables, int monitorIndex) {
  // Both steps, monitor to adapter index and index to record, are range checked, so a monitor
  // without an adapter gives null.
  if (monitorIndex < 0 || static_cast<size_t>(monitorIndex) >= tables.monitors.size()) return nullptr;
  int a = tables.monitors[static_cast<size_t>(monitorIndex)].adapterIndex;
  if (a < 0 || static_cast<size_t>(a) >= tables.adapters.size()) return nullptr;
  return &tables.adapters[static_cast<size_t>(a)];
}

uint32_t RenderingTextId(const AdapterRecord* adapter) {
  if (!adapter) return kStrRenderingNone;
  // Hardware must be present, usable and not disabled. Usable hardware that the user disabled
  // falls through to software, or to none.
  if (adapter->hasHardware && adapter->hardwareUsable && !adapter->disableHardware) return kStrRenderingHardware;
  if (adapter->hasSoftware && adapter->softwareUsable) return kStrRenderingSoftware;
  return kStrRenderingNone;
}

uint32_t HelpTextId(const AdapterRecord* adapter) {
  // In each hardware case usable software is tested first, so the hasSoftware test after it means
  // present but unusable.
  if (!adapter || !adapter->hasHardware) {
    if (adapter && adapter->softwareUsable) return kStrHelpNoHardwareSoftwareUsable;
    if (adapter && adapter->hasSoftware) return kStrHelpNoHardwareSoftwareUnusable;
    return kStrHelpNoHardwareNoSoftware;
  }
  if (adapter->disableHardware) {
    if (adapter->softwareUsable) return kStrHelpHardwareDisabledSoftwareUsable;
    if (adapter->hasSoftware) return kStrHelpHardwareDisabledSoftwareUnusable;
    return kStrHelpHardwareDisabledNoSoftware;
  }
  if (adapter->hardwareUsable) return kStrHelpHardwareUsable;
  if (adapter->softwareUsable) return kStrHelpHardwareUnusableSoftwareUsable;
  if (adapter->hasSoftware) return kStrHelpHardwareUnusableSoftwareUnusable;
  return kStrHelpHardwareUnusableNoSoftware;
}

DisplayPageState DisplayPage(const AdapterRecord* adapter) {
  DisplayPageState page;
  if (!adapter) return page;
  // Depends on the hardware alone and not on the disable flag, so a ticked box can still be
  // cleared.
  page.disableHardwareEnabled = adapter->hardwareUsable;
  page.disableHardwareChecked = adapter->disableHardware;
  page.usageEnabled = (adapter->hardwareUsable && !adapter->disableHardware) || adapter->softwareUsable;
  // With nothing usable the monitor counts as left black whatever leaveBlack says, and that turns
  // the mode controls off as well.
  page.nothingChecked = page.usageEnabled ? adapter->leaveBlack : true;
  page.modeControlsEnabled = !page.nothingChecked;
  return page;
}

std::vector<ModeListItem> ModeListItems(const AdapterRecord& adapter) {
  std::vector<ModeListItem> items;
  // Automatic comes first, so mode i stands in row i + 1, and the list has this one row when no
  // device is in use.
  items.push_back({kAutomaticModeText, -1});
  const DeviceRecord* device = DeviceInUse(adapter);
  if (!device) return items;
  for (size_t i = 0; i < device->modes.size(); ++i) {
    const ModeRecord& m = device->modes[i];
    char text[64];
    std::snprintf(text, sizeof text, kModeTextFormat, static_cast<int>(m.width), static_cast<int>(m.height),
                  ListBitDepth(m.format));
    items.push_back({text, static_cast<int>(i)});
  }
  return items;
}

int SelectedModeItem(const AdapterRecord& adapter, const std::vector<ModeListItem>& items) {
  const DeviceRecord* device = DeviceInUse(adapter);
  if (!device) return 0;
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].data < 0 || static_cast<size_t>(items[i].data) >= device->modes.size()) continue;
    const ModeRecord& m = device->modes[static_cast<size_t>(items[i].data)];
    // The format must match too, as two modes of one size can show the same bit depth.
    if (m.width == adapter.userWidth && m.height == adapter.userHeight && m.format == adapter.userFormat) {
      return static_cast<int>(i);
    }
  }
  // No match, as when the stored mode is gone, selects row 0, the automatic one.
  return 0;
}

void ApplyModeSelection(AdapterRecord& adapter, int itemData) {
  const DeviceRecord* device = DeviceInUse(adapter);
  // Automatic, a missing device and an index out of range all clear the choice to 0 by 0 with an
  // unknown format.
  if (itemData < 0 || !device || static_cast<size_t>(itemData) >= device->modes.size()) {
    adapter.userWidth = 0;
    adapter.userHeight = 0;
    adapter.userFormat = D3DFMT_UNKNOWN;
    return;
  }
  // Stores the mode's values and not its index; SelectedModeItem finds the row again by comparing
  // them.
  const ModeRecord& m = device->modes[static_cast<size_t>(itemData)];
  adapter.userWidth = m.width;
  adapter.userHeight = m.height;
  adapter.userFormat = m.format;
}

}  // namespace lumen
