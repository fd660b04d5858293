// A display system described by tables, for tests of the device choice and
// of everything built on it. Each adapter lists its modes, its device types
// with the formats each one accepts, and the modes whose device creation fails;
// every CreateDevice call is recorded.
#pragma once

#include <vector>

#include "shell/display/adapters.h"

namespace lumen {

struct FakeDeviceRow {
  DeviceType type = DeviceType::Hardware;
  bool hardwareTransformAndLighting = true;
  bool pureDevice = false;
  bool bumpEnvMap = true;
  // Display (= back-buffer) formats accepted full screen.
  std::vector<D3DFORMAT> fullScreenFormats = {D3DFMT_X8R8G8B8};
  // Back-buffer formats accepted in a window over the desktop format.
  std::vector<D3DFORMAT> windowedFormats = {D3DFMT_X8R8G8B8};
  // Texture formats it can create (V8U8 is what the saver needs).
  std::vector<D3DFORMAT> textureFormats = {D3DFMT_V8U8};
  // Depth formats it supports and that match every render-target format.
  std::vector<D3DFORMAT> depthFormats = {D3DFMT_D16, D3DFMT_D24X8, D3DFMT_D24S8};
  // Depth formats it supports but that match no render-target format.
  std::vector<D3DFORMAT> unmatchedDepthFormats;
};

// Device creation fails with `code` for this size and format (0 size: any size).
struct FakeCreateFailure {
  uint32_t width = 0;
  uint32_t height = 0;
  D3DFORMAT format = D3DFMT_UNKNOWN;  // unknown: any format
  uint32_t code = 0x8876017C;         // out of video memory
};

struct FakeAdapterRow {
  AdapterIdentifier identifier;
  DisplayMode desktop{1024, 768, 60, D3DFMT_X8R8G8B8};
  std::vector<DisplayMode> modes;  // every format; Modes() filters
  MonitorHandle monitor = 0;
  std::vector<FakeDeviceRow> devices;
  std::vector<FakeCreateFailure> createFailures;
};

struct FakeMonitorRow {
  DisplayDeviceInfo device;
  MonitorHandle handle = 0;  // what MonitorFromRect answers for this monitor's area
};

// One CreateDevice call.
struct FakeCreateCall {
  uint32_t adapter = 0;
  DeviceType type = DeviceType::Hardware;
  WindowId focusWindow = 0;
  uint32_t behaviour = 0;
  PresentParameters parameters;
  bool succeeded = false;
};

class FakeDisplaySystem : public DisplaySystem {
 public:
  std::vector<FakeMonitorRow> monitors;
  std::vector<FakeAdapterRow> adapters;
  std::vector<FakeCreateCall> createCalls;

  std::vector<DisplayDeviceInfo> DisplayDevices() const override;
  MonitorHandle MonitorFromRect(const ScreenRect& rect) const override;
  std::optional<ScreenRect> MonitorRect(MonitorHandle monitor) const override;
  uint32_t AdapterCount() const override;
  AdapterIdentifier Identifier(uint32_t adapter) const override;
  DisplayMode DesktopMode(uint32_t adapter) const override;
  MonitorHandle AdapterMonitor(uint32_t adapter) const override;
  std::vector<DisplayMode> Modes(uint32_t adapter, D3DFORMAT format) const override;
  std::optional<DeviceCaps> Caps(uint32_t adapter, DeviceType type) const override;
  bool CheckDeviceType(uint32_t adapter, DeviceType type, D3DFORMAT displayFormat, D3DFORMAT backBufferFormat,
                       bool windowed) const override;
  bool CheckDeviceFormat(uint32_t adapter, DeviceType type, D3DFORMAT adapterFormat, uint32_t usage,
                         ResourceKind kind, D3DFORMAT format) const override;
  bool CheckDepthStencilMatch(uint32_t adapter, DeviceType type, D3DFORMAT adapterFormat,
                              D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) const override;
  DeviceCreation CreateDevice(uint32_t adapter, DeviceType type, WindowId focusWindow, uint32_t behaviour,
                              const PresentParameters& parameters) override;

 private:
  const FakeDeviceRow* Device(uint32_t adapter, DeviceType type) const;
};

// A monitor of `width` x `height` at (x, y), attached, primary when at (0, 0).
FakeMonitorRow FakeMonitor(MonitorHandle handle, int32_t x, int32_t y, int32_t width, int32_t height,
                            std::string adapterDescription = "Fake Adapter");

// Modes of one format for every size given, each at 60 and 75 Hz.
std::vector<DisplayMode> FakeModes(std::initializer_list<std::pair<uint32_t, uint32_t>> sizes,
                                   D3DFORMAT format = D3DFMT_X8R8G8B8);

}  // namespace lumen
