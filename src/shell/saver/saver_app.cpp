#include "shell/saver/saver_app.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <memory>
#include <thread>
#include <vector>

#include "platform/audio.h"
#include "platform/device.h"
#include "platform/font.h"
#include "shell/display/device_choice.h"
#include "shell/saver/error_panel.h"
#include "shell/display/foreign_window.h"
#include "shell/saver/saver_input.h"
#include "shell/saver/saver_mode_errors.h"
#include "shell/saver/scene_unit.h"
#include "shell/display/screen_choices.h"
#include "shell/display/sdl_display.h"
#include "shell/settings/settings_store.h"
#include "shell/saver/string_table.h"
#include "shell/saver/suspend_watch.h"
#include "shell/saver/termination.h"
#include "shell/settings/user_settings.h"

namespace lumen {

namespace {

// Slept once per pass of the loop, which caps drawing at about 33 frames a second.
constexpr auto kIdleSleep = std::chrono::milliseconds(30);
constexpr auto kPreviewWait = std::chrono::milliseconds(500);
constexpr int kTestClientWidth = 600, kTestClientHeight = 400;

// One window of the saver and, while in error mode, the device its panel is drawn with.
struct SaverWindow {
  SDL_Window* window = nullptr;
  bool foreign = false;
  // Index into the monitor table; compared with a unit's monitorIndex to tell whether a scene is
  // drawn in this window.
  int monitorIndex = -1;
  ErrorPanelMotion panel;
  // Also used outside error mode, to paint a window without a render unit black.
  std::unique_ptr<SdlRenderDevice> panelDevice;
  // Keeps a reference to the device in panelDevice, so it must be destroyed before it; the
  // declaration order and the destructor both see to that.
  std::unique_ptr<ErrorPanelPainter> painter;
  bool needsPaint = true;
};

class Saver {
 public:
  Saver(const SaverRun& run, SettingsStore& settings) : run_(run), settings_(settings), input_(run.mode) {}
  ~Saver();
  int Run();

 private:
  void Initialize();
  bool Prepare();
  uint32_t OpenSaverWindows();
  void ShowSaverWindows();
  void SetError(uint32_t code, const std::string& reason = {});
  void HandleEvent(const SDL_Event& event);
  void EndIf(SaverInput input, int32_t x = 0, int32_t y = 0);
  void RenderFrame();
  bool MakeUnitCurrent(size_t index);
  void UpdateErrorPanel();
  void PaintUnusedMonitors();
  void StopSaver();
  void ReleaseDevices();
  float Seconds() const;
  Device& UnitDevice(size_t index) { return *static_cast<SdlRenderDevice&>(*units_[index].device).device; }

  const SaverRun& run_;
  SettingsStore& settings_;
  SaverInputRules input_;
  std::unique_ptr<SdlDisplaySystem> system_;
  DisplayTables tables_;
  std::vector<SaverWindow> windows_;
  std::vector<RenderUnit> units_;
  std::vector<std::unique_ptr<SceneUnit>> scenes_;
  SceneSource source_;
  ScreenRect renderTotal_;
  SuspendWatch suspend_;
  bool framePresented_ = false;  // the units' back buffers hold a presented frame
  bool errorMode_ = false;
  uint32_t errorCode_ = kOk;
  std::u16string errorText_;
  bool running_ = true;
  bool focusLost_ = false;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point lastPanelStep_{};
  bool panelClockStarted_ = false;
};

Saver::~Saver() {
  // Scenes and units go first, then for each window the painter, its device and the window itself,
  // so nothing outlives what it draws on.
  ReleaseDevices();
  for (SaverWindow& w : windows_) {
    w.painter.reset();
    w.panelDevice.reset();
    if (w.window) SDL_DestroyWindow(w.window);
  }
}

float Saver::Seconds() const {
  return static_cast<float>(std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count());
}

void Saver::SetError(uint32_t code, const std::string& reason) {
  if (errorMode_) return;  // the first failure is the one shown
  errorMode_ = true;
  errorCode_ = code;
  // A document that could not be read says why: the reason the unit gives
  // ("the document is empty") is only a consequence of it.
  std::string why = run_.documentProblem.empty() || code != kErrMediaLoad ? reason : run_.documentProblem;
  // The file's own read errors name it already ("/x is a directory").
  if (!why.empty() && run_.documentProblem.empty() && !run_.documentName.empty()) why = run_.documentName + ": " + why;
  const std::string text(GetErrorText(code).text);
  // The blank line between message and reason is kept when the panel wraps the text.
  errorText_ = Utf16(why.empty() ? text : text + "\n\n" + why);
  std::cerr << "lumen-scene: " << text << (why.empty() ? "" : " (" + why + ")") << '\n';
}

// Our own windows are made hidden: ShowSaverWindows shows them once their
// first picture is drawn.
uint32_t Saver::OpenSaverWindows() {
  const uint32_t gl = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
  if (run_.mode == SaverMode::Preview) {
    SaverWindow w;
    w.window = OpenForeignWindow(*run_.previewWindow);
    w.foreign = true;
    w.monitorIndex = 0;
    if (!w.window) {
      std::cerr << "lumen-scene: cannot draw into window " << *run_.previewWindow << ": " << SDL_GetError() << '\n';
      return kErrFail;
    }
    windows_.push_back(std::move(w));
  } else if (run_.mode == SaverMode::FullScreen) {
    for (size_t m = 0; m < tables_.monitors.size(); ++m) {
      MonitorRecord& monitor = tables_.monitors[m];
      if (monitor.handle == 0) continue;
      const ScreenRect& r = monitor.rect;
      SaverWindow w;
      // Made the monitor's size and full screen once shown (ShowSaverWindows).
      w.window = SDL_CreateWindow("Lumen Scene", r.left, r.top, r.Width(), r.Height(),
                                  gl | SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_SKIP_TASKBAR);
      if (!w.window) return kErrFail;
      w.monitorIndex = static_cast<int>(m);
      monitor.window = SDL_GetWindowID(w.window);
      windows_.push_back(std::move(w));
    }
    SDL_ShowCursor(SDL_DISABLE);
  } else {
    SaverWindow w;
    w.window = SDL_CreateWindow("Lumen Scene", 50, 50, kTestClientWidth, kTestClientHeight, gl);
    if (!w.window) return kErrFail;
    w.monitorIndex = 0;
    windows_.push_back(std::move(w));
  }
  if (windows_.empty()) return kErrFail;
  if (run_.mode != SaverMode::FullScreen && !tables_.monitors.empty())
    tables_.monitors[0].window = SDL_GetWindowID(windows_[0].window);
  int w = 0, h = 0;
  SDL_GetWindowSize(windows_[0].window, &w, &h);
  renderTotal_ = {0, 0, w, h};
  return kOk;
}

void Saver::Initialize() {
  const bool unitsMade = Prepare();
  ShowSaverWindows();
  // Restoring the units' objects starts the sound device (silently absent
  // without one): the slow rest of the start-up comes after the first picture.
  if (unitsMade) OpenAudioDevice();
}

// Everything slow of the start-up that comes before its first picture (the
// GL contexts, the devices, the loading picture's texture and programs) is
// done while our windows are still hidden, so that a window appears with its
// picture in it rather than empty until the first present. True when the
// render units were made.
bool Saver::Prepare() {
  std::string error;
  system_ = SdlDisplaySystem::Create(&error);
  if (!system_) {
    std::cerr << "lumen-scene: " << error << '\n';
    SetError(kErrNoDirect3D);
  }
  if (system_) tables_.monitors = ScanMonitors(*system_);
  if (tables_.monitors.empty()) tables_.monitors.push_back({});
  if (uint32_t code = OpenSaverWindows(); IsFailure(code)) SetError(code);
  if (run_.mode == SaverMode::Preview) {
    // The preview waits half a second before it makes its device.
    const auto until = std::chrono::steady_clock::now() + kPreviewWait;
    while (running_ && std::chrono::steady_clock::now() < until) {
      SDL_Event event;
      while (SDL_PollEvent(&event)) HandleEvent(event);
      std::this_thread::sleep_for(kIdleSleep);
    }
  }
  if (errorMode_ || !system_) return false;

  const DeviceContext context = SaverDeviceContext(*system_);
  EnumerateDevices(context, tables_);
  if (PickBestAdapter(tables_) < 0) {
    SetError(kErrNoCompatibleDevices);
    return false;
  }
  LoadSettings(settings_, tables_);

  source_.document = run_.document;
  source_.pictures = run_.pictures;
  source_.picturePosition = run_.picturePosition.value_or(StoredPicturePosition(settings_));
  SoundSettings sound = ReadSoundSettings(settings_);
  if (run_.volume) sound.volume = *run_.volume;
  if (run_.mute) sound.mute = 1;
  source_.levels = {sound.volume, sound.mute};
  source_.music = run_.music;

  const WindowId mainWindow = SDL_GetWindowID(windows_[0].window);
  UnitCreation creation =
      CreateRenderUnits(context, tables_, run_.mode, mainWindow, renderTotal_, &settings_, kSaverKeyPath);
  units_ = std::move(creation.units);
  if (creation.error != kOk) {
    SetError(creation.error);
    return false;
  }
  for (size_t i = 0; i < units_.size(); ++i) {
    scenes_.push_back(std::make_unique<SceneUnit>(&UnitDevice(i)));
    units_[i].objectsCreated = true;
    units_[i].objectsRestored = true;
  }
  PaintUnusedMonitors();
  // The loading picture is drawn as soon as the windows have their devices.
  // The slow rest (the sound device, the document and its pictures next
  // frame) comes after it is shown.
  RenderFrame();
  return true;
}

void Saver::ShowSaverWindows() {
  const bool ours = std::any_of(windows_.begin(), windows_.end(), [](const SaverWindow& w) { return !w.foreign; });
  if (!ours) return;  // another program's window: it has been on the screen all along
  // In error mode the panel is drawn before its window appears, as a scene is.
  if (errorMode_) UpdateErrorPanel();
  for (const SaverWindow& w : windows_)
    if (w.window && !w.foreign) SDL_ShowWindow(w.window);
  // A window system keeps no picture of a window that is not mapped: what
  // was presented while hidden is presented again now that it can be seen.
  // The devices still hold it in their back buffers.
  for (SaverWindow& w : windows_) {
    if (!w.panelDevice) continue;
    w.panelDevice->device->MakeCurrent();
    w.panelDevice->device->Present();
  }
  if (framePresented_ && !errorMode_) {
    for (size_t i = 0; i < units_.size(); ++i) {
      if (MakeUnitCurrent(i)) UnitDevice(i).Present();
    }
  }
  // Asking the window manager for full screen comes last: SDL then waits for
  // it to answer (a tenth of a second on X11 when no window manager does),
  // and the windows hold their pictures meanwhile, not nothing.
  if (run_.mode == SaverMode::FullScreen)
    for (const SaverWindow& w : windows_)
      if (w.window && !w.foreign) SDL_SetWindowFullscreen(w.window, SDL_WINDOW_FULLSCREEN_DESKTOP);
}

// A monitor the user chose to leave black (or whose device could not be
// opened) keeps its saver window, painted black.
void Saver::PaintUnusedMonitors() {
  for (SaverWindow& w : windows_) {
    bool used = false;
    for (const RenderUnit& unit : units_) used = used || unit.monitorIndex == w.monitorIndex;
    if (used) continue;
    // Opened on first need and kept, so later expose events and the error panel reuse it.
    if (!w.panelDevice) w.panelDevice = OpenWindowDevice(SDL_GetWindowID(w.window), 0, 0);
    // A device that will not open is not an error here; the next call tries again.
    if (!w.panelDevice) continue;
    Device& device = *w.panelDevice->device;
    device.MakeCurrent();
    device.Clear(D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    device.Present();
  }
}

bool Saver::MakeUnitCurrent(size_t index) {
  Device& device = UnitDevice(index);
  if (!device.MakeCurrent()) return false;
  return true;
}

void Saver::RenderFrame() {
  const float time = Seconds();
  for (size_t i = 0; i < units_.size() && !errorMode_; ++i) {
    if (!MakeUnitCurrent(i)) continue;
    const uint32_t recovered = scenes_[i]->RecoverDevice();
    if (recovered == static_cast<uint32_t>(D3DERR_DEVICELOST)) return;  // nothing more is drawn or shown this frame
    if (recovered != kOk) {
      SetError(recovered);
      return;
    }
    if (uint32_t code = scenes_[i]->RenderUnit(source_, time); code != kOk) SetError(code, scenes_[i]->LoadProblem());
  }
  if (errorMode_) return;
  for (size_t i = 0; i < units_.size(); ++i) {
    if (MakeUnitCurrent(i)) UnitDevice(i).Present();
  }
  framePresented_ = true;
}

void Saver::ReleaseDevices() {
  for (size_t i = 0; i < units_.size(); ++i) {
    // A scene's device objects are released with its own device current. The index check covers
    // units that never got a scene because start-up failed.
    if (i < scenes_.size() && units_[i].objectsRestored && MakeUnitCurrent(i)) {
      scenes_[i]->ReleaseDeviceObjects();
      units_[i].objectsRestored = false;
    }
    units_[i].objectsCreated = false;
  }
  // Must come before units_ is cleared, because the scenes point to the units' devices. With both
  // lists empty, a repeated call does nothing.
  scenes_.clear();  // each scene's resources go with the device they were made on
  units_.clear();
}

void Saver::UpdateErrorPanel() {
  // The scenes' devices are given up before the panel opens its own on the same windows.
  if (!units_.empty()) ReleaseDevices();
  const auto now = std::chrono::steady_clock::now();
  // The first call passes 0 seconds, as there is no earlier step to measure from.
  const float dt = panelClockStarted_ ? std::chrono::duration<float>(now - lastPanelStep_).count() : 0.0f;
  lastPanelStep_ = now;
  panelClockStarted_ = true;
  if (errorText_.empty()) errorText_ = Utf16(GetErrorText(errorCode_).text);
  const bool preview = run_.mode == SaverMode::Preview;
  for (SaverWindow& w : windows_) {
    int width = 0, height = 0;
    SDL_GetWindowSize(w.window, &width, &height);
    // Full screen: the window covers its monitor; otherwise the window's client area.
    const ScreenRect area = run_.mode == SaverMode::FullScreen ? ScreenRect{0, 0, width, height} : renderTotal_;
    // The flag is only ever set here, and cleared after presenting. If the device cannot be
    // opened, the paint stays due and is tried again on the next pass.
    if (w.panel.Step(area, dt, preview)) w.needsPaint = true;
    if (!w.needsPaint) continue;
    if (!w.panelDevice) w.panelDevice = OpenWindowDevice(SDL_GetWindowID(w.window), 0, 0);
    if (!w.panelDevice) continue;
    if (!w.painter) w.painter = std::make_unique<ErrorPanelPainter>(*w.panelDevice->device);
    Device& device = *w.panelDevice->device;
    device.MakeCurrent();
    if (device.BeginScene() == D3D_OK) {
      w.painter->Paint(w.panel.Rect(), errorText_);
      device.EndScene();
    }
    device.Present();
    w.needsPaint = false;
  }
}

void Saver::StopSaver() {
  // Our own windows go first, so the desktop is back at once while the
  // scenes are taken down (a decode in flight may take a moment to stop on
  // a busy machine). A window of another program stays as it is.
  for (const SaverWindow& w : windows_)
    if (w.window && !w.foreign) SDL_HideWindow(w.window);
  ReleaseDevices();
  CloseAudioDevice();
  running_ = false;
}

void Saver::EndIf(SaverInput input, int32_t x, int32_t y) {
  // Once stopped, events still in the queue are ignored and do not reach the input rules.
  if (running_ && input_.Ends(input, x, y)) StopSaver();
}

void Saver::HandleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT: EndIf(SaverInput::WindowClosed); break;
    case SDL_KEYDOWN: EndIf(SaverInput::KeyDown); break;
    case SDL_MOUSEBUTTONDOWN:
      // Only these three buttons count; others are ignored.
      if (event.button.button == SDL_BUTTON_LEFT || event.button.button == SDL_BUTTON_RIGHT ||
          event.button.button == SDL_BUTTON_MIDDLE)
        EndIf(SaverInput::ButtonDown);
      break;
    case SDL_MOUSEMOTION: EndIf(SaverInput::MouseMove, event.motion.x, event.motion.y); break;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE: EndIf(SaverInput::WindowClosed); break;
        // Focus moving between our own windows is not a deactivation: decide after the batch.
        case SDL_WINDOWEVENT_FOCUS_LOST: focusLost_ = true; break;
        // When focus moves from one saver window to another, the gain cancels the loss before Run
        // looks at the flag.
        case SDL_WINDOWEVENT_FOCUS_GAINED: focusLost_ = false; break;
        case SDL_WINDOWEVENT_EXPOSED:
          // Makes the error panel repaint even when it has not moved, as in the preview, where it
          // stays put.
          for (SaverWindow& w : windows_)
            if (SDL_GetWindowID(w.window) == event.window.windowID) w.needsPaint = true;
          if (!errorMode_) PaintUnusedMonitors();
          break;
        default: break;
      }
      break;
    default: break;
  }
}

int Saver::Run() {
  Initialize();
  // With a window open, the saver instead runs on, shows the panel, and returns 0 when it ends.
  if (errorMode_ && windows_.empty()) return 1;  // nowhere to show the panel
  if (run_.mode == SaverMode::FullScreen) suspend_.Start();
  while (running_) {
    SDL_Event event;
    // The queue is emptied, one event per pass, before anything below runs, so the focus check
    // sees the outcome of the whole batch.
    if (SDL_PollEvent(&event)) {
      HandleEvent(event);
      continue;
    }
    // A null keyboard focus means that none of our windows has it, so it went to another program.
    if (focusLost_ && !SDL_GetKeyboardFocus()) {
      focusLost_ = false;
      EndIf(SaverInput::Deactivate);
    }
    if (suspend_.SuspendRequested()) EndIf(SaverInput::Suspend);
    if (TerminationRequested()) StopSaver();  // a signal ends every mode
    // The host program may destroy its window at any time, so its existence is checked on every
    // pass.
    if (run_.mode == SaverMode::Preview && !ForeignWindowExists(windows_[0].window, *run_.previewWindow))
      EndIf(SaverInput::WindowClosed);
    if (!running_) break;
    std::this_thread::sleep_for(kIdleSleep);
    if (errorMode_) {
      UpdateErrorPanel();
    } else if (run_.splashHoldMs && scenes_.size() && scenes_[0]->SplashShown() && !scenes_[0]->Loaded() &&
               Seconds() * 1000.0f < static_cast<float>(run_.splashHoldMs)) {
      continue;  // tests look at the loading picture before the scene loads
    } else {
      RenderFrame();
    }
  }
  return 0;
}

}  // namespace

int RunSaverLoop(const SaverRun& run, SettingsStore& settings) {
  WatchTerminationSignals();
  if (std::string error; !InitVideo(&error)) {
    std::cerr << "lumen-scene: no display: " << error << '\n';
    return 1;
  }
  // A wrong id would end in Xlib's BadWindow report from deep inside SDL.
  if (run.mode == SaverMode::Preview && run.previewWindow && !ForeignWindowPresent(*run.previewWindow)) {
    std::cerr << "lumen-scene: there is no window 0x" << std::hex << *run.previewWindow << std::dec << " ("
              << *run.previewWindow << ") to draw into\n";
    // No Saver exists yet on this path, so only SDL has to be shut down.
    SDL_Quit();
    return 1;
  }
  int code = 1;
  {
    // The block ends the Saver's life before SDL_Quit, since its destructor still destroys SDL
    // windows and devices.
    Saver saver(run, settings);
    code = saver.Run();
  }
  SDL_Quit();
  return code;
}

}  // namespace lumen
