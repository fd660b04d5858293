/*
 * Tests the whole way from the display system to open render devices against a fake that is
 * described by tables. A test fills the fake, Enumerate turns it into DisplayTables, and the test
 * may then edit those tables as user settings would before it opens units. Changes to monitors,
 * devices or options meant for the enumeration must therefore come before it, and edits to the
 * tables after it. The fake records each CreateDevice call, so tests can check the attempts as
 * well as the result. The selection functions in between are tested alone with hand-made records.
 */
#include "shell/display/device_choice.h"

#include <gtest/gtest.h>

#include <set>

#include "device_test_support.h"
#include "shell/saver/saver_mode_errors.h"
#include "shell/display/screen_choices.h"
#include "shell/shell_test_support.h"

namespace lumen {
namespace {

using testing_support::AddOneMonitor;
using testing_support::AddTwoMonitors;
using testing_support::Enumerate;
using testing_support::HardwareDevice;
using testing_support::SoftwareDevice;
using testing_support::StandardAdapter;
using testing_support::TempDir;

// Short names for the 32-bit and the 16-bit format that the tables below use most.
constexpr D3DFORMAT X8 = D3DFMT_X8R8G8B8;
constexpr D3DFORMAT R565 = D3DFMT_R5G6B5;

// A mode with no behaviour flags and no depth format, for the selection tests, which look at size
// and format.
ModeRecord Mode(uint32_t w, uint32_t h, D3DFORMAT f = X8) { return ModeRecord{w, h, f, 0, D3DFMT_UNKNOWN}; }

// Keeps the order of the device's modes, so a comparison with an expected list checks the sorting
// too.
std::vector<std::pair<uint32_t, uint32_t>> Sizes(const DeviceRecord& device) {
  std::vector<std::pair<uint32_t, uint32_t>> sizes;
  for (const ModeRecord& m : device.modes) sizes.emplace_back(m.width, m.height);
  return sizes;
}

// The types of the devices that were kept, in enumeration order. A type that is present but was
// refused does not appear here.
std::vector<DeviceType> Types(const AdapterRecord& adapter) {
  std::vector<DeviceType> types;
  for (const DeviceRecord& d : adapter.devices) types.push_back(d.type);
  return types;
}

// ---------------------------------------------------------------------------
// Monitors.

TEST(ScanMonitors, SkipsMirrorsAndPlacesThePrimaryAtTheOrigin) {
  FakeDisplaySystem system;
  // The mirror covers the same origin as the primary and comes first in the list, so a scan that
  // failed to skip it would take it for monitor 0.
  FakeMonitorRow mirror = FakeMonitor(999, 0, 0, 1024, 768, "Mirror");
  mirror.device.mirroringDriver = true;
  FakeMonitorRow primary = FakeMonitor(101, 0, 0, 1280, 1024, "Primary");
  primary.device.x = 7;  // the primary's rectangle starts at (0, 0) whatever its settings say
  FakeMonitorRow second = FakeMonitor(102, 1280, 0, 1024, 768, "Second");
  FakeMonitorRow detached = FakeMonitor(103, 3000, 0, 800, 600, "Detached");
  detached.device.attachedToDesktop = false;
  system.monitors = {mirror, primary, second, detached};

  std::vector<MonitorRecord> monitors = ScanMonitors(system);
  // Three of the four remain. The detached monitor keeps its place in the table, but with no
  // handle and an empty rectangle.
  ASSERT_EQ(monitors.size(), 3u);
  EXPECT_EQ(monitors[0].adapterDescription, "Primary");
  EXPECT_EQ(monitors[0].monitorDescription, "Fake Monitor");
  EXPECT_EQ(monitors[0].rect, (ScreenRect{0, 0, 1280, 1024}));
  EXPECT_EQ(monitors[0].handle, 101u);
  // Right edge 1280 + 1024 = 2304: rectangles hold edges, not sizes.
  EXPECT_EQ(monitors[1].rect, (ScreenRect{1280, 0, 2304, 768}));
  EXPECT_EQ(monitors[1].handle, 102u);
  EXPECT_EQ(monitors[2].adapterDescription, "Detached");
  EXPECT_EQ(monitors[2].handle, 0u);
  EXPECT_EQ(monitors[2].rect, ScreenRect{});
  // A scan alone knows nothing of adapters. The link is -1 until the enumeration fills it in.
  for (const MonitorRecord& m : monitors) EXPECT_EQ(m.adapterIndex, -1);
}

TEST(ScanMonitors, KeepsAtMostNine) {
  FakeDisplaySystem system;
  // Eleven monitors of 800 pixels side by side, two more than the limit; the surplus is dropped
  // without an error.
  for (int i = 0; i < 11; ++i) system.monitors.push_back(FakeMonitor(100 + i, i * 800, 0, 800, 600));
  EXPECT_EQ(ScanMonitors(system).size(), kMaxMonitors);
}

// ---------------------------------------------------------------------------
// Enumeration.

TEST(EnumerateDevices, ModesAreFilteredDeduplicatedAndSorted) {
  FakeDisplaySystem system;
  AddOneMonitor(system);
  // 320 x 240, 639 x 480 and 800 x 399 fall below the minimum of 640 by 400, which 640 x 400 just
  // meets. 800 x 600 is listed twice, and each size comes at 60 and 75 Hz; all of these collapse
  // into one mode per size.
  system.adapters[0].modes = FakeModes({{1024, 768}, {320, 240}, {640, 480}, {800, 600}, {639, 480}, {800, 399},
                                        {640, 400}, {800, 600}});
  // Only X8R8G8B8 modes are enumerated.
  for (const DisplayMode& m : FakeModes({{1152, 864}}, R565)) system.adapters[0].modes.push_back(m);
  // The members after the system are the options and the two callbacks, here left empty. With no
  // acceptDevice callback no device is refused on its account.
  DeviceContext context{system, {}, {}, {}};
  DisplayTables tables = Enumerate(context);

  ASSERT_EQ(tables.adapters.size(), 1u);
  const AdapterRecord& adapter = tables.adapters[0];
  ASSERT_EQ(Types(adapter), (std::vector<DeviceType>{DeviceType::Hardware, DeviceType::Software}));
  using Size = std::pair<uint32_t, uint32_t>;
  const std::vector<Size> expected = {{640, 400}, {640, 480}, {800, 600}, {1024, 768}};
  // Both device types get the same mode list and the same starting mode.
  for (const DeviceRecord& device : adapter.devices) {
    EXPECT_EQ(Sizes(device), expected);
    EXPECT_EQ(device.currentMode, 1);  // 640 x 480, not the 640 x 400 before it
    for (const ModeRecord& m : device.modes) EXPECT_EQ(m.format, X8);
  }
  EXPECT_TRUE(adapter.hasHardware);
  EXPECT_TRUE(adapter.hardwareUsable);
  EXPECT_TRUE(adapter.hasSoftware);
  EXPECT_TRUE(adapter.softwareUsable);
  EXPECT_EQ(adapter.identifier.description, "Adapter 16");
  EXPECT_EQ(adapter.desktopMode, (DisplayMode{1024, 768, 60, X8}));
}

TEST(EnumerateDevices, LinksAdaptersAndMonitorsBothWays) {
  FakeDisplaySystem system;
  AddTwoMonitors(system);
  // The swap makes the adapter order differ from the monitor order, so linking them by position
  // would fail. The link goes by monitor handle.
  std::swap(system.adapters[0].monitor, system.adapters[1].monitor);  // adapter 0 drives the second monitor
  // No monitor has the handle 555, so this adapter is enumerated but stays without a monitor,
  // index -1.
  FakeAdapterRow unattached = StandardAdapter(555, 0x30);
  system.adapters.push_back(unattached);
  DeviceContext context{system, {}, {}, {}};
  DisplayTables tables = Enumerate(context);
  ASSERT_EQ(tables.adapters.size(), 3u);
  EXPECT_EQ(tables.adapters[0].monitorIndex, 1);
  EXPECT_EQ(tables.adapters[1].monitorIndex, 0);
  EXPECT_EQ(tables.adapters[2].monitorIndex, -1);
  // The reverse links must agree: adapter 0 points to monitor 1, and monitor 1 points back to
  // adapter 0.
  EXPECT_EQ(tables.monitors[0].adapterIndex, 1);
  EXPECT_EQ(tables.monitors[1].adapterIndex, 0);
}

TEST(EnumerateDevices, KeepsAtMostNineAdaptersAndOneHundredFiftyModes) {
  FakeDisplaySystem system;
  AddOneMonitor(system);
  system.adapters[0].modes.clear();
  // Widths run from 640 to 839. Of these 200 modes 150 are kept, so the last one left is 640 + 149
  // = 789 wide.
  for (uint32_t i = 0; i < 200; ++i) system.adapters[0].modes.push_back({640 + i, 480, 60, X8});
  // Ten more make eleven adapters; nine are kept. They have no monitor, which does not stop them
  // from being counted.
  for (int i = 0; i < 10; ++i) system.adapters.push_back(StandardAdapter(0, static_cast<uint8_t>(i)));
  DeviceContext context{system, {}, {}, {}};
  DisplayTables tables = Enumerate(context);
  EXPECT_EQ(tables.adapters.size(), kMaxAdapters);
  EXPECT_EQ(tables.adapters[0].devices[0].modes.size(), kMaxModesPerDevice);
  EXPECT_EQ(tables.adapters[0].devices[0].modes.back().width, 640u + 149u);
}

TEST(EnumerateDevices, ReferenceDeviceOnlyWhenAllowed) {
  FakeDisplaySystem system;
  AddOneMonitor(system);
  // A copy of the hardware row with nothing but its type changed, so the type and the option alone
  // decide whether it is listed.
  FakeDeviceRow reference = HardwareDevice();
  reference.type = DeviceType::Reference;
  system.adapters[0].devices = {HardwareDevice(), reference};
  for (bool allow : {false, true}) {
    SCOPED_TRACE(allow);
    DeviceContext context{system, {}, {}, {}};
    context.options.allowReference = allow;
    DisplayTables tables = Enumerate(context);
    std::vector<DeviceType> expected = {DeviceType::Hardware};
    if (allow) expected.push_back(DeviceType::Reference);
    EXPECT_EQ(Types(tables.adapters[0]), expected);
    // A reference device is not counted as software, even when it is allowed.
    EXPECT_FALSE(tables.adapters[0].hasSoftware);
    EXPECT_FALSE(tables.adapters[0].softwareUsable);
  }
}

TEST(EnumerateDevices, TheSaversRequirementDecidesWhichDevicesAreUsable) {
  struct RequirementCase {
    const char* name;
    bool bumpEnvMap;
    bool v8u8;
    bool hardwareUsable;
  };
  const RequirementCase cases[] = {
      {"bump mapping and V8U8", true, true, true},
      {"no bump mapping", false, true, false},
      {"no V8U8 textures", true, false, false},
  };
  for (const RequirementCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDisplaySystem system;
    AddOneMonitor(system);
    FakeDeviceRow& hardware = system.adapters[0].devices[0];
    hardware.bumpEnvMap = c.bumpEnvMap;
    if (!c.v8u8) hardware.textureFormats.clear();
    DeviceContext context{system, {}, {}, {}};
    // Connects the saver's own requirement to the enumeration as the program's callback. The
    // vertex processing flags are ignored, since the requirement concerns capabilities and texture
    // formats. The fake is captured by reference and must outlive the context.
    context.acceptDevice = [&system](const DeviceCaps& caps, uint32_t, D3DFORMAT format) {
      return AcceptDeviceWithBumpMapping(system, caps, format);
    };
    DisplayTables tables = Enumerate(context);
    const AdapterRecord& adapter = tables.adapters[0];
    EXPECT_TRUE(adapter.hasHardware);  // present whether usable or not
    EXPECT_EQ(adapter.hardwareUsable, c.hardwareUsable);
    // A refused device gets no record, so FindDevice returns null for it although hasHardware
    // stays true. Code that wants to use a device has to look at hardwareUsable or at the list.
    EXPECT_EQ(adapter.FindDevice(DeviceType::Hardware) != nullptr, c.hardwareUsable);
    // The cases alter just the hardware row; the software device must not be dragged down with it.
    EXPECT_TRUE(adapter.softwareUsable);
  }
}

TEST(EnumerateDevices, BehaviourIsTheBestAcceptedVertexProcessing) {
  // The pure flag comes on top of hardware vertex processing, so a pure device is asked about with
  // both bits set.
  constexpr uint32_t kPure = kCreateHardwareVertexProcessing | kCreatePureDevice;
  struct BehaviourCase {
    const char* name;
    bool hardwareTnL;
    bool pure;
    std::set<uint32_t> accepted;
    bool multithreaded;
    std::optional<uint32_t> behaviour;  // nothing: the device is unusable
  };
  const std::set<uint32_t> all = {kPure, kCreateHardwareVertexProcessing, kCreateMixedVertexProcessing,
                                  kCreateSoftwareVertexProcessing};
  // The candidates are tried from best to worst: pure, hardware, mixed, software. "pure refused"
  // moves on to plain hardware, "mixed" skips two refusals. Without hardware transform the result
  // is software even though the row claims a pure device and the callback would accept all four.
  const BehaviourCase cases[] = {
      {"pure device", true, true, all, false, kPure},
      {"no pure device", true, false, all, false, kCreateHardwareVertexProcessing},
      {"pure refused", true, true, {kCreateHardwareVertexProcessing, kCreateSoftwareVertexProcessing}, false,
       kCreateHardwareVertexProcessing},
      {"mixed", true, true, {kCreateMixedVertexProcessing, kCreateSoftwareVertexProcessing}, false,
       kCreateMixedVertexProcessing},
      {"software only accepted", true, true, {kCreateSoftwareVertexProcessing}, false,
       kCreateSoftwareVertexProcessing},
      {"no hardware transform", false, true, all, false, kCreateSoftwareVertexProcessing},
      {"nothing accepted", true, true, {}, false, std::nullopt},
      {"multithreaded", true, false, all, true, kCreateHardwareVertexProcessing | kCreateMultithreaded},
  };
  for (const BehaviourCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDisplaySystem system;
    AddOneMonitor(system);
    system.adapters[0].devices = {HardwareDevice()};
    system.adapters[0].devices[0].hardwareTransformAndLighting = c.hardwareTnL;
    system.adapters[0].devices[0].pureDevice = c.pure;
    std::vector<uint32_t> asked;
    DeviceContext context{system, {}, {}, {}};
    context.options.multithreaded = c.multithreaded;
    // Runs during Enumerate and notes each question, so the test can inspect the candidates as
    // well as the final choice.
    context.acceptDevice = [&](const DeviceCaps&, uint32_t behaviour, D3DFORMAT) {
      asked.push_back(behaviour);
      return c.accepted.count(behaviour) > 0;
    };
    DisplayTables tables = Enumerate(context);
    const AdapterRecord& adapter = tables.adapters[0];
    for (uint32_t b : asked) EXPECT_EQ(b & kCreateMultithreaded, 0u);  // the application never sees the flag
    // When no behaviour is accepted the device is dropped from the list but still counts as
    // present, so the dialog can tell "unusable" from "missing".
    if (!c.behaviour) {
      EXPECT_TRUE(adapter.devices.empty());
      EXPECT_TRUE(adapter.hasHardware);
      EXPECT_FALSE(adapter.hardwareUsable);
      continue;
    }
    ASSERT_EQ(adapter.devices.size(), 1u);
    // The behaviour is kept per mode. In the multithreaded case the callback accepted plain
    // hardware processing, and the extra flag was added to the result afterwards.
    for (const ModeRecord& m : adapter.devices[0].modes) EXPECT_EQ(m.behaviour, *c.behaviour);
  }
}

TEST(EnumerateDevices, DepthBufferNeedsADepthFormat) {
  FakeDisplaySystem system;
  AddOneMonitor(system);
  // This must come before the enumeration, which looks for a depth format for each device when a
  // depth buffer is wanted.
  system.adapters[0].devices[0].depthFormats.clear();  // the hardware device has none
  DeviceContext context{system, {}, {}, {}};
  context.options.useDepthBuffer = true;
  DisplayTables tables = Enumerate(context);
  const AdapterRecord& adapter = tables.adapters[0];
  EXPECT_FALSE(adapter.hardwareUsable);
  // Hardware is gone from the list, and the software device, which keeps its formats, takes D16 in
  // each of its modes.
  ASSERT_EQ(Types(adapter), std::vector<DeviceType>{DeviceType::Software});
  for (const ModeRecord& m : adapter.devices[0].modes) EXPECT_EQ(m.depthFormat, D3DFMT_D16);

  context.options.useDepthBuffer = false;  // without a depth buffer the format does not matter
  EXPECT_TRUE(Enumerate(context).adapters[0].hardwareUsable);
}

TEST(EnumerateDevices, WindowedRenderingNeedsTheDesktopFormat) {
  struct DesktopCase {
    const char* name;
    D3DFORMAT desktop;
    std::vector<D3DFORMAT> fullScreenFormats;
    bool windowed;
  };
  const DesktopCase cases[] = {
      {"32-bit desktop", X8, {X8}, true},
      {"16-bit desktop not usable", R565, {X8}, false},
      {"16-bit desktop usable", R565, {X8, R565}, true},
  };
  for (const DesktopCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDisplaySystem system;
    AddOneMonitor(system);
    // Drawing in a window uses the format the desktop is in. The device must therefore support
    // that format, and the mode list, which holds X8R8G8B8 modes, says nothing about it.
    system.adapters[0].desktop.format = c.desktop;
    system.adapters[0].devices = {HardwareDevice()};
    system.adapters[0].devices[0].fullScreenFormats = c.fullScreenFormats;
    DeviceContext context{system, {}, {}, {}};
    DisplayTables tables = Enumerate(context);
    ASSERT_EQ(tables.adapters[0].devices.size(), 1u);
    const DeviceRecord& device = tables.adapters[0].devices[0];
    // With an R5G6B5 desktop and a device that knows only X8R8G8B8 both flags are false; adding
    // R5G6B5 to the device's formats makes both true.
    EXPECT_EQ(device.canRenderWindowed, c.windowed);
    EXPECT_EQ(device.desktopFormatUsable, c.windowed);
    EXPECT_EQ(device.modes.size(), 4u);  // the X8R8G8B8 modes either way
  }
}

TEST(EnumerateDevices, NoFullScreenFormatMeansNoDeviceTypeAtAll) {
  FakeDisplaySystem system;
  AddOneMonitor(system);
  // This goes further than a refusal by the callback: with no full-screen format the type counts
  // as absent, so hasHardware is false and not just hardwareUsable.
  system.adapters[0].devices[0].fullScreenFormats.clear();
  DeviceContext context{system, {}, {}, {}};
  DisplayTables tables = Enumerate(context);
  EXPECT_FALSE(tables.adapters[0].hasHardware);
  EXPECT_FALSE(tables.adapters[0].hardwareUsable);
  EXPECT_TRUE(tables.adapters[0].softwareUsable);
}

TEST(InitialModeIndex, PrefersA16BitVgaModeElseTheLastVgaMode) {
  struct StartCase {
    const char* name;
    std::vector<ModeRecord> modes;
    int expected;
  };
  // Among the 640 x 480 modes the first 16-bit one ends the search; with 32-bit modes only, the
  // last one wins. In "first 16-bit" indices 1 and 2 are both 16-bit and 1 is taken, while in
  // "last of two 32-bit" index 1 replaces 0. No such mode gives 0, and so does an empty list, so a
  // caller must not index an empty list with the result.
  const StartCase cases[] = {
      {"640 x 400 and larger", {Mode(640, 400), Mode(640, 480), Mode(800, 600)}, 1},
      {"no 640 x 480", {Mode(640, 400), Mode(800, 600)}, 0},
      {"last of two 32-bit", {Mode(640, 480, D3DFMT_A8R8G8B8), Mode(640, 480, X8), Mode(800, 600)}, 1},
      {"first 16-bit", {Mode(640, 480, X8), Mode(640, 480, R565), Mode(640, 480, D3DFMT_X1R5G5B5)}, 1},
      {"empty", {}, 0},
  };
  for (const StartCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(InitialModeIndex(c.modes), c.expected);
  }
}

// ---------------------------------------------------------------------------
// Depth formats, best adapter, step-down and the full-screen choices.

TEST(ChooseDepthFormat, FirstSupportedCandidateMeetingTheMinimums) {
  struct DepthCase {
    const char* name;
    std::vector<D3DFORMAT> supported;
    std::vector<D3DFORMAT> unmatched;
    uint32_t depth;
    uint32_t stencil;
    std::optional<D3DFORMAT> expected;
  };
  // The answer follows the function's own order of candidates, not the order in which the device
  // lists them: D16 comes before D24X8, then D24S8, then D24X4S4. Depth and stencil are both
  // minimums. Four stencil bits are met by D24X4S4 and five are not; 9 is more than D24S8 offers,
  // so the result is empty.
  const DepthCase cases[] = {
      {"D16 first", {D3DFMT_D24S8, D3DFMT_D16, D3DFMT_D24X8}, {}, 16, 0, D3DFMT_D16},
      {"D24X8 before D24S8", {D3DFMT_D24S8, D3DFMT_D24X8}, {}, 16, 0, D3DFMT_D24X8},
      {"only D24S8", {D3DFMT_D24S8}, {}, 16, 0, D3DFMT_D24S8},
      {"stencil rules out D16", {D3DFMT_D16, D3DFMT_D24S8}, {}, 16, 1, D3DFMT_D24S8},
      {"D15S1", {kFmtD15S1, D3DFMT_D24S8}, {}, 15, 1, kFmtD15S1},
      {"D15S1 too shallow", {kFmtD15S1}, {}, 16, 0, std::nullopt},
      {"D24S8 before D24X4S4", {kFmtD24X4S4, D3DFMT_D24S8}, {}, 24, 4, D3DFMT_D24S8},
      {"D24X4S4", {kFmtD24X4S4}, {}, 24, 4, kFmtD24X4S4},
      {"D24X4S4 too little stencil", {kFmtD24X4S4}, {}, 24, 5, std::nullopt},
      {"D32 for 32 bits", {D3DFMT_D16, kFmtD32}, {}, 32, 0, kFmtD32},
      {"nothing deep enough", {D3DFMT_D24S8}, {}, 32, 0, std::nullopt},
      {"unmatched format skipped", {D3DFMT_D24X8}, {D3DFMT_D16}, 16, 0, D3DFMT_D24X8},
      {"too much stencil", {D3DFMT_D16, D3DFMT_D24S8}, {}, 16, 9, std::nullopt},
      {"none supported", {}, {}, 16, 0, std::nullopt},
  };
  for (const DepthCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDisplaySystem system;
    AddOneMonitor(system);
    system.adapters[0].devices[0].depthFormats = c.supported;
    // These formats exist on the device but do not go with the render target. A candidate has to
    // pass both tests, so D16 is skipped here in favour of D24X8.
    system.adapters[0].devices[0].unmatchedDepthFormats = c.unmatched;
    // The function is called directly, without an enumeration, so the fake's rows are read as they
    // stand.
    EXPECT_EQ(ChooseDepthFormat(system, 0, DeviceType::Hardware, X8, c.depth, c.stencil), c.expected);
  }
}

TEST(PickBestAdapter, FirstHardwareElseLastSoftware) {
  // What an adapter can use: nothing, software, or hardware.
  enum Kind { None, Soft, Hard };
  struct PickCase {
    const char* name;
    std::vector<int> monitorAdapters;  // adapter index per monitor
    std::vector<Kind> adapters;
    int expected;
  };
  // The walk goes over the monitors, not the adapters. Hardware ends it at once, while each
  // software adapter replaces the one before: in "last software" 1 replaces 0. With monitors {1,
  // 0} and hardware on both, the first monitor leads to adapter 1. An adapter that no monitor
  // refers to is never chosen.
  const PickCase cases[] = {
      {"one hardware", {0}, {Hard}, 0},
      {"hardware later wins over software", {0, 1}, {Soft, Hard}, 1},
      {"last software", {0, 1, 2}, {Soft, Soft, None}, 1},
      {"first hardware", {0, 1}, {Hard, Hard}, 0},
      {"nothing usable", {0, 1}, {None, None}, -1},
      {"monitor without adapter", {-1, 0}, {Soft}, 0},
      {"monitor order, not adapter order", {1, 0}, {Hard, Hard}, 1},
      {"no monitors", {}, {Hard}, -1},
  };
  for (const PickCase& c : cases) {
    SCOPED_TRACE(c.name);
    DisplayTables tables;
    // The index -1 stands for a monitor without adapter. It has to be skipped, not used to look
    // into the adapter table.
    for (int a : c.monitorAdapters) tables.monitors.push_back(MonitorRecord{"", "", 1, {}, a, 0});
    for (Kind k : c.adapters) {
      AdapterRecord adapter;
      adapter.hardwareUsable = k == Hard;
      adapter.softwareUsable = k == Soft;
      // Both types count as present in each adapter, so the choice must rest on the usable flags
      // and not on mere presence.
      adapter.hasHardware = adapter.hasSoftware = true;
      tables.adapters.push_back(adapter);
    }
    EXPECT_EQ(PickBestAdapter(tables), c.expected);
  }
}

TEST(StepDownMode, NextLowerMode) {
  struct StepCase {
    const char* name;
    std::vector<ModeRecord> modes;
    int current;
    int expected;  // -1: no lower mode
  };
  // A lower mode has a smaller area, width times height, or the same size in 16 bits when the
  // current one has 32. Among smaller modes the larger area wins, but a 32-bit mode found later
  // replaces a 16-bit best even if it is smaller: 640 x 480 replaces 800 x 600 in the third row.
  // 800 x 600 and 600 x 800 both have 480000 pixels, so neither is lower than the other.
  const StepCase cases[] = {
      {"largest smaller area", {Mode(640, 480), Mode(800, 600), Mode(1024, 768)}, 2, 1},
      {"larger 16-bit beats smaller 32-bit found first", {Mode(640, 480), Mode(800, 600, R565), Mode(1024, 768)}, 2,
       1},
      {"32-bit replaces a 16-bit best", {Mode(800, 600, R565), Mode(640, 480), Mode(1024, 768)}, 2, 1},
      {"same size in 16 bits first", {Mode(1024, 768, R565), Mode(1024, 768)}, 1, 0},
      {"same size in 16 bits stops the search", {Mode(640, 480), Mode(1024, 768, R565), Mode(1024, 768)}, 2, 1},
      {"16-bit current does not look at same size", {Mode(1024, 768), Mode(1024, 768, R565)}, 1, -1},
      {"16-bit current steps to smaller", {Mode(640, 480), Mode(1024, 768), Mode(1024, 768, R565)}, 2, 0},
      {"only mode", {Mode(640, 480)}, 0, -1},
      {"nothing smaller", {Mode(640, 480), Mode(800, 600)}, 0, -1},
      {"equal area is not lower", {Mode(800, 600), Mode(600, 800)}, 0, -1},
      {"current out of range", {Mode(640, 480)}, 3, -1},
  };
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.name);
    DeviceRecord device;
    device.modes = c.modes;
    device.currentMode = c.current;
    bool stepped = StepDownMode(device);
    EXPECT_EQ(stepped, c.expected >= 0);
    // On failure currentMode stays as it was, even when it was out of range. Callers can therefore
    // use the return value to end a loop of attempts.
    EXPECT_EQ(device.currentMode, stepped ? c.expected : c.current);
  }
}

TEST(ChooseFullScreenDevice, HardwareUnlessDisabledThenSoftwareThenReference) {
  using T = DeviceType;
  struct DeviceCase {
    const char* name;
    std::vector<T> devices;
    bool disableHardware;
    bool allowReference;
    std::optional<T> expected;
  };
  // Disabling hardware does not by itself bring in the reference device. That needs its own
  // option, and software still comes first if there is any.
  const DeviceCase cases[] = {
      {"hardware", {T::Hardware, T::Software}, false, false, T::Hardware},
      {"hardware disabled", {T::Hardware, T::Software}, true, false, T::Software},
      {"disabled, no software", {T::Hardware}, true, false, std::nullopt},
      {"reference when allowed", {T::Hardware, T::Reference}, true, true, T::Reference},
      {"reference not allowed", {T::Reference}, false, false, std::nullopt},
      {"software before reference", {T::Software, T::Reference}, false, true, T::Software},
      {"no devices", {}, false, true, std::nullopt},
  };
  for (const DeviceCase& c : cases) {
    SCOPED_TRACE(c.name);
    AdapterRecord adapter;
    // The records are alike except for their type, so nothing but type and options can influence
    // the choice.
    for (T t : c.devices) adapter.devices.push_back(DeviceRecord{t, {}, true, {Mode(640, 480)}, 0, true});
    adapter.disableHardware = c.disableHardware;
    SaverOptions options;
    options.allowReference = c.allowReference;
    int index = ChooseFullScreenDevice(adapter, options);
    // The result is an index into the adapter's devices, or -1 for none. The assertion also
    // protects the dereference of `expected` below.
    ASSERT_EQ(index >= 0, c.expected.has_value());
    if (index >= 0) {
      EXPECT_EQ(adapter.devices[static_cast<size_t>(index)].type, *c.expected);
    }
  }
}

TEST(ChooseFullScreenMode, StoredModeElseAutomatic) {
  struct ModeCase {
    const char* name;
    DeviceType type;
    std::pair<uint32_t, uint32_t> desktop;
    ModeRecord user;  // width 0: automatic
    std::vector<ModeRecord> modes;
    int expected;
  };
  // Holds 640 x 480 and 1024 x 768 in both depths, 16-bit first, and 800 x 600 in 32 bits only, so
  // each rule has a case where the first match is not the answer.
  const std::vector<ModeRecord> mixed = {Mode(640, 480, R565), Mode(640, 480), Mode(800, 600), Mode(1024, 768, R565),
                                         Mode(1024, 768)};
  // A stored mode must match in size and format or it is ignored. Hardware then looks for the
  // desktop size: index 3 matches first, and index 4 replaces it with more bits. If that size is
  // missing the largest is taken, where more width is enough: 1024 x 400 beats 800 x 600 despite
  // its smaller area. Software goes for the lowest height instead, passing over 400 lines unless
  // there is nothing else.
  const ModeCase cases[] = {
      {"desktop size, 32-bit replaces 16-bit", DeviceType::Hardware, {1024, 768}, {}, mixed, 4},
      {"desktop size, 32-bit first", DeviceType::Hardware, {1024, 768}, {}, {Mode(1024, 768), Mode(1024, 768, R565)},
       0},
      {"stored mode", DeviceType::Hardware, {1024, 768}, Mode(800, 600), mixed, 2},
      {"stored mode in another format is not there", DeviceType::Hardware, {1024, 768}, Mode(800, 600, R565), mixed,
       4},
      {"stored mode the device lacks", DeviceType::Hardware, {1024, 768}, Mode(1600, 1200), mixed, 4},
      {"desktop size missing: largest", DeviceType::Hardware, {1600, 1200}, {}, mixed, 4},
      {"largest: wider is enough", DeviceType::Hardware, {1600, 1200}, {}, {Mode(800, 600), Mode(1024, 400)}, 1},
      {"largest: more bits among equals", DeviceType::Hardware, {1600, 1200}, {},
       {Mode(800, 600, R565), Mode(800, 600), Mode(800, 600, D3DFMT_X1R5G5B5)}, 1},
      {"software: lowest height but 400", DeviceType::Software, {1024, 768}, {},
       {Mode(640, 400), Mode(640, 480), Mode(640, 480, R565), Mode(800, 600)}, 2},
      {"software: only 400 lines", DeviceType::Software, {1024, 768}, {}, {Mode(640, 400)}, 0},
      {"software: stored mode", DeviceType::Software, {1024, 768}, Mode(800, 600),
       {Mode(640, 480), Mode(800, 600)}, 1},
      {"reference like hardware", DeviceType::Reference, {800, 600}, {}, mixed, 2},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.name);
    AdapterRecord adapter;
    // The desktop size drives the automatic choice for hardware and reference devices; the
    // software cases give the same desktop and do not follow it.
    adapter.desktopMode = {c.desktop.first, c.desktop.second, 60, X8};
    adapter.userWidth = c.user.width;
    adapter.userHeight = c.user.height;
    adapter.userFormat = c.user.format;
    DeviceRecord device;
    device.type = c.type;
    device.modes = c.modes;
    EXPECT_EQ(ChooseFullScreenMode(adapter, device), c.expected);
  }
}

TEST(AcceptDeviceWithBumpMapping, NeedsBumpMappingAndV8U8) {
  struct AcceptCase {
    bool bump;
    bool v8u8;
    bool accepted;
  };
  const AcceptCase cases[] = {{true, true, true}, {false, true, false}, {true, false, false}, {false, false, false}};
  for (const AcceptCase& c : cases) {
    FakeDisplaySystem system;
    AddOneMonitor(system);
    // The device can still create a texture, just not in V8U8, so having some format is not
    // enough.
    if (!c.v8u8) system.adapters[0].devices[0].textureFormats = {D3DFMT_A8R8G8B8};
    // The capabilities are made by hand: bump mapping is taken from them, while the texture format
    // is asked of the display system. The two conditions can thus be varied independently.
    DeviceCaps caps{0, DeviceType::Hardware, true, false, c.bump};
    EXPECT_EQ(AcceptDeviceWithBumpMapping(system, caps, X8), c.accepted) << c.bump << c.v8u8;
  }
}

// ---------------------------------------------------------------------------
// Opening units.

class OpenUnitTest : public ::testing::Test {
 protected:
  // One monitor with one adapter. Tests that need other devices or failures change the fake before
  // they call Tables().
  void SetUp() override { AddOneMonitor(system_); }

  // Enumerates anew on each call, so changes to `system_` and to the options have to be made
  // first. The window 55 differs from kMainWindow, which lets the tests tell the device window
  // from the focus window.
  DisplayTables Tables() {
    DisplayTables tables = Enumerate(context_);
    tables.adapters[0].window = 55;
    return tables;
  }

  // The sizes of all attempts in call order, failed ones included, so that a test can follow the
  // step-down.
  std::vector<std::pair<uint32_t, uint32_t>> CreatedSizes() const {
    std::vector<std::pair<uint32_t, uint32_t>> sizes;
    for (const FakeCreateCall& call : system_.createCalls) {
      sizes.emplace_back(call.parameters.backBufferWidth, call.parameters.backBufferHeight);
    }
    return sizes;
  }

  static constexpr WindowId kMainWindow = 7;
  FakeDisplaySystem system_;
  // Holds a reference to `system_`, which is why it is declared after it. Likewise `store_` needs
  // the path of `dir_`, which must be constructed before it and destroyed after it.
  DeviceContext context_{system_, {}, {}, {}};
  TempDir dir_;
  SettingsStore store_{dir_.Path() / "settings.json"};
};

TEST_F(OpenUnitTest, FullScreenAtTheDesktopMode) {
  DisplayTables tables = Tables();
  RenderUnit unit;
  unit.adapterIndex = 0;
  ASSERT_EQ(OpenFullScreenUnit(context_, tables, kMainWindow, &store_, kSaverKeyPath, unit), kOk);
  ASSERT_NE(unit.device, nullptr);
  EXPECT_EQ(unit.type, DeviceType::Hardware);
  EXPECT_EQ(unit.behaviour, kCreateHardwareVertexProcessing);
  EXPECT_EQ(unit.monitorIndex, 0);
  // Starts from the defaults and sets the fields that matter. The whole structure is compared
  // below, so a field changed by accident is noticed too.
  PresentParameters expected;
  expected.backBufferWidth = 1024;
  expected.backBufferHeight = 768;
  expected.backBufferFormat = X8;
  expected.backBufferCount = 1;
  expected.swapEffect = SwapEffect::Discard;
  expected.deviceWindow = 55;
  expected.windowed = false;
  expected.presentInterval = PresentInterval::One;
  EXPECT_EQ(unit.parameters, expected);
  // The first attempt succeeded, so there was no step-down, and therefore nothing was written to
  // the store.
  ASSERT_EQ(system_.createCalls.size(), 1u);
  EXPECT_EQ(system_.createCalls[0].focusWindow, kMainWindow);
  EXPECT_EQ(system_.createCalls[0].adapter, 0u);
  EXPECT_TRUE(store_.ReadAll().empty());  // nothing to remember
}

TEST_F(OpenUnitTest, FullScreenWithDepthBuffer) {
  context_.options.useDepthBuffer = true;
  DisplayTables tables = Tables();
  RenderUnit unit;
  unit.adapterIndex = 0;
  // A null store is allowed: the unit opens as usual, and there is just nowhere to remember a
  // mode.
  ASSERT_EQ(OpenFullScreenUnit(context_, tables, kMainWindow, nullptr, "", unit), kOk);
  EXPECT_TRUE(unit.parameters.autoDepthStencil);
  EXPECT_EQ(unit.parameters.depthStencilFormat, D3DFMT_D16);
}

TEST_F(OpenUnitTest, FailedCreationStepsDownAndRemembersTheMode) {
  // The unknown format makes this row match 1024 x 768 in whatever format it is asked for.
  system_.adapters[0].createFailures = {{1024, 768, D3DFMT_UNKNOWN, kErrOutOfVideoMemory}};
  DisplayTables tables = Tables();
  // Set after the enumeration, as loaded settings would be. The user mode in the table is what the
  // fallback has to replace.
  tables.adapters[0].userWidth = 1024;  // the stored mode
  tables.adapters[0].userHeight = 768;
  tables.adapters[0].userFormat = X8;
  RenderUnit unit;
  unit.adapterIndex = 0;
  ASSERT_EQ(OpenFullScreenUnit(context_, tables, kMainWindow, &store_, kSaverKeyPath, unit), kOk);
  using Size = std::pair<uint32_t, uint32_t>;
  EXPECT_EQ(CreatedSizes(), (std::vector<Size>{{1024, 768}, {800, 600}}));
  EXPECT_EQ(unit.parameters.backBufferWidth, 800u);
  // The table is updated together with the store. A later opening in the same run then begins with
  // the mode that worked.
  EXPECT_EQ(tables.adapters[0].userWidth, 800u);
  EXPECT_EQ(tables.adapters[0].userHeight, 600u);
  std::string key = ScreenKeyPath(kSaverKeyPath, 0);
  EXPECT_EQ(store_.ReadDword(key, "Width"), 800u);
  EXPECT_EQ(store_.ReadDword(key, "Height"), 600u);
  // 22 is the numeric value of D3DFMT_X8R8G8B8; the store keeps formats as plain numbers.
  EXPECT_EQ(store_.ReadDword(key, "Format"), 22u);
  // The adapter's identifier is saved beside the mode, so that the mode can be rejected later if
  // another adapter takes this place.
  auto id = store_.ReadBinary(key, "Adapter ID");
  ASSERT_TRUE(id.has_value());
  EXPECT_TRUE(std::equal(id->begin(), id->end(), system_.adapters[0].identifier.deviceIdentifier.begin()));
}

TEST_F(OpenUnitTest, SteppedDownModeIsNotRememberedWithoutAStoreOrKey) {
  system_.adapters[0].createFailures = {{1024, 768, D3DFMT_UNKNOWN, kErrOutOfVideoMemory}};
  for (bool withStore : {false, true}) {
    SCOPED_TRACE(withStore);
    DisplayTables tables = Tables();
    RenderUnit unit;
    unit.adapterIndex = 0;
    ASSERT_EQ(OpenFullScreenUnit(context_, tables, kMainWindow, withStore ? &store_ : nullptr, "", unit), kOk);
    EXPECT_EQ(unit.parameters.backBufferWidth, 800u);
    // The unit runs at 800 x 600 but the adapter stays on automatic, so a later opening would try
    // the desktop size first again.
    EXPECT_EQ(tables.adapters[0].userWidth, 0u);
    EXPECT_TRUE(store_.ReadAll().empty());
  }
}

TEST_F(OpenUnitTest, EveryModeFailingReturnsTheLastFailure) {
  // A zero size and an unknown format match all modes, so no attempt can succeed.
  system_.adapters[0].createFailures = {{0, 0, D3DFMT_UNKNOWN, kErrOutOfVideoMemory}};
  DisplayTables tables = Tables();
  RenderUnit unit;
  unit.adapterIndex = 0;
  EXPECT_EQ(OpenFullScreenUnit(context_, tables, kMainWindow, &store_, kSaverKeyPath, unit), kErrOutOfVideoMemory);
  using Size = std::pair<uint32_t, uint32_t>;
  // Each mode is tried once, down to the smallest: 640 x 400 has a smaller area than 640 x 480 and
  // comes last. The loop ends when StepDownMode finds nothing lower, and the last error code is
  // what the caller gets.
  EXPECT_EQ(CreatedSizes(), (std::vector<Size>{{1024, 768}, {800, 600}, {640, 480}, {640, 400}}));
  EXPECT_EQ(unit.device, nullptr);
  // A mode is remembered only after it has worked, so a complete failure leaves the user's
  // settings alone.
  EXPECT_TRUE(store_.ReadAll().empty());
}

TEST_F(OpenUnitTest, RefusedModeStepsDownLikeAFailedCreation) {
  int asked = 0;
  // The counter is 1 at the first call, which refuses, and 2 at the second, which accepts. The
  // device already exists when it is asked about, so a refusal has to be followed by another
  // creation in a lower mode.
  context_.acceptMode = [&](RenderDevice&) { return ++asked > 1; };  // refuse the first device
  DisplayTables tables = Tables();
  RenderUnit unit;
  unit.adapterIndex = 0;
  ASSERT_EQ(OpenFullScreenUnit(context_, tables, kMainWindow, nullptr, "", unit), kOk);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(unit.parameters.backBufferWidth, 800u);
}

TEST_F(OpenUnitTest, FullScreenWithoutAnyDevice) {
  system_.adapters[0].devices = {HardwareDevice()};
  DisplayTables tables = Tables();
  // With the software device removed above, disabling hardware leaves nothing to choose from.
  tables.adapters[0].disableHardware = true;
  RenderUnit unit;
  unit.adapterIndex = 0;
  EXPECT_EQ(OpenFullScreenUnit(context_, tables, kMainWindow, nullptr, "", unit), kErrNoHardwareDevice);
  // The error comes from the choice of a device, before any creation is tried.
  EXPECT_TRUE(system_.createCalls.empty());
}

TEST_F(OpenUnitTest, SoftwareDeviceStartsAtItsLowestMode) {
  DisplayTables tables = Tables();
  tables.adapters[0].disableHardware = true;
  RenderUnit unit;
  unit.adapterIndex = 0;
  ASSERT_EQ(OpenFullScreenUnit(context_, tables, kMainWindow, nullptr, "", unit), kOk);
  EXPECT_EQ(unit.type, DeviceType::Software);
  EXPECT_EQ(unit.behaviour, kCreateSoftwareVertexProcessing);
  // 640 x 480 and not 640 x 400: the automatic choice for software takes the lowest height other
  // than 400, although the desktop is 1024 x 768.
  EXPECT_EQ(unit.parameters.backBufferWidth, 640u);
  EXPECT_EQ(unit.parameters.backBufferHeight, 480u);
}

TEST_F(OpenUnitTest, WindowedDeviceAndFormat) {
  struct WindowedCase {
    const char* name;
    bool disableHardware;
    D3DFORMAT desktop;
    std::vector<D3DFORMAT> hardwareFullScreen;
    std::vector<D3DFORMAT> windowedFormats;  // for both devices
    uint32_t expectedCode;
    DeviceType expectedType;
    D3DFORMAT expectedFormat;
  };
  // The desktop's own format is tried first, then the 32-bit formats, then A1R5G5B5 and last
  // R5G6B5, whatever order the device lists them in. The device is chosen before that: in the
  // sixth row hardware is not disabled, but it does not support the 16-bit desktop, so software is
  // used.
  const WindowedCase cases[] = {
      {"hardware, desktop format", false, X8, {X8}, {X8}, kOk, DeviceType::Hardware, X8},
      {"hardware disabled", true, X8, {X8}, {X8}, kOk, DeviceType::Software, X8},
      {"A8R8G8B8 after the desktop format", false, X8, {X8}, {R565, D3DFMT_A8R8G8B8}, kOk, DeviceType::Hardware,
       D3DFMT_A8R8G8B8},
      {"X8R8G8B8 before 16-bit", false, R565, {X8, R565}, {D3DFMT_A1R5G5B5, X8}, kOk, DeviceType::Hardware, X8},
      {"A1R5G5B5 before R5G6B5", false, X8, {X8}, {R565, D3DFMT_A1R5G5B5}, kOk, DeviceType::Hardware,
       D3DFMT_A1R5G5B5},
      {"hardware cannot draw on this desktop", false, R565, {X8}, {R565}, kOk, DeviceType::Software, R565},
      {"no windowed format", false, X8, {X8}, {}, kErrFail, DeviceType::Hardware, D3DFMT_UNKNOWN},
  };
  for (const WindowedCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The fake adds to this list and never clears it, so calls from the previous case would spoil
    // the count below.
    system_.createCalls.clear();
    FakeAdapterRow& row = system_.adapters[0];
    row.desktop.format = c.desktop;
    row.devices = {HardwareDevice(), SoftwareDevice()};
    row.devices[0].fullScreenFormats = c.hardwareFullScreen;
    // Software supports both desktop formats, so it can step in whichever one the case uses.
    row.devices[1].fullScreenFormats = {X8, R565};
    for (FakeDeviceRow& d : row.devices) d.windowedFormats = c.windowedFormats;
    DisplayTables tables = Tables();
    tables.adapters[0].disableHardware = c.disableHardware;
    RenderUnit unit;
    unit.adapterIndex = 0;
    EXPECT_EQ(OpenWindowedUnit(context_, tables, kMainWindow, unit), c.expectedCode);
    // The expected type and format in the failing row are fillers. They are not compared, because
    // no unit was opened.
    if (c.expectedCode != kOk) {
      EXPECT_TRUE(system_.createCalls.empty());
      continue;
    }
    EXPECT_EQ(unit.type, c.expectedType);
    // No back-buffer size is set: in a window the unit leaves it at the default, unlike full
    // screen, where the chosen mode supplies it.
    PresentParameters expected;
    expected.backBufferFormat = c.expectedFormat;
    expected.swapEffect = SwapEffect::Copy;
    expected.deviceWindow = 55;
    expected.windowed = true;
    expected.presentInterval = PresentInterval::Default;
    EXPECT_EQ(unit.parameters, expected);
    ASSERT_EQ(system_.createCalls.size(), 1u);
    EXPECT_EQ(system_.createCalls[0].focusWindow, kMainWindow);
  }
}

TEST_F(OpenUnitTest, WindowedWithoutAnyWindowedDevice) {
  system_.adapters[0].devices = {HardwareDevice()};
  DisplayTables tables = Tables();
  // Software was taken out above, so no device is left that could draw in a window, and the code
  // is the same as for full screen.
  tables.adapters[0].disableHardware = true;
  RenderUnit unit;
  unit.adapterIndex = 0;
  EXPECT_EQ(OpenWindowedUnit(context_, tables, kMainWindow, unit), kErrNoHardwareDevice);
}

TEST_F(OpenUnitTest, WindowedCreationFailureIsReturned) {
  system_.adapters[0].createFailures = {{0, 0, D3DFMT_UNKNOWN, kErrOutOfMemory}};
  DisplayTables tables = Tables();
  RenderUnit unit;
  unit.adapterIndex = 0;
  // The code from the creation itself is passed on here. CreateRenderUnits replaces it with a
  // general one, as the tests further down show.
  EXPECT_EQ(OpenWindowedUnit(context_, tables, kMainWindow, unit), kErrOutOfMemory);
  EXPECT_EQ(unit.device, nullptr);
}

TEST_F(OpenUnitTest, WindowedDepthFormatFollowsTheBackBuffer) {
  context_.options.useDepthBuffer = true;
  // D16 would be preferred if it were there. Offering nothing but D24X8 on the hardware device
  // shows that the format is looked up for the device and back buffer in use.
  system_.adapters[0].devices[0].depthFormats = {D3DFMT_D24X8};
  DisplayTables tables = Tables();
  RenderUnit unit;
  unit.adapterIndex = 0;
  ASSERT_EQ(OpenWindowedUnit(context_, tables, kMainWindow, unit), kOk);
  EXPECT_TRUE(unit.parameters.autoDepthStencil);
  EXPECT_EQ(unit.parameters.depthStencilFormat, D3DFMT_D24X8);
}

// ---------------------------------------------------------------------------
// Render units per mode.

class CreateUnitsTest : public ::testing::Test {
 protected:
  // Two monitors with an adapter each, the second placed to the right of the first.
  void SetUp() override { AddTwoMonitors(system_); }

  // Windows are set on the monitors here, not on the adapters as in OpenUnitTest, because
  // CreateRenderUnits passes them on. The first monitor's window is also kMainWindow.
  DisplayTables Tables() {
    DisplayTables tables = Enumerate(context_);
    tables.monitors[0].window = 201;
    tables.monitors[1].window = 202;
    return tables;
  }

  // Shows which adapters got a unit and in which order; an adapter that failed or was left black
  // is missing from the list.
  static std::vector<int> Adapters(const UnitCreation& created) {
    std::vector<int> adapters;
    for (const RenderUnit& u : created.units) adapters.push_back(u.adapterIndex);
    return adapters;
  }

  static constexpr WindowId kMainWindow = 201;
  // The area of the main window. In preview and test mode it becomes the render area; full screen
  // uses the monitor rectangles instead.
  const ScreenRect kClient{0, 0, 600, 400};
  FakeDisplaySystem system_;
  DeviceContext context_{system_, {}, {}, {}};
};

TEST_F(CreateUnitsTest, FullScreenOnEveryMonitor) {
  DisplayTables tables = Tables();
  UnitCreation created = CreateRenderUnits(context_, tables, SaverMode::FullScreen, kMainWindow, kClient, nullptr, "");
  EXPECT_EQ(created.error, kOk);
  EXPECT_EQ(Adapters(created), (std::vector<int>{0, 1}));
  EXPECT_EQ(created.units[1].monitorIndex, 1);
  EXPECT_EQ(created.units[1].parameters.deviceWindow, 202u);
  // The smallest rectangle around both monitors: 0 to 1024 and 1024 to 2048 give a width of 2048.
  EXPECT_EQ(created.renderTotal, (ScreenRect{0, 0, 2048, 768}));
  // Each unit has its own device window, but all of them share one focus window.
  for (const FakeCreateCall& call : system_.createCalls) EXPECT_EQ(call.focusWindow, kMainWindow);
}

TEST_F(CreateUnitsTest, FullScreenChoicesPerMonitor) {
  struct ChoiceCase {
    const char* name;
    bool oneScreenOnly;
    bool leaveBlackSecond;
    bool disableFirst;
    bool firstHasSoftware;
    bool firstHardwareUsable;
    std::vector<int> units;
    // The expected flags after the call. leaveBlack is an output as well as an input: units that
    // get no picture are marked here.
    std::vector<bool> leaveBlack;
  };
  // With one screen only, the best adapter keeps its picture and the other goes black; in the
  // second row that is adapter 1, because the first has no hardware. Disabled hardware falls back
  // to software, and if there is none that monitor goes black without an error.
  const ChoiceCase cases[] = {
      {"one screen only", true, false, false, true, true, {0}, {false, true}},
      {"one screen only picks the hardware adapter", true, false, false, true, false, {1}, {true, false}},
      {"second left black", false, true, false, true, true, {0}, {false, true}},
      {"first disabled falls back to software", false, false, true, true, true, {0, 1}, {false, false}},
      {"first disabled without software goes black", false, false, true, false, true, {1}, {true, false}},
  };
  for (const ChoiceCase& c : cases) {
    SCOPED_TRACE(c.name);
    system_.createCalls.clear();
    // Builds the first adapter's devices afresh, so nothing a previous case removed or added
    // carries over.
    system_.adapters[0].devices = {HardwareDevice()};
    if (!c.firstHardwareUsable) system_.adapters[0].devices[0].fullScreenFormats.clear();
    if (c.firstHasSoftware) system_.adapters[0].devices.push_back(testing_support::SoftwareDevice());
    context_.options.oneScreenOnly = c.oneScreenOnly;
    DisplayTables tables = Tables();
    // Set after Tables(), which returns new records and would lose these edits if they were made
    // earlier.
    tables.adapters[1].leaveBlack = c.leaveBlackSecond;
    tables.adapters[0].disableHardware = c.disableFirst;
    UnitCreation created =
        CreateRenderUnits(context_, tables, SaverMode::FullScreen, kMainWindow, kClient, nullptr, "");
    EXPECT_EQ(created.error, kOk);
    EXPECT_EQ(Adapters(created), c.units);
    EXPECT_EQ(tables.adapters[0].leaveBlack, c.leaveBlack[0]);
    EXPECT_EQ(tables.adapters[1].leaveBlack, c.leaveBlack[1]);
  }
}

TEST_F(CreateUnitsTest, FailingMonitorSetsTheErrorAndKeepsTheOthers) {
  system_.adapters[1].createFailures = {{0, 0, D3DFMT_UNKNOWN, kErrOutOfVideoMemory}};
  DisplayTables tables = Tables();
  UnitCreation created = CreateRenderUnits(context_, tables, SaverMode::FullScreen, kMainWindow, kClient, nullptr, "");
  // The general code replaces the out-of-video-memory code of the failing adapter. The unit that
  // did open is kept, so a caller that sees an error may still hold working units.
  EXPECT_EQ(created.error, kErrCreateDeviceFailed);
  EXPECT_EQ(Adapters(created), std::vector<int>{0});
  // The render area covers the monitors that have a unit, so the failed one adds nothing to it.
  EXPECT_EQ(created.renderTotal, (ScreenRect{0, 0, 1024, 768}));
}

TEST_F(CreateUnitsTest, OneScreenOnlyWithoutUsableAdapters) {
  // Without devices no adapter is usable, so the search for the best one finds none. This has its
  // own error code, separate from a failed creation.
  for (FakeAdapterRow& a : system_.adapters) a.devices.clear();
  context_.options.oneScreenOnly = true;
  DisplayTables tables = Tables();
  UnitCreation created = CreateRenderUnits(context_, tables, SaverMode::FullScreen, kMainWindow, kClient, nullptr, "");
  EXPECT_EQ(created.error, kErrNoCompatibleDevices);
  EXPECT_TRUE(created.units.empty());
}

TEST_F(CreateUnitsTest, WindowedModesUseTheBestAdapter) {
  struct WindowedCase {
    const char* name;
    SaverMode mode;
    bool firstHardware;       // else the first adapter has software only
    bool failCreation;
    bool noDevices;
    uint32_t error;
    std::vector<int> units;
  };
  // Preview and test each open one unit, on the best adapter, even though there are two monitors.
  // A failed creation gives kErrNoPreview in preview and kErrCreateDeviceFailed in test, but a
  // preview without a usable adapter also gives kErrCreateDeviceFailed.
  const WindowedCase cases[] = {
      {"preview", SaverMode::Preview, true, false, false, kOk, {0}},
      {"test", SaverMode::Test, true, false, false, kOk, {0}},
      {"preview prefers hardware on the second monitor", SaverMode::Preview, false, false, false, kOk, {1}},
      {"preview failure", SaverMode::Preview, true, true, false, kErrNoPreview, {}},
      {"test failure", SaverMode::Test, true, true, false, kErrCreateDeviceFailed, {}},
      {"no usable adapter", SaverMode::Preview, true, false, true, kErrCreateDeviceFailed, {}},
  };
  for (const WindowedCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases replace device lists and add failures, so the two monitors are set up again for
    // each.
    AddTwoMonitors(system_);
    if (!c.firstHardware) system_.adapters[0].devices = {SoftwareDevice()};
    for (FakeAdapterRow& a : system_.adapters) {
      // Both adapters fail, so the result does not depend on which one is picked.
      if (c.failCreation) a.createFailures = {{0, 0, D3DFMT_UNKNOWN, kErrOutOfMemory}};
      if (c.noDevices) a.devices.clear();
    }
    DisplayTables tables = Tables();
    const WindowId previewWindow = 9000;
    UnitCreation created = CreateRenderUnits(context_, tables, c.mode, previewWindow, kClient, nullptr, "");
    EXPECT_EQ(created.error, c.error);
    EXPECT_EQ(Adapters(created), c.units);
    // The render area is the client rectangle even when no unit could be opened.
    EXPECT_EQ(created.renderTotal, kClient);
    if (!created.units.empty()) {
      EXPECT_TRUE(created.units[0].parameters.windowed);
      EXPECT_EQ(created.units[0].parameters.deviceWindow, previewWindow);
      // The window passed in is stored in the chosen adapter, and its device draws there instead
      // of in the monitor's own window.
      EXPECT_EQ(tables.adapters[static_cast<size_t>(created.units[0].adapterIndex)].window, previewWindow);
    }
  }
}

TEST_F(CreateUnitsTest, MonitorRectanglesAreRefreshed) {
  DisplayTables tables = Tables();
  // The tables still hold the old position. CreateRenderUnits has to read the monitors again, or
  // the render area would end at 2048.
  system_.monitors[1].device.x = 2000;  // moved since the scan
  UnitCreation created = CreateRenderUnits(context_, tables, SaverMode::FullScreen, kMainWindow, kClient, nullptr, "");
  EXPECT_EQ(tables.monitors[1].rect, (ScreenRect{2000, 0, 3024, 768}));
  // The area now spans the gap between 1024 and 2000 as well: one rectangle from 0 to 2000 + 1024
  // = 3024.
  EXPECT_EQ(created.renderTotal, (ScreenRect{0, 0, 3024, 768}));
}

// A stored mode that cannot be created: the next run starts with the lower mode it fell back to.
TEST_F(CreateUnitsTest, FallbackModeIsUsedOnTheNextRun) {
  TempDir dir;
  SettingsStore store(dir.Path() / "settings.json");
  std::string key = ScreenKeyPath(kSaverKeyPath, 0);
  const SettingWrite stored[] = {{key, "Width", uint32_t{1024}}, {key, "Height", uint32_t{768}},
                                 {key, "Format", uint32_t{22}}};
  ASSERT_TRUE(store.Write(stored));
  system_.adapters[0].createFailures = {{1024, 768, D3DFMT_UNKNOWN, kErrOutOfVideoMemory}};

  // The second pass gets its mode from what the first one wrote, so the passes share the store and
  // must run in this order.
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    system_.createCalls.clear();
    DisplayTables tables = Tables();
    // Settings are applied to tables that are already enumerated; this is the point where the
    // stored size enters the adapter's user mode.
    LoadSettings(store, tables);
    UnitCreation created =
        CreateRenderUnits(context_, tables, SaverMode::FullScreen, kMainWindow, kClient, &store, kSaverKeyPath);
    EXPECT_EQ(created.error, kOk);
    ASSERT_FALSE(system_.createCalls.empty());
    // The first call shows where a run begins. Run 0 tries 1024, fails and ends at 800; run 1
    // begins at 800 and does not repeat the failing attempt.
    EXPECT_EQ(system_.createCalls[0].parameters.backBufferWidth, run == 0 ? 1024u : 800u);
    EXPECT_EQ(created.units[0].parameters.backBufferWidth, 800u);
  }
  EXPECT_EQ(store.ReadDword(key, "Width"), 800u);
  // The second screen opened at its first attempt, so no mode was written under its key.
  EXPECT_FALSE(store.ReadDword(ScreenKeyPath(kSaverKeyPath, 1), "Width").has_value());
}

// A mode stored for another adapter is not used.
TEST_F(CreateUnitsTest, StoredModeOfAnotherAdapterIsIgnored) {
  TempDir dir;
  SettingsStore store(dir.Path() / "settings.json");
  std::string key = ScreenKeyPath(kSaverKeyPath, 0);
  // An identifier that differs from the one the fake's first adapter reports.
  const AdapterGuid other = testing_support::TestGuid(0x99);
  // 800 x 600 in this format is a mode the adapter does offer, so the foreign identifier is the
  // one reason to reject it.
  const SettingWrite stored[] = {{key, "Width", uint32_t{800}},
                                 {key, "Height", uint32_t{600}},
                                 {key, "Format", uint32_t{22}},
                                 {key, "Adapter ID", std::vector<uint8_t>(other.begin(), other.end())}};
  ASSERT_TRUE(store.Write(stored));
  DisplayTables tables = Tables();
  LoadSettings(store, tables);
  UnitCreation created = CreateRenderUnits(context_, tables, SaverMode::FullScreen, kMainWindow, kClient, &store,
                                           kSaverKeyPath);
  ASSERT_EQ(created.units.size(), 2u);
  EXPECT_EQ(created.units[0].parameters.backBufferWidth, 1024u);  // the desktop mode, not 800 x 600
}

}  // namespace
}  // namespace lumen
