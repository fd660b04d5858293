// The display system over SDL2: one SDL video display is one monitor and one
// adapter; the OpenGL driver is the adapter's device, reported as hardware,
// or as the software device when it is a software rasteriser (Mesa's
// llvmpipe or softpipe). Display modes are not switched: a full-screen unit's
// mode becomes the size of its back buffer, which is scaled to the monitor
// when it is shown. Besides the display's own modes every common size up to
// the desktop's is offered, so a user can choose a lower rendering resolution.
#pragma once

#include <memory>
#include <string>

#include "platform/device.h"
#include "platform/sdl_gl_context.h"
#include "shell/display/adapters.h"

namespace lumen {

// A created device: the window's GL context and the graphics device over it.
class SdlRenderDevice final : public RenderDevice {
 public:
  std::shared_ptr<SdlGlContext> context;
  std::unique_ptr<Device> device;
};

// True for renderer strings of software rasterisers.
bool IsSoftwareRenderer(std::string_view renderer);

class SdlDisplaySystem final : public DisplaySystem {
 public:
  // Needs SDL's video subsystem. Opens a hidden window once to learn the GL
  // renderer; null (with the reason) when no OpenGL 3.3 context can be made.
  static std::unique_ptr<SdlDisplaySystem> Create(std::string* error = nullptr);

  const std::string& Renderer() const { return renderer_; }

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
  SdlDisplaySystem() = default;
  bool HasDevice(uint32_t adapter, DeviceType type) const;

  std::string renderer_;
  bool software_ = false;
};

// Opens a graphics device on an SDL window made with SDL_WINDOW_OPENGL.
// Width and height 0 take the window's drawable size.
std::unique_ptr<SdlRenderDevice> OpenWindowDevice(WindowId window, uint32_t width, uint32_t height,
                                                  std::string* error = nullptr);

// Starts SDL's video on a real display. Without a window system ($DISPLAY
// or $WAYLAND_DISPLAY) SDL would fall back to a stand-in driver that shows
// nothing and the program would run unseen; such drivers are taken only when
// SDL_VIDEODRIVER asks for them. False, with the reason, otherwise.
bool InitVideo(std::string* error);

}  // namespace lumen
