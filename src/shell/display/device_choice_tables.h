// The monitor, adapter, device and mode tables the device choice fills and
// the display settings edit, and the options the saver sets before any device
// exists.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shell/display/adapters.h"

namespace lumen {

inline constexpr size_t kMaxMonitors = 9;
inline constexpr size_t kMaxAdapters = 9;
inline constexpr size_t kMaxDevicesPerAdapter = 3;
inline constexpr size_t kMaxModesPerDevice = 150;

struct MonitorRecord {
  std::string adapterDescription;  // up to 128 characters
  std::string monitorDescription;  // up to 128 characters
  MonitorHandle handle = 0;        // none when not attached to the desktop
  ScreenRect rect;
  int adapterIndex = -1;  // -1 until an adapter is matched
  WindowId window = 0;    // the saver window on this monitor
};

struct ModeRecord {
  uint32_t width = 0;
  uint32_t height = 0;
  D3DFORMAT format = D3DFMT_UNKNOWN;
  uint32_t behaviour = 0;  // device creation flags for this format
  D3DFORMAT depthFormat = D3DFMT_UNKNOWN;

  bool operator==(const ModeRecord&) const = default;
};

struct DeviceRecord {
  DeviceType type = DeviceType::Hardware;
  DeviceCaps caps;
  bool canRenderWindowed = false;
  std::vector<ModeRecord> modes;  // at most kMaxModesPerDevice
  int currentMode = 0;
  bool desktopFormatUsable = false;
};

struct AdapterRecord {
  int monitorIndex = -1;
  AdapterIdentifier identifier;
  DisplayMode desktopMode;
  std::vector<DeviceRecord> devices;  // at most kMaxDevicesPerAdapter, each with at least one mode
  int currentDevice = 0;
  bool hasHardware = false;       // CheckDeviceType succeeded for some format
  bool hardwareUsable = false;    // and the hardware device kept at least one mode
  bool hasSoftware = false;
  bool softwareUsable = false;
  // The user's choices (display settings).
  uint32_t userWidth = 0;  // 0, 0, unknown: automatic
  uint32_t userHeight = 0;
  D3DFORMAT userFormat = D3DFMT_UNKNOWN;
  bool leaveBlack = false;       // show nothing on this monitor
  bool disableHardware = false;  // do not use the hardware device
  WindowId window = 0;           // the window its device draws into

  const DeviceRecord* FindDevice(DeviceType type) const;
};

// Options the saver sets before devices are created.
struct SaverOptions {
  bool useDepthBuffer = false;
  bool multithreaded = false;
  bool oneScreenOnly = false;
  bool allowReference = false;
  uint32_t minDepthBits = 16;
  uint32_t minStencilBits = 0;
};

struct DisplayTables {
  std::vector<MonitorRecord> monitors;  // at most kMaxMonitors
  std::vector<AdapterRecord> adapters;  // at most kMaxAdapters, by adapter ordinal
  bool reverseOrder = false;            // "AllScreensSame", shown as "Show images in reverse order"
};

}  // namespace lumen
