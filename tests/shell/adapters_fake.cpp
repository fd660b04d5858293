/*
 * Answers display and device queries from in-memory tables instead of real hardware. Monitors and
 * adapters are separate tables, linked only by the monitor handle stored in an adapter row. The
 * device queries first look up the row for an adapter and device type, and a missing row gives a
 * negative or empty answer. Creating a device also reads a table of failures and appends every
 * attempt to a call log, the one piece of state that changes here.
 */
#include "shell/adapters_fake.h"

#include <algorithm>

namespace lumen {
namespace {

bool Contains(const std::vector<D3DFORMAT>& formats, D3DFORMAT format) {
  return std::find(formats.begin(), formats.end(), format) != formats.end();
}

// Right and bottom are exclusive: x 1000 and width 500 give right 1500, so a neighbour starting at
// 1500 doesn't overlap.
ScreenRect RectOf(const DisplayDeviceInfo& d) { return {d.x, d.y, d.x + d.width, d.y + d.height}; }

int64_t IntersectionArea(const ScreenRect& a, const ScreenRect& b) {
  int64_t w = std::min<int64_t>(a.right, b.right) - std::max<int64_t>(a.left, b.left);
  int64_t h = std::min<int64_t>(a.bottom, b.bottom) - std::max<int64_t>(a.top, b.top);
  // Both extents must be positive before multiplying. Squares 0-100 and 150-250 on both axes give
  // -50 and -50, whose product 2500 would look like an overlap.
  return (w > 0 && h > 0) ? w * h : 0;
}

// A device handed out by the fake; it holds nothing.
class FakeRenderDevice : public RenderDevice {};

}  // namespace

std::vector<DisplayDeviceInfo> FakeDisplaySystem::DisplayDevices() const {
  std::vector<DisplayDeviceInfo> devices;
  for (const FakeMonitorRow& m : monitors) devices.push_back(m.device);
  return devices;
}

MonitorHandle FakeDisplaySystem::MonitorFromRect(const ScreenRect& rect) const {
  MonitorHandle best = 0;
  int64_t bestArea = 0;
  for (const FakeMonitorRow& m : monitors) {
    // Handle 0 is the result for no overlap, so a row carrying it can't be a candidate.
    if (!m.device.attachedToDesktop || m.handle == 0) continue;
    int64_t area = IntersectionArea(rect, RectOf(m.device));
    // The strict comparison keeps the earlier row on a tie and leaves 0 when nothing overlaps.
    if (area > bestArea) {
      bestArea = area;
      best = m.handle;
    }
  }
  return best;
}

std::optional<ScreenRect> FakeDisplaySystem::MonitorRect(MonitorHandle monitor) const {
  for (const FakeMonitorRow& m : monitors) {
    // Unlike the search by rectangle, this also finds monitors that are not attached to the
    // desktop.
    if (m.handle == monitor && monitor != 0) return RectOf(m.device);
  }
  return std::nullopt;
}

uint32_t FakeDisplaySystem::AdapterCount() const { return static_cast<uint32_t>(adapters.size()); }

AdapterIdentifier FakeDisplaySystem::Identifier(uint32_t adapter) const {
  return adapter < adapters.size() ? adapters[adapter].identifier : AdapterIdentifier{};
}

DisplayMode FakeDisplaySystem::DesktopMode(uint32_t adapter) const {
  return adapter < adapters.size() ? adapters[adapter].desktop : DisplayMode{};
}

MonitorHandle FakeDisplaySystem::AdapterMonitor(uint32_t adapter) const {
  return adapter < adapters.size() ? adapters[adapter].monitor : 0;
}

std::vector<DisplayMode> FakeDisplaySystem::Modes(uint32_t adapter, D3DFORMAT format) const {
  std::vector<DisplayMode> modes;
  if (adapter >= adapters.size()) return modes;
  for (const DisplayMode& m : adapters[adapter].modes) {
    if (m.format == format) modes.push_back(m);
  }
  return modes;
}

// The pointer refers into the adapter table, so changing that table can invalidate it. A non-null
// result also proves the adapter index is in range.
const FakeDeviceRow* FakeDisplaySystem::Device(uint32_t adapter, DeviceType type) const {
  if (adapter >= adapters.size()) return nullptr;
  for (const FakeDeviceRow& d : adapters[adapter].devices) {
    if (d.type == type) return &d;
  }
  return nullptr;
}

std::optional<DeviceCaps> FakeDisplaySystem::Caps(uint32_t adapter, DeviceType type) const {
  const FakeDeviceRow* d = Device(adapter, type);
  if (!d) return std::nullopt;
  return DeviceCaps{adapter, type, d->hardwareTransformAndLighting, d->pureDevice, d->bumpEnvMap};
}

bool FakeDisplaySystem::CheckDeviceType(uint32_t adapter, DeviceType type, D3DFORMAT displayFormat,
                                        D3DFORMAT backBufferFormat, bool windowed) const {
  const FakeDeviceRow* d = Device(adapter, type);
  if (!d) return false;
  // In a window the back buffer format may differ from the desktop's if it is listed. Full screen
  // needs both formats equal, so an X8R8G8B8 display with an A8R8G8B8 back buffer can pass only
  // here.
  if (windowed) return displayFormat == DesktopMode(adapter).format && Contains(d->windowedFormats, backBufferFormat);
  return displayFormat == backBufferFormat && Contains(d->fullScreenFormats, displayFormat);
}

bool FakeDisplaySystem::CheckDeviceFormat(uint32_t adapter, DeviceType type, D3DFORMAT /*adapterFormat*/,
                                          uint32_t usage, ResourceKind kind, D3DFORMAT format) const {
  const FakeDeviceRow* d = Device(adapter, type);
  if (!d) return false;
  if (usage == kUsageDepthStencil && kind == ResourceKind::Surface) {
    // Unmatched depth formats pass this check but fail CheckDepthStencilMatch unless they are also
    // in depthFormats, so callers need both answers.
    return Contains(d->depthFormats, format) || Contains(d->unmatchedDepthFormats, format);
  }
  if (usage == 0 && kind == ResourceKind::Texture) return Contains(d->textureFormats, format);
  return false;
}

bool FakeDisplaySystem::CheckDepthStencilMatch(uint32_t adapter, DeviceType type, D3DFORMAT /*adapterFormat*/,
                                               D3DFORMAT /*renderTargetFormat*/,
                                               D3DFORMAT depthStencilFormat) const {
  const FakeDeviceRow* d = Device(adapter, type);
  return d && Contains(d->depthFormats, depthStencilFormat);
}

DeviceCreation FakeDisplaySystem::CreateDevice(uint32_t adapter, DeviceType type, WindowId focusWindow,
                                               uint32_t behaviour, const PresentParameters& parameters) {
  FakeCreateCall call{adapter, type, focusWindow, behaviour, parameters, false};
  DeviceCreation result;
  if (!Device(adapter, type)) {
    result.code = 0x8876086C;  // invalid call
  } else {
    // The first matching row decides, so a catch-all row hides those after it. Width 0 matches
    // every size, whatever the height, and D3DFMT_UNKNOWN matches every format. A matching row
    // with code 0 ends the search and lets creation succeed.
    for (const FakeCreateFailure& f : adapters[adapter].createFailures) {
      bool sizeMatches = f.width == 0 || (f.width == parameters.backBufferWidth && f.height == parameters.backBufferHeight);
      bool formatMatches = f.format == D3DFMT_UNKNOWN || f.format == parameters.backBufferFormat;
      if (sizeMatches && formatMatches) {
        result.code = f.code;
        break;
      }
    }
  }
  if (result.code == 0) {
    result.device = std::make_unique<FakeRenderDevice>();
    call.succeeded = true;
  }
  // Logged last because the log takes a copy: failed attempts are kept too, with succeeded still
  // false.
  createCalls.push_back(call);
  return result;
}

FakeMonitorRow FakeMonitor(MonitorHandle handle, int32_t x, int32_t y, int32_t width, int32_t height,
                            std::string adapterDescription) {
  FakeMonitorRow row;
  row.handle = handle;
  row.device.adapterDescription = std::move(adapterDescription);
  row.device.monitorDescription = "Fake Monitor";
  row.device.attachedToDesktop = true;
  // Only a monitor at the origin counts as primary, so a layout without one at 0,0 has no primary.
  row.device.primary = (x == 0 && y == 0);
  row.device.x = x;
  row.device.y = y;
  row.device.width = width;
  row.device.height = height;
  return row;
}

// Each size yields two neighbouring entries, 60 before 75, so two sizes give four modes in the
// order passed.
std::vector<DisplayMode> FakeModes(std::initializer_list<std::pair<uint32_t, uint32_t>> sizes, D3DFORMAT format) {
  std::vector<DisplayMode> modes;
  for (auto [w, h] : sizes) {
    modes.push_back({w, h, 60, format});
    modes.push_back({w, h, 75, format});
  }
  return modes;
}

}  // namespace lumen
