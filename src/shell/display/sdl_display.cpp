/*
 * Answers the display system's questions from SDL and opens OpenGL devices on SDL windows. SDL's
 * video must be running first, which InitVideo sees to; Create then learns the renderer name once,
 * and that name decides the device type and part of each adapter's id. Displays, bounds and modes
 * are not cached but asked of SDL on every call. An adapter number is SDL's display index, while a
 * monitor handle is that index plus one, so that 0 can mean no monitor. CreateDevice checks the
 * adapter and leaves the opening to OpenWindowDevice.
 */
#include "shell/display/sdl_display.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <array>
#include <tuple>

namespace lumen {

namespace {

// Sizes offered besides the display's own modes, as rendering resolutions.
constexpr std::array<std::pair<uint32_t, uint32_t>, 9> kCommonSizes = {{{640, 480},
                                                                        {800, 600},
                                                                        {1024, 768},
                                                                        {1280, 720},
                                                                        {1280, 1024},
                                                                        {1366, 768},
                                                                        {1600, 900},
                                                                        {1920, 1080},
                                                                        {2560, 1440}}};

// The back-buffer formats our device draws into.
bool IsBackBufferFormat(D3DFORMAT format) { return format == D3DFMT_X8R8G8B8 || format == D3DFMT_A8R8G8B8; }

D3DFORMAT FromSdlFormat(uint32_t format) {
  switch (format) {
    case SDL_PIXELFORMAT_ARGB8888: return D3DFMT_A8R8G8B8;
    case SDL_PIXELFORMAT_RGB565: return D3DFMT_R5G6B5;
    case SDL_PIXELFORMAT_RGB555: return D3DFMT_X1R5G5B5;
    case SDL_PIXELFORMAT_ARGB1555: return D3DFMT_A1R5G5B5;
    default: return D3DFMT_X8R8G8B8;  // 24 and 32-bit desktops alike draw as X8R8G8B8
  }
}

// SDL reports failure as a negative number; clamping it to 0 keeps the casts to unsigned elsewhere
// from making it a huge count.
int DisplayCount() { return std::max(SDL_GetNumVideoDisplays(), 0); }

ScreenRect Bounds(int display) {
  SDL_Rect r{};
  if (SDL_GetDisplayBounds(display, &r) != 0) return {};
  // SDL gives a position and a size, ScreenRect holds edges. A 1920x1080 display at x = 1920
  // becomes left 1920, top 0, right 3840, bottom 1080, with the right and bottom edges just
  // outside the display.
  return {r.x, r.y, r.x + r.w, r.y + r.h};
}

// Mixes in one byte at a time, with the product wrapping at 64 bits. The second parameter lets one
// hash continue from another, and empty text returns it unchanged. Adapter ids are built from
// these results, so a change to either constant would change the ids and stop stored choices from
// matching.
uint64_t Fnv1a(std::string_view text, uint64_t hash = 1469598103934665603ull) {
  for (unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
  return hash;
}

}  // namespace

bool IsSoftwareRenderer(std::string_view renderer) {
  // Looks for the name anywhere in the string and minds case, because drivers add details around
  // it: "llvmpipe (LLVM, 256 bits)" matches.
  for (std::string_view name : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
    if (renderer.find(name) != std::string_view::npos) return true;
  return false;
}

std::unique_ptr<SdlDisplaySystem> SdlDisplaySystem::Create(std::string* error) {
  // SDL applies GL attributes when a window is created, so they have to be set before the probe
  // window exists.
  SdlGlContext::PrepareWindowAttributes();
  SDL_Window* probe = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (!probe) {
    if (error) *error = std::string("cannot open a window: ") + SDL_GetError();
    return nullptr;
  }
  std::unique_ptr<SdlDisplaySystem> system;
  // The context lives only as long as this if statement, so this function's hold on it ends before
  // the probe window is destroyed.
  if (auto context = SdlGlContext::Create(probe, error); context && context->MakeCurrent()) {
    system.reset(new SdlDisplaySystem());
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    // Copied into a string because the driver owns the text, which is not to be relied on once the
    // context is gone.
    system->renderer_ = renderer ? renderer : "OpenGL";
    system->software_ = IsSoftwareRenderer(system->renderer_);
  }
  SDL_DestroyWindow(probe);
  return system;
}

std::vector<DisplayDeviceInfo> SdlDisplaySystem::DisplayDevices() const {
  std::vector<DisplayDeviceInfo> devices;
  for (int i = 0; i < DisplayCount(); ++i) {
    const ScreenRect r = Bounds(i);
    DisplayDeviceInfo info;
    info.adapterDescription = renderer_;
    const char* name = SDL_GetDisplayName(i);
    info.monitorDescription = name ? name : "Display " + std::to_string(i + 1);
    info.attachedToDesktop = true;
    info.primary = r.left == 0 && r.top == 0;
    info.x = r.left;
    info.y = r.top;
    info.width = r.Width();
    info.height = r.Height();
    devices.push_back(std::move(info));
  }
  return devices;
}

// Picks the display that shares the largest area with the rectangle. With two 1920-wide displays
// side by side, a rectangle from x = 1800 to 2200 overlaps them by 120 and 280 pixels, so handle 2
// is returned. On a tie the lower index wins, and with no overlap the result is 0.
MonitorHandle SdlDisplaySystem::MonitorFromRect(const ScreenRect& rect) const {
  MonitorHandle best = 0;
  int64_t bestArea = 0;
  for (int i = 0; i < DisplayCount(); ++i) {
    const ScreenRect b = Bounds(i);
    const int64_t w = std::min(b.right, rect.right) - std::max(b.left, rect.left);
    const int64_t h = std::min(b.bottom, rect.bottom) - std::max(b.top, rect.top);
    // Both sides must be positive: two negative overlaps would multiply to a positive area for a
    // display that the rectangle does not touch at all.
    if (w > 0 && h > 0 && w * h > bestArea) {
      bestArea = w * h;
      best = static_cast<MonitorHandle>(i + 1);
    }
  }
  return best;
}

std::optional<ScreenRect> SdlDisplaySystem::MonitorRect(MonitorHandle monitor) const {
  // Valid handles run from 1 to the display count. Ruling out 0 here also keeps the subtraction
  // below from wrapping.
  if (monitor == 0 || monitor > static_cast<MonitorHandle>(DisplayCount())) return std::nullopt;
  return Bounds(static_cast<int>(monitor - 1));
}

uint32_t SdlDisplaySystem::AdapterCount() const { return static_cast<uint32_t>(DisplayCount()); }

AdapterIdentifier SdlDisplaySystem::Identifier(uint32_t adapter) const {
  AdapterIdentifier id;
  id.description = renderer_;
  // Stable across runs for the same driver on the same display.
  const char* name = SDL_GetDisplayName(static_cast<int>(adapter));
  const uint64_t a = Fnv1a(renderer_);
  // Seeding with the adapter number keeps two displays of the same name apart. It also ties the id
  // to SDL's display order.
  const uint64_t b = Fnv1a(name ? name : "", a ^ adapter);
  for (int i = 0; i < 8; ++i) {
    // The renderer's hash fills bytes 0 to 7 and the display's hash bytes 8 to 15, lowest byte
    // first. Shifting rather than copying memory gives the same id on any byte order.
    id.deviceIdentifier[static_cast<size_t>(i)] = static_cast<uint8_t>(a >> (8 * i));
    id.deviceIdentifier[static_cast<size_t>(8 + i)] = static_cast<uint8_t>(b >> (8 * i));
  }
  return id;
}

DisplayMode SdlDisplaySystem::DesktopMode(uint32_t adapter) const {
  SDL_DisplayMode mode{};
  if (SDL_GetDesktopDisplayMode(static_cast<int>(adapter), &mode) != 0) return {};
  return {static_cast<uint32_t>(mode.w), static_cast<uint32_t>(mode.h), static_cast<uint32_t>(mode.refresh_rate),
          FromSdlFormat(mode.format)};
}

MonitorHandle SdlDisplaySystem::AdapterMonitor(uint32_t adapter) const {
  return adapter < AdapterCount() ? static_cast<MonitorHandle>(adapter + 1) : 0;
}

// Merges the common sizes, SDL's modes and the desktop mode into one sorted list without repeats.
// Each entry carries the requested format instead of SDL's, so a size and rate that SDL lists in
// several pixel formats appears once.
std::vector<DisplayMode> SdlDisplaySystem::Modes(uint32_t adapter, D3DFORMAT format) const {
  std::vector<DisplayMode> modes;
  if (!IsBackBufferFormat(format) || adapter >= AdapterCount()) return modes;
  const DisplayMode desktop = DesktopMode(adapter);
  auto add = [&](uint32_t w, uint32_t h, uint32_t rate) {
    const DisplayMode m{w, h, rate, format};
    if (std::find(modes.begin(), modes.end(), m) == modes.end()) modes.push_back(m);
  };
  // Both dimensions must fit. On a 1366x768 desktop, 1280x720 is offered but 1280x1024 is not, as
  // 1024 exceeds 768.
  for (auto [w, h] : kCommonSizes)
    if (w <= desktop.width && h <= desktop.height) add(w, h, desktop.refreshRate);
  const int count = SDL_GetNumDisplayModes(static_cast<int>(adapter));
  for (int i = 0; i < count; ++i) {
    SDL_DisplayMode mode{};
    if (SDL_GetDisplayMode(static_cast<int>(adapter), i, &mode) == 0)
      add(static_cast<uint32_t>(mode.w), static_cast<uint32_t>(mode.h), static_cast<uint32_t>(mode.refresh_rate));
  }
  // Ensures the desktop's own mode is in the list even when SDL enumerates nothing.
  add(desktop.width, desktop.height, desktop.refreshRate);
  std::sort(modes.begin(), modes.end(), [](const DisplayMode& a, const DisplayMode& b) {
    return std::tie(a.width, a.height, a.refreshRate) < std::tie(b.width, b.height, b.refreshRate);
  });
  return modes;
}

bool SdlDisplaySystem::HasDevice(uint32_t adapter, DeviceType type) const {
  if (adapter >= AdapterCount()) return false;
  // An adapter has exactly one device type, the same for all adapters, since they share one
  // renderer.
  return type == (software_ ? DeviceType::Software : DeviceType::Hardware);
}

std::optional<DeviceCaps> SdlDisplaySystem::Caps(uint32_t adapter, DeviceType type) const {
  if (!HasDevice(adapter, type)) return std::nullopt;
  DeviceCaps caps;
  caps.adapterOrdinal = adapter;
  caps.deviceType = type;
  caps.hardwareTransformAndLighting = true;
  caps.pureDevice = false;
  caps.bumpEnvMap = true;  // the fixed-function emulation has it
  return caps;
}

bool SdlDisplaySystem::CheckDeviceType(uint32_t adapter, DeviceType type, D3DFORMAT displayFormat,
                                       D3DFORMAT backBufferFormat, bool windowed) const {
  (void)windowed;
  // The display format must be a back-buffer format too, so a 16-bit one such as D3DFMT_R5G6B5 is
  // refused.
  return HasDevice(adapter, type) && IsBackBufferFormat(displayFormat) && IsBackBufferFormat(backBufferFormat);
}

bool SdlDisplaySystem::CheckDeviceFormat(uint32_t adapter, DeviceType type, D3DFORMAT adapterFormat, uint32_t usage,
                                         ResourceKind kind, D3DFORMAT format) const {
  (void)adapterFormat;
  (void)kind;
  if (!HasDevice(adapter, type)) return false;
  // With the depth-stencil bit set only these three formats pass; the texture formats below are
  // not considered.
  if (usage & kUsageDepthStencil) return format == D3DFMT_D16 || format == D3DFMT_D24S8 || format == D3DFMT_D24X8;
  // Every texture format the device creates: the uncompressed ones and the decoded DXT ones.
  return BytesPerTexel(format) != 0 || format == D3DFMT_DXT1 || format == D3DFMT_DXT3 || format == D3DFMT_DXT5;
}

bool SdlDisplaySystem::CheckDepthStencilMatch(uint32_t adapter, DeviceType type, D3DFORMAT, D3DFORMAT,
                                              D3DFORMAT depthStencilFormat) const {
  // The colour formats have no say here. X8R8G8B8 merely fills a parameter that CheckDeviceFormat
  // ignores.
  return CheckDeviceFormat(adapter, type, D3DFMT_X8R8G8B8, kUsageDepthStencil, ResourceKind::Surface,
                           depthStencilFormat);
}

DeviceCreation SdlDisplaySystem::CreateDevice(uint32_t adapter, DeviceType type, WindowId focusWindow,
                                              uint32_t behaviour, const PresentParameters& parameters) {
  (void)behaviour;
  DeviceCreation result;
  if (!HasDevice(adapter, type)) {
    result.code = 0x8876086C;  // invalid call: no such device
    return result;
  }
  // The device window takes precedence; the focus window is used only when none is given.
  const WindowId window = parameters.deviceWindow ? parameters.deviceWindow : focusWindow;
  // A windowed device passes 0 by 0 and so follows the window's drawable size, whatever
  // back-buffer size was asked for. A full-screen one keeps the requested size.
  const bool sized = !parameters.windowed;
  auto device = OpenWindowDevice(window, sized ? parameters.backBufferWidth : 0,
                                 sized ? parameters.backBufferHeight : 0);
  if (!device) {
    result.code = 0x8876017C;  // out of video memory: lets the full-screen unit step down
    return result;
  }
  result.device = std::move(device);
  return result;
}

std::unique_ptr<SdlRenderDevice> OpenWindowDevice(WindowId window, uint32_t width, uint32_t height,
                                                  std::string* error) {
  SDL_Window* sdlWindow = SDL_GetWindowFromID(static_cast<uint32_t>(window));
  if (!sdlWindow) {
    if (error) *error = "no such window";
    return nullptr;
  }
  // The context comes first because the device is built on it. If a later step fails, the
  // unique_ptr frees what was made so far. SdlRenderDevice declares the device after the context,
  // so the device is destroyed first.
  auto result = std::make_unique<SdlRenderDevice>();
  result->context = SdlGlContext::Create(sdlWindow, error);
  if (!result->context) return nullptr;
  D3DPRESENT_PARAMETERS parameters;
  parameters.BackBufferWidth = width;
  parameters.BackBufferHeight = height;
  result->device = Device::Create(result->context, parameters, error);
  if (!result->device) return nullptr;
  return result;
}

bool InitVideo(std::string* error) {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    if (error) *error = SDL_GetError();
    return false;
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* requested = std::getenv("SDL_VIDEODRIVER");
  // SDL_Init succeeds with these drivers as well, so success alone does not prove that anything
  // will be seen.
  const bool standIn = driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
  // An empty SDL_VIDEODRIVER counts as no request. With it set to "dummy" the driver is accepted;
  // with it unset the same driver is refused.
  if (standIn && !(requested && *requested)) {
    // Undoes the successful SDL_Init, so that a false result leaves SDL shut down.
    SDL_Quit();
    if (error) *error = "DISPLAY is not set (start it inside an X11 or Wayland session)";
    return false;
  }
  return true;
}

}  // namespace lumen
