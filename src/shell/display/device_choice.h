// Which monitors exist, which adapter drives each, which device and display
// mode to use per monitor, and opening the render units with fallbacks to
// lower display modes.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "shell/display/adapters.h"
#include "shell/display/device_choice_tables.h"
#include "shell/saver/saver_mode.h"

namespace lumen {

class SettingsStore;

// The application's say in the device choice. An empty function accepts everything.
using AcceptDeviceFn = std::function<bool(const DeviceCaps& caps, uint32_t behaviour, D3DFORMAT backBufferFormat)>;
using AcceptModeFn = std::function<bool(RenderDevice& device)>;

struct DeviceContext {
  DisplaySystem& system;
  SaverOptions options;
  AcceptDeviceFn acceptDevice;
  AcceptModeFn acceptMode;
};

// What this saver needs of a device: the bump-environment-map texture operation
// and V8U8 textures with the given back-buffer format.
bool AcceptDeviceWithBumpMapping(const DisplaySystem& system, const DeviceCaps& caps, D3DFORMAT backBufferFormat);

// The device context the saver runs with: a depth buffer, and devices that
// can do bump mapping (AcceptDeviceWithBumpMapping).
DeviceContext SaverDeviceContext(DisplaySystem& system);

// The monitor table: display devices in order, mirroring drivers skipped, at most nine.
std::vector<MonitorRecord> ScanMonitors(const DisplaySystem& system);

// Fills tables.adapters (and links monitors and adapters both ways). Returns 0.
uint32_t EnumerateDevices(const DeviceContext& context, DisplayTables& tables);

// The mode a freshly enumerated device starts with: the last 640 x 480 mode,
// or the first 640 x 480 mode with a 16-bit format when there is one; the
// first mode when there is no 640 x 480 mode.
int InitialModeIndex(const std::vector<ModeRecord>& modes);

// The first depth-stencil format the device supports with `format` and whose
// depth and stencil bits meet the minimums; nothing when none does.
std::optional<D3DFORMAT> ChooseDepthFormat(const DisplaySystem& system, uint32_t adapter, DeviceType type,
                                           D3DFORMAT format, uint32_t minDepthBits = 16,
                                           uint32_t minStencilBits = 0);

// The adapter of the first monitor with a usable hardware device, else of the
// last monitor with a usable software device, else -1.
int PickBestAdapter(const DisplayTables& tables);

// The next lower display mode after a failed device creation; false when there is none.
bool StepDownMode(DeviceRecord& device);

// The device a full-screen unit uses on this adapter (index into adapter.devices), or -1.
int ChooseFullScreenDevice(const AdapterRecord& adapter, const SaverOptions& options);

// The mode a full-screen unit starts with: the stored user mode when the
// device has it, else the automatic choice. -1 only for a device without modes.
int ChooseFullScreenMode(const AdapterRecord& adapter, const DeviceRecord& device);

struct RenderUnit {
  int adapterIndex = -1;
  int monitorIndex = -1;
  DeviceType type = DeviceType::Hardware;
  uint32_t behaviour = 0;
  std::unique_ptr<RenderDevice> device;
  PresentParameters parameters;
  bool objectsCreated = false;
  bool objectsRestored = false;
};

// Opens the full-screen device of unit.adapterIndex, stepping down through
// lower modes while creation fails. When a lower mode had to be used and
// `store` is given, the mode becomes the adapter's user mode and is written to
// the monitor's "Screen %d" key under `keyPath`.
uint32_t OpenFullScreenUnit(const DeviceContext& context, DisplayTables& tables, WindowId mainWindow,
                            SettingsStore* store, std::string_view keyPath, RenderUnit& unit);

// Opens the windowed device of unit.adapterIndex (preview and test modes).
uint32_t OpenWindowedUnit(const DeviceContext& context, DisplayTables& tables, WindowId mainWindow,
                          RenderUnit& unit);

struct UnitCreation {
  std::vector<RenderUnit> units;
  uint32_t error = 0;        // the code the error mode is set with; 0 when none
  ScreenRect renderTotal;    // the union of the units' monitors (full screen), else the window's client area
};

// The render units of a saver mode: one windowed unit on the best adapter for
// preview and test, else one full-screen unit per monitor that shows the saver.
// Monitor rectangles are refreshed from the system. Creating and restoring the
// units' device objects is left to the caller.
UnitCreation CreateRenderUnits(const DeviceContext& context, DisplayTables& tables, SaverMode mode,
                               WindowId mainWindow, const ScreenRect& mainClientRect, SettingsStore* store,
                               std::string_view keyPath);

}  // namespace lumen
