// What the saver asks of the display system before it draws: the display
// devices and monitors, the adapters with their display modes, the device
// kinds each adapter offers (hardware, software, reference) and what they can
// do, and device creation.
//
// The questions keep the shape the device-choice algorithms were written
// against (check a device type for a format pair, check a texture or depth
// format, create a device with presentation parameters), so the algorithms in
// device_choice.h read the same over every back end:
// - FakeDisplaySystem (adapters_fake.h) answers from tables, for tests;
// - the SDL2 back end maps one SDL video display to one monitor and one
//   adapter (SDL_GetNumVideoDisplays, SDL_GetDisplayName, SDL_GetDisplayBounds,
//   SDL_GetDesktopDisplayMode, SDL_GetNumDisplayModes / SDL_GetDisplayMode
//   with SDL pixel formats mapped to D3DFORMAT), reports the OpenGL renderer as
//   a hardware or a software device, and creates an SDL window + GL context in
//   CreateDevice.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/formats.h"

namespace lumen {

// Formats the device choice needs beyond the texture formats of platform/formats.h,
// with their Direct3D 9 codes.
inline constexpr D3DFORMAT kFmtD32 = static_cast<D3DFORMAT>(71);
inline constexpr D3DFORMAT kFmtD15S1 = static_cast<D3DFORMAT>(73);
inline constexpr D3DFORMAT kFmtD24X4S4 = static_cast<D3DFORMAT>(79);

// Opaque handles of the back end; 0 means none.
using MonitorHandle = uint64_t;
using WindowId = uint64_t;

struct ScreenRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;

  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
  bool operator==(const ScreenRect&) const = default;
};

// One display device as the system lists it, with its first monitor.
struct DisplayDeviceInfo {
  std::string adapterDescription;
  std::string monitorDescription;
  bool mirroringDriver = false;    // mirrors another device; never used
  bool attachedToDesktop = false;  // only attached devices get a monitor handle
  bool primary = false;            // the primary device's rectangle starts at (0, 0)
  int32_t x = 0;                   // current position and size on the desktop
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
};

struct DisplayMode {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t refreshRate = 0;
  D3DFORMAT format = D3DFMT_UNKNOWN;

  bool operator==(const DisplayMode&) const = default;
};

// The numeric values are Direct3D's device-type codes.
enum class DeviceType : uint32_t { Hardware = 1, Reference = 2, Software = 3 };

// "HAL", "REF", "SW".
const char* DeviceTypeName(DeviceType type);

using AdapterGuid = std::array<uint8_t, 16>;

struct AdapterIdentifier {
  std::string description;
  AdapterGuid deviceIdentifier{};  // identifies the adapter across runs
};

// The capabilities the device choice looks at.
struct DeviceCaps {
  uint32_t adapterOrdinal = 0;
  DeviceType deviceType = DeviceType::Hardware;
  bool hardwareTransformAndLighting = false;
  bool pureDevice = false;  // may be created as a pure device
  bool bumpEnvMap = false;  // has the bump-environment-map texture operation
};

// Device creation behaviour flags (Direct3D's values).
inline constexpr uint32_t kCreateMultithreaded = 0x04;
inline constexpr uint32_t kCreatePureDevice = 0x10;
inline constexpr uint32_t kCreateSoftwareVertexProcessing = 0x20;
inline constexpr uint32_t kCreateHardwareVertexProcessing = 0x40;
inline constexpr uint32_t kCreateMixedVertexProcessing = 0x80;

// Usage and resource kinds of CheckDeviceFormat.
inline constexpr uint32_t kUsageDepthStencil = 0x2;
enum class ResourceKind { Surface, Texture };

enum class SwapEffect { Discard, Copy };
enum class PresentInterval { Default, One };

struct PresentParameters {
  uint32_t backBufferWidth = 0;  // 0 x 0: the window's client size
  uint32_t backBufferHeight = 0;
  D3DFORMAT backBufferFormat = D3DFMT_UNKNOWN;
  uint32_t backBufferCount = 1;
  SwapEffect swapEffect = SwapEffect::Discard;
  WindowId deviceWindow = 0;
  bool windowed = false;
  bool autoDepthStencil = false;
  D3DFORMAT depthStencilFormat = D3DFMT_UNKNOWN;
  uint32_t refreshRate = 0;  // 0: the default rate
  PresentInterval presentInterval = PresentInterval::Default;

  bool operator==(const PresentParameters&) const = default;
};

// A created device. The back end's own type derives from it.
class RenderDevice {
 public:
  virtual ~RenderDevice() = default;
};

struct DeviceCreation {
  uint32_t code = 0;  // 0 on success, else a failure code
  std::unique_ptr<RenderDevice> device;
};

class DisplaySystem {
 public:
  virtual ~DisplaySystem() = default;

  // Display devices in the system's order, mirroring ones included.
  virtual std::vector<DisplayDeviceInfo> DisplayDevices() const = 0;
  // The monitor that covers most of `rect`; 0 when none does.
  virtual MonitorHandle MonitorFromRect(const ScreenRect& rect) const = 0;
  // The monitor's rectangle now; nothing for an unknown handle.
  virtual std::optional<ScreenRect> MonitorRect(MonitorHandle monitor) const = 0;

  virtual uint32_t AdapterCount() const = 0;
  virtual AdapterIdentifier Identifier(uint32_t adapter) const = 0;
  virtual DisplayMode DesktopMode(uint32_t adapter) const = 0;
  // The monitor the adapter drives; 0 when unknown.
  virtual MonitorHandle AdapterMonitor(uint32_t adapter) const = 0;
  // Every display mode of `format`, refresh rates included, in the system's order.
  virtual std::vector<DisplayMode> Modes(uint32_t adapter, D3DFORMAT format) const = 0;
  // Nothing when the adapter does not offer this device type at all.
  virtual std::optional<DeviceCaps> Caps(uint32_t adapter, DeviceType type) const = 0;

  virtual bool CheckDeviceType(uint32_t adapter, DeviceType type, D3DFORMAT displayFormat,
                               D3DFORMAT backBufferFormat, bool windowed) const = 0;
  virtual bool CheckDeviceFormat(uint32_t adapter, DeviceType type, D3DFORMAT adapterFormat, uint32_t usage,
                                 ResourceKind kind, D3DFORMAT format) const = 0;
  virtual bool CheckDepthStencilMatch(uint32_t adapter, DeviceType type, D3DFORMAT adapterFormat,
                                      D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) const = 0;

  virtual DeviceCreation CreateDevice(uint32_t adapter, DeviceType type, WindowId focusWindow, uint32_t behaviour,
                                      const PresentParameters& parameters) = 0;
};

// Bit depth as the mode choice counts it: 32 for A8R8G8B8 and X8R8G8B8, else 16.
bool IsThirtyTwoBit(D3DFORMAT format);
// R5G6B5, X1R5G5B5, A1R5G5B5.
bool IsSixteenBit(D3DFORMAT format);

}  // namespace lumen
