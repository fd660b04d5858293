/*
 * Turns what the display system reports into tables of monitors, adapters, devices and modes, then
 * opens rendering devices from them. The data passes through DisplayTables: ScanMonitors supplies
 * the monitor list, EnumerateDevices links adapters to it by monitor handle and fills in the
 * usable modes, and CreateRenderUnits reads both to open units. That order matters, since an
 * adapter can only be linked to a monitor that is already in the table. An adapter's position in
 * the table is also its ordinal in the display system, so one index serves both. Opening a unit
 * also writes back to the tables: the current device and mode, the window, and sometimes the user
 * mode.
 */
#include "shell/display/device_choice.h"

#include <algorithm>
#include <array>

#include "shell/saver/saver_mode_errors.h"
#include "shell/display/screen_choices.h"

namespace lumen {

// The pointer goes into the devices vector, so it is valid only until that vector changes. Null
// means the type was not enumerated or kept no modes.
const DeviceRecord* AdapterRecord::FindDevice(DeviceType type) const {
  for (const DeviceRecord& d : devices) {
    if (d.type == type) return &d;
  }
  return nullptr;
}

namespace {

// Searches by type because positions vary: a device without modes is left out of the list, so
// software may be at index 0 or 1.
int FindDeviceIndex(const AdapterRecord& adapter, DeviceType type) {
  for (size_t i = 0; i < adapter.devices.size(); ++i) {
    if (adapter.devices[i].type == type) return static_cast<int>(i);
  }
  return -1;
}

// The behaviour tested here is without the multithreaded flag, which ChooseBehaviour adds only
// after acceptance.
bool Accepts(const DeviceContext& context, const DeviceCaps& caps, uint32_t behaviour, D3DFORMAT format) {
  return !context.acceptDevice || context.acceptDevice(caps, behaviour, format);
}

// The vertex-processing behaviour for a format: the best the device offers that
// the application accepts; nothing when even software processing is refused.
std::optional<uint32_t> ChooseBehaviour(const DeviceContext& context, const DeviceCaps& caps, D3DFORMAT format) {
  // Ordered from most to least hardware work. With hardware transform and lighting and a pure
  // device the order is pure, hardware, mixed, software; without hardware transform and lighting
  // only software is tried.
  std::vector<uint32_t> tries;
  if (caps.hardwareTransformAndLighting) {
    if (caps.pureDevice) tries.push_back(kCreateHardwareVertexProcessing | kCreatePureDevice);
    tries.push_back(kCreateHardwareVertexProcessing);
    tries.push_back(kCreateMixedVertexProcessing);
  }
  tries.push_back(kCreateSoftwareVertexProcessing);
  for (uint32_t behaviour : tries) {
    if (Accepts(context, caps, behaviour, format)) {
      return context.options.multithreaded ? (behaviour | kCreateMultithreaded) : behaviour;
    }
  }
  return std::nullopt;
}

// A format a device can use full screen or in a window, with its behaviour and depth format.
struct UsableFormat {
  D3DFORMAT format = D3DFMT_UNKNOWN;
  uint32_t behaviour = 0;
  D3DFORMAT depthFormat = D3DFMT_UNKNOWN;
};

// A format fails as a whole if the application refuses every behaviour, or if a depth buffer is
// wanted and no depth format fits. With depth off, depthFormat stays unknown and cannot cause a
// refusal.
std::optional<UsableFormat> CheckUsable(const DeviceContext& context, uint32_t adapter, const DeviceCaps& caps,
                                        D3DFORMAT format) {
  auto behaviour = ChooseBehaviour(context, caps, format);
  if (!behaviour) return std::nullopt;
  UsableFormat usable{format, *behaviour, D3DFMT_UNKNOWN};
  if (context.options.useDepthBuffer) {
    auto depth = ChooseDepthFormat(context.system, adapter, caps.deviceType, format, context.options.minDepthBits,
                                   context.options.minStencilBits);
    if (!depth) return std::nullopt;
    usable.depthFormat = *depth;
  }
  return usable;
}

struct SizeFormat {
  uint32_t width = 0;
  uint32_t height = 0;
  D3DFORMAT format = D3DFMT_UNKNOWN;
  bool operator==(const SizeFormat&) const = default;
};

// Widens to 64 bits before multiplying, so large sizes cannot overflow the 32-bit fields.
uint64_t Area(const ModeRecord& m) { return uint64_t{m.width} * m.height; }
// Any format that is not 32-bit counts as 16, which is enough for ranking modes of equal size.
int Bits(D3DFORMAT format) { return IsThirtyTwoBit(format) ? 32 : 16; }

ScreenRect Union(const ScreenRect& a, const ScreenRect& b) {
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

}  // namespace

bool AcceptDeviceWithBumpMapping(const DisplaySystem& system, const DeviceCaps& caps, D3DFORMAT backBufferFormat) {
  // The capability bit costs nothing to read, so it is tested before the system is asked about the
  // texture format.
  if (!caps.bumpEnvMap) return false;
  return system.CheckDeviceFormat(caps.adapterOrdinal, caps.deviceType, backBufferFormat, 0, ResourceKind::Texture,
                                  D3DFMT_V8U8);
}

// For example, with 32-bit 640 x 480 at index 1 and 16-bit at index 2 the result is 2; with two
// 32-bit entries at 1 and 2 it is also 2, the last. An empty list gives 0 as well, so the caller
// must check for modes before indexing.
int InitialModeIndex(const std::vector<ModeRecord>& modes) {
  int last640 = -1;
  for (size_t i = 0; i < modes.size(); ++i) {
    if (modes[i].width != 640 || modes[i].height != 480) continue;
    if (IsSixteenBit(modes[i].format)) return static_cast<int>(i);
    last640 = static_cast<int>(i);
  }
  return std::max(last640, 0);
}

DeviceContext SaverDeviceContext(DisplaySystem& system) {
  SaverOptions options;
  options.useDepthBuffer = true;
  DeviceContext context{system, options, {}, {}};
  // The lambda keeps a reference to the display system, as the context itself does, so the system
  // must outlive the context and its copies. It ignores the behaviour, so a format's first
  // behaviour is taken or all are refused.
  context.acceptDevice = [&system](const DeviceCaps& caps, uint32_t, D3DFORMAT format) {
    return AcceptDeviceWithBumpMapping(system, caps, format);
  };
  return context;
}

std::vector<MonitorRecord> ScanMonitors(const DisplaySystem& system) {
  std::vector<MonitorRecord> monitors;
  for (const DisplayDeviceInfo& device : system.DisplayDevices()) {
    // Skipped before anything is stored, so mirroring drivers do not use up places in the limited
    // table.
    if (device.mirroringDriver) continue;
    MonitorRecord record;
    record.adapterDescription = device.adapterDescription;
    record.monitorDescription = device.monitorDescription;
    // A detached device still gets an entry, but with handle 0 and an empty rectangle, so no
    // adapter is ever linked to it.
    if (device.attachedToDesktop) {
      // The primary monitor is placed at the desktop origin; the others use their reported
      // position. The rectangle must be set first because the handle is looked up from it.
      record.rect = device.primary ? ScreenRect{0, 0, device.width, device.height}
                                   : ScreenRect{device.x, device.y, device.x + device.width, device.y + device.height};
      record.handle = system.MonitorFromRect(record.rect);
    }
    monitors.push_back(std::move(record));
    if (monitors.size() == kMaxMonitors) break;
  }
  return monitors;
}

uint32_t EnumerateDevices(const DeviceContext& context, DisplayTables& tables) {
  const DisplaySystem& system = context.system;
  tables.adapters.clear();
  // Old links would point into the adapter list just cleared, so they are reset before matching
  // again.
  for (MonitorRecord& m : tables.monitors) m.adapterIndex = -1;

  uint32_t adapterCount = std::min<uint32_t>(system.AdapterCount(), kMaxAdapters);
  for (uint32_t a = 0; a < adapterCount; ++a) {
    AdapterRecord record;
    record.identifier = system.Identifier(a);
    record.desktopMode = system.DesktopMode(a);
    MonitorHandle handle = system.AdapterMonitor(a);
    for (size_t m = 0; m < tables.monitors.size(); ++m) {
      // Handle 0 marks a detached monitor and must not count as a match. The loop stops at the
      // first match, so an adapter is linked to at most one monitor.
      if (handle != 0 && tables.monitors[m].handle == handle) {
        record.monitorIndex = static_cast<int>(m);
        tables.monitors[m].adapterIndex = static_cast<int>(a);
        break;
      }
    }

    // Display modes: one entry per size and format, refresh rates ignored.
    std::vector<SizeFormat> modes;
    // Starts with the desktop format so that it is tested even when no listed mode uses it; the
    // windowed check further down depends on that.
    std::vector<D3DFORMAT> formats = {record.desktopMode.format};
    for (const DisplayMode& mode : system.Modes(a, D3DFMT_X8R8G8B8)) {
      // Both limits apply: 640 x 400 is kept, while 512 x 384 is dropped.
      if (mode.width < 640 || mode.height < 400) continue;
      SizeFormat entry{mode.width, mode.height, mode.format};
      if (std::find(modes.begin(), modes.end(), entry) != modes.end()) continue;
      modes.push_back(entry);
      if (std::find(formats.begin(), formats.end(), mode.format) == formats.end()) formats.push_back(mode.format);
    }
    // Ascending size, then descending format value. Later choices take the first match or compare
    // in list order, so changing this order can change which mode they pick.
    std::stable_sort(modes.begin(), modes.end(), [](const SizeFormat& x, const SizeFormat& y) {
      if (x.width != y.width) return x.width < y.width;
      if (x.height != y.height) return x.height < y.height;
      return x.format > y.format;
    });

    std::vector<DeviceType> types = {DeviceType::Hardware, DeviceType::Software};
    if (context.options.allowReference) types.push_back(DeviceType::Reference);
    for (DeviceType type : types) {
      // An adapter without this device type reports no capabilities, and the type is passed over.
      auto caps = system.Caps(a, type);
      if (!caps) continue;
      DeviceRecord device;
      device.type = type;
      device.caps = *caps;

      std::vector<UsableFormat> usable;
      for (D3DFORMAT format : formats) {
        if (!system.CheckDeviceType(a, type, format, format, /*windowed=*/false)) continue;
        // Set before CheckUsable, so hasHardware can be true while hardwareUsable stays false, for
        // instance when the application refuses every format.
        if (type == DeviceType::Hardware) record.hasHardware = true;
        if (type == DeviceType::Software) record.hasSoftware = true;
        if (auto u = CheckUsable(context, a, *caps, format)) usable.push_back(*u);
      }

      // Keeps the modes whose format passed, each with that format's behaviour and depth format.
      // Since the list ascends by width, reaching the limit of 150 drops the widest modes.
      for (const SizeFormat& mode : modes) {
        for (const UsableFormat& u : usable) {
          if (u.format != mode.format || device.modes.size() >= kMaxModesPerDevice) continue;
          device.modes.push_back({mode.width, mode.height, mode.format, u.behaviour, u.depthFormat});
        }
      }
      device.currentMode = InitialModeIndex(device.modes);
      for (const UsableFormat& u : usable) {
        if (u.format == record.desktopMode.format) device.canRenderWindowed = device.desktopFormatUsable = true;
      }

      // Keeps the rule that a listed device has at least one mode, which makes the starting index
      // of 0 valid. A device that passed only the windowed test is dropped too.
      if (device.modes.empty()) continue;
      if (type == DeviceType::Hardware) record.hardwareUsable = true;
      if (type == DeviceType::Software) record.softwareUsable = true;
      record.devices.push_back(std::move(device));
    }
    // Added even when it has no devices; skipping one would shift later entries away from their
    // adapter ordinals.
    tables.adapters.push_back(std::move(record));
  }
  return kOk;
}

std::optional<D3DFORMAT> ChooseDepthFormat(const DisplaySystem& system, uint32_t adapter, DeviceType type,
                                           D3DFORMAT format, uint32_t minDepthBits, uint32_t minStencilBits) {
  struct Candidate {
    D3DFORMAT format;
    uint32_t maxDepth;    // the candidate serves minimums up to these
    uint32_t maxStencil;
  };
  // Order is preference. The default minimum of 16 depth and 0 stencil bits tries D16 first and
  // skips D15S1, since 16 exceeds 15; a minimum of 24 and 8 leaves only D24S8.
  static constexpr std::array<Candidate, 6> kCandidates = {{
      {D3DFMT_D16, 16, 0},
      {kFmtD15S1, 15, 1},
      {D3DFMT_D24X8, 24, 0},
      {D3DFMT_D24S8, 24, 8},
      {kFmtD24X4S4, 24, 4},
      {kFmtD32, 32, 0},
  }};
  for (const Candidate& c : kCandidates) {
    if (minDepthBits > c.maxDepth || minStencilBits > c.maxStencil) continue;
    // Both checks are needed: the format must exist as a depth surface, and it must also work
    // together with this back-buffer format.
    if (system.CheckDeviceFormat(adapter, type, format, kUsageDepthStencil, ResourceKind::Surface, c.format) &&
        system.CheckDepthStencilMatch(adapter, type, format, format, c.format)) {
      return c.format;
    }
  }
  return std::nullopt;
}

int PickBestAdapter(const DisplayTables& tables) {
  int software = -1;
  // Walks monitors, not adapters, so an adapter linked to no monitor is not picked. Hardware
  // returns at once, while each later software match replaces the one before.
  for (const MonitorRecord& monitor : tables.monitors) {
    if (monitor.adapterIndex < 0 || static_cast<size_t>(monitor.adapterIndex) >= tables.adapters.size()) continue;
    const AdapterRecord& adapter = tables.adapters[static_cast<size_t>(monitor.adapterIndex)];
    if (adapter.hardwareUsable) return monitor.adapterIndex;
    if (adapter.softwareUsable) software = monitor.adapterIndex;
  }
  return software;
}

// Each step goes to a smaller area, or from 32 to 16 bits at the same size, so repeated calls must
// end. From 1024 x 768 in 32 bits the next mode is 1024 x 768 in 16 bits if listed. On false,
// currentMode is unchanged.
bool StepDownMode(DeviceRecord& device) {
  if (device.currentMode < 0 || static_cast<size_t>(device.currentMode) >= device.modes.size()) return false;
  const ModeRecord current = device.modes[static_cast<size_t>(device.currentMode)];
  const bool current32 = IsThirtyTwoBit(current.format);
  int best = -1;
  for (size_t i = 0; i < device.modes.size(); ++i) {
    if (static_cast<int>(i) == device.currentMode) continue;
    const ModeRecord& m = device.modes[i];
    // Losing colour depth at the same size comes before losing resolution, so this match overrides
    // any smaller mode already found and ends the search.
    if (current32 && !IsThirtyTwoBit(m.format) && m.width == current.width && m.height == current.height) {
      best = static_cast<int>(i);
      break;
    }
    if (Area(m) >= Area(current)) continue;
    if (best < 0) {
      best = static_cast<int>(i);
      continue;
    }
    const ModeRecord& b = device.modes[static_cast<size_t>(best)];
    // Suppose the current mode is 1024 x 768 in 16 bits and the list holds 640 x 480 and then 800
    // x 600, each in 16 and then 32 bits. The best moves through all four and ends at 800 x 600 in
    // 32 bits.
    if (Area(m) > Area(b) || (!IsThirtyTwoBit(b.format) && IsThirtyTwoBit(m.format))) best = static_cast<int>(i);
  }
  if (best < 0) return false;
  device.currentMode = best;
  return true;
}

// A disabled or missing hardware device falls through to software, then to the reference device if
// the options allow it. The devices searched here all have modes.
int ChooseFullScreenDevice(const AdapterRecord& adapter, const SaverOptions& options) {
  if (!adapter.disableHardware) {
    if (int i = FindDeviceIndex(adapter, DeviceType::Hardware); i >= 0) return i;
  }
  if (int i = FindDeviceIndex(adapter, DeviceType::Software); i >= 0) return i;
  if (options.allowReference) return FindDeviceIndex(adapter, DeviceType::Reference);
  return -1;
}

int ChooseFullScreenMode(const AdapterRecord& adapter, const DeviceRecord& device) {
  const auto& modes = device.modes;
  int best = -1;
  // Width 0 means automatic. Size and format must all match, so a stored mode that the device no
  // longer offers falls through to the automatic choice.
  if (adapter.userWidth != 0) {
    for (size_t i = 0; i < modes.size(); ++i) {
      if (modes[i].width == adapter.userWidth && modes[i].height == adapter.userHeight &&
          modes[i].format == adapter.userFormat) {
        return static_cast<int>(i);
      }
    }
  }
  // With 640 x 400, 640 x 480 and 800 x 600 listed, software gets 640 x 480. If all modes have 400
  // lines, best stays -1 and the last loop decides.
  if (device.type == DeviceType::Software) {
    // The lowest height except 400 lines; among equal heights a 16-bit mode wins.
    for (size_t i = 0; i < modes.size(); ++i) {
      if (modes[i].height == 400) continue;
      if (best < 0) {
        best = static_cast<int>(i);
        continue;
      }
      const ModeRecord& b = modes[static_cast<size_t>(best)];
      if (modes[i].height < b.height ||
          (modes[i].height == b.height && IsThirtyTwoBit(b.format) && !IsThirtyTwoBit(modes[i].format))) {
        best = static_cast<int>(i);
      }
    }
  } else {
    // The desktop's size, preferring a 32-bit mode.
    for (size_t i = 0; i < modes.size(); ++i) {
      // Hardware and reference devices come here. When no mode has the desktop's size, best stays
      // -1 and the last loop decides.
      if (modes[i].width != adapter.desktopMode.width || modes[i].height != adapter.desktopMode.height) continue;
      if (best < 0) {
        best = static_cast<int>(i);
        if (IsThirtyTwoBit(modes[i].format)) break;
      } else if (!IsThirtyTwoBit(modes[static_cast<size_t>(best)].format) && IsThirtyTwoBit(modes[i].format)) {
        best = static_cast<int>(i);
        break;
      }
    }
  }
  if (best >= 0) return best;
  // Nothing fits: the largest mode, with more bits among equal sizes.
  for (size_t i = 0; i < modes.size(); ++i) {
    if (best < 0) {
      best = static_cast<int>(i);
      continue;
    }
    const ModeRecord& b = modes[static_cast<size_t>(best)];
    const ModeRecord& m = modes[i];
    if (m.width > b.width || m.height > b.height ||
        (m.width == b.width && m.height == b.height && Bits(m.format) > Bits(b.format))) {
      best = static_cast<int>(i);
    }
  }
  return best;
}

// unit.adapterIndex must be set by the caller; an index outside the table makes at() throw. The
// unit's other fields are filled in only on success.
uint32_t OpenFullScreenUnit(const DeviceContext& context, DisplayTables& tables, WindowId mainWindow,
                            SettingsStore* store, std::string_view keyPath, RenderUnit& unit) {
  AdapterRecord& adapter = tables.adapters.at(static_cast<size_t>(unit.adapterIndex));
  int deviceIndex = ChooseFullScreenDevice(adapter, context.options);
  if (deviceIndex < 0) return kErrNoHardwareDevice;
  adapter.currentDevice = deviceIndex;
  DeviceRecord& device = adapter.devices[static_cast<size_t>(deviceIndex)];
  device.currentMode = ChooseFullScreenMode(adapter, device);
  if (device.currentMode < 0) return kErrNoHardwareDevice;

  bool steppedDown = false;
  for (;;) {
    // Fetched again on each pass because StepDownMode changes currentMode. It does not touch the
    // mode list, so the reference holds for the whole pass.
    const ModeRecord& mode = device.modes[static_cast<size_t>(device.currentMode)];
    PresentParameters parameters;
    parameters.backBufferWidth = mode.width;
    parameters.backBufferHeight = mode.height;
    parameters.backBufferFormat = mode.format;
    parameters.backBufferCount = 1;
    parameters.swapEffect = SwapEffect::Discard;
    parameters.deviceWindow = adapter.window;
    parameters.windowed = false;
    parameters.autoDepthStencil = context.options.useDepthBuffer;
    parameters.depthStencilFormat = context.options.useDepthBuffer ? mode.depthFormat : D3DFMT_UNKNOWN;
    // Zero leaves the rate to the system, in keeping with the enumeration, which does not record
    // refresh rates.
    parameters.refreshRate = 0;
    parameters.presentInterval = PresentInterval::One;

    DeviceCreation creation = context.system.CreateDevice(static_cast<uint32_t>(unit.adapterIndex), device.type,
                                                          mainWindow, mode.behaviour, parameters);
    uint32_t code = creation.code;
    // A success code without a device, or a device that acceptMode turns down, becomes a failure
    // so that the next lower mode is tried.
    if (!IsFailure(code) && (!creation.device || (context.acceptMode && !context.acceptMode(*creation.device)))) {
      code = kErrFail;
    }
    if (!IsFailure(code)) {
      unit.monitorIndex = adapter.monitorIndex;
      unit.type = device.type;
      unit.behaviour = mode.behaviour;
      unit.device = std::move(creation.device);
      unit.parameters = parameters;
      // Only a mode reached by stepping down is stored, so a first choice that works leaves the
      // user's setting alone. Next time ChooseFullScreenMode finds the stored mode first and the
      // failed attempts are not repeated.
      if (steppedDown && store && !keyPath.empty()) {
        adapter.userWidth = mode.width;
        adapter.userHeight = mode.height;
        adapter.userFormat = mode.format;
        SaveAdapterMode(*store, keyPath, adapter);
      }
      return kOk;
    }
    // Releases a device that was created but turned down before the next attempt on the same
    // adapter.
    creation.device.reset();
    // When no lower mode is left, the caller gets the code of the last attempt, not the first.
    if (!StepDownMode(device)) return code;
    steppedDown = true;
  }
}

uint32_t OpenWindowedUnit(const DeviceContext& context, DisplayTables& tables, WindowId mainWindow,
                          RenderUnit& unit) {
  AdapterRecord& adapter = tables.adapters.at(static_cast<size_t>(unit.adapterIndex));
  int deviceIndex = -1;
  int hardware = FindDeviceIndex(adapter, DeviceType::Hardware);
  int software = FindDeviceIndex(adapter, DeviceType::Software);
  // Having the device is not enough, as it must also render in the desktop format. Hardware that
  // cannot gives way to software.
  if (!adapter.disableHardware && hardware >= 0 && adapter.devices[static_cast<size_t>(hardware)].canRenderWindowed) {
    deviceIndex = hardware;
  } else if (software >= 0 && adapter.devices[static_cast<size_t>(software)].canRenderWindowed) {
    deviceIndex = software;
  } else if (context.options.allowReference) {
    deviceIndex = FindDeviceIndex(adapter, DeviceType::Reference);
  }
  if (deviceIndex < 0) return kErrNoHardwareDevice;
  adapter.currentDevice = deviceIndex;
  const DeviceRecord& device = adapter.devices[static_cast<size_t>(deviceIndex)];
  const uint32_t adapterOrdinal = static_cast<uint32_t>(unit.adapterIndex);

  const D3DFORMAT desktop = adapter.desktopMode.format;
  // The desktop's own format comes first, then the fixed alternatives. It may appear twice, which
  // only repeats a failed test.
  const D3DFORMAT candidates[] = {desktop, D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_A1R5G5B5, D3DFMT_R5G6B5};
  std::optional<UsableFormat> chosen;
  for (D3DFORMAT format : candidates) {
    // Asks whether this back-buffer format can be shown on a desktop in its current format, which
    // a window cannot change.
    if (!context.system.CheckDeviceType(adapterOrdinal, device.type, desktop, format, /*windowed=*/true)) continue;
    chosen = CheckUsable(context, adapterOrdinal, device.caps, format);
    if (chosen) break;
  }
  if (!chosen) return kErrFail;

  PresentParameters parameters;
  // With zero sizes a windowed Direct3D device takes the back-buffer size from the client area of
  // the device window.
  parameters.backBufferWidth = 0;
  parameters.backBufferHeight = 0;
  parameters.backBufferFormat = chosen->format;
  parameters.backBufferCount = 1;
  // The copy swap effect works with exactly one back buffer, so the count above has to stay at 1.
  parameters.swapEffect = SwapEffect::Copy;
  parameters.deviceWindow = adapter.window;
  parameters.windowed = true;
  parameters.autoDepthStencil = context.options.useDepthBuffer;
  parameters.depthStencilFormat = chosen->depthFormat;
  parameters.refreshRate = 0;
  parameters.presentInterval = PresentInterval::Default;

  DeviceCreation creation =
      context.system.CreateDevice(adapterOrdinal, device.type, mainWindow, chosen->behaviour, parameters);
  if (IsFailure(creation.code)) return creation.code;
  if (!creation.device) return kErrFail;
  unit.monitorIndex = adapter.monitorIndex;
  unit.type = device.type;
  unit.behaviour = chosen->behaviour;
  unit.device = std::move(creation.device);
  unit.parameters = parameters;
  return creation.code;
}

UnitCreation CreateRenderUnits(const DeviceContext& context, DisplayTables& tables, SaverMode mode,
                               WindowId mainWindow, const ScreenRect& mainClientRect, SettingsStore* store,
                               std::string_view keyPath) {
  UnitCreation result;
  const bool windowed = mode == SaverMode::Preview || mode == SaverMode::Test;
  if (windowed) {
    int best = PickBestAdapter(tables);
    if (best < 0) {
      result.error = kErrCreateDeviceFailed;
    } else {
      // Must be set before OpenWindowedUnit, which reads adapter.window as the window to draw
      // into.
      tables.adapters[static_cast<size_t>(best)].window = mainWindow;
      RenderUnit unit;
      unit.adapterIndex = best;
      if (IsFailure(OpenWindowedUnit(context, tables, mainWindow, unit))) {
        // Preview has its own code for a failed open, but having no adapter at all gives the
        // general code in both modes.
        result.error = mode == SaverMode::Preview ? kErrNoPreview : kErrCreateDeviceFailed;
      } else {
        result.units.push_back(std::move(unit));
      }
    }
  } else {
    if (context.options.oneScreenOnly) {
      // Blacks out all adapters and then clears the best one, so the monitor loop opens at most
      // one unit. With no usable adapter all stay black and the loop opens nothing.
      for (AdapterRecord& a : tables.adapters) a.leaveBlack = true;
      int best = PickBestAdapter(tables);
      if (best < 0) {
        result.error = kErrNoCompatibleDevices;
      } else {
        tables.adapters[static_cast<size_t>(best)].leaveBlack = false;
      }
    }
    for (size_t m = 0; m < tables.monitors.size(); ++m) {
      const MonitorRecord& monitor = tables.monitors[m];
      if (monitor.adapterIndex < 0 || static_cast<size_t>(monitor.adapterIndex) >= tables.adapters.size()) continue;
      AdapterRecord& adapter = tables.adapters[static_cast<size_t>(monitor.adapterIndex)];
      // With hardware disabled and neither software nor reference to fall back on, the monitor is
      // left black instead of being reported as a failed creation.
      if (adapter.disableHardware && !adapter.softwareUsable && !context.options.allowReference) {
        adapter.leaveBlack = true;
      }
      if (adapter.leaveBlack || adapter.devices.empty()) continue;
      adapter.window = monitor.window;
      RenderUnit unit;
      unit.adapterIndex = monitor.adapterIndex;
      // A failure on one monitor does not stop the others, so the result can hold both units and
      // an error code.
      if (IsFailure(OpenFullScreenUnit(context, tables, mainWindow, store, keyPath, unit))) {
        result.error = kErrCreateDeviceFailed;
      } else {
        result.units.push_back(std::move(unit));
      }
    }
  }

  // Runs after the devices are opened because a full-screen device can change the resolution and
  // so the monitor's rectangle. If the system gives no rectangle, the old one stays.
  for (MonitorRecord& monitor : tables.monitors) {
    if (monitor.handle == 0) continue;
    if (auto rect = context.system.MonitorRect(monitor.handle)) monitor.rect = *rect;
  }
  if (windowed) {
    result.renderTotal = mainClientRect;
  } else {
    // The first rectangle is taken as it is; joining it with the empty default would stretch the
    // total to include the origin. Rectangles from 1024 to 2048 and from 2048 to 3072 across give
    // 1024 to 3072, not 0 to 3072.
    bool first = true;
    for (const RenderUnit& unit : result.units) {
      const ScreenRect& rect = tables.monitors[static_cast<size_t>(unit.monitorIndex)].rect;
      result.renderTotal = first ? rect : Union(result.renderTotal, rect);
      first = false;
    }
  }
  return result;
}

}  // namespace lumen
