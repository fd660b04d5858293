// lumen-scene as a user meets it, on a virtual X server of its own: the test
// window shows the loading picture and then the scene; full screen ends on a
// key or on the sixth distinct mouse move while the test window ignores
// both; a broken document shows the error panel; the preview draws into a
// window the test made and ends when that window goes away.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "document/document_source.h"
#include "platform/device.h"
#include "platform/egl_context.h"
#include "platform/golden.h"
#include "platform/png_io.h"
#include "platform/surface_ops.h"
#include "builtin/builtin_resources.h"
#include "catalog/class_catalog.h"
#include "shell/saver/scene_unit.h"
#include "shell/shell_test_support.h"
#include "shell/display/screen_choices.h"
#include "shell/settings/settings_store.h"
#include "shell/saver/splash.h"
#include "support/tile_pictures.h"
#include "support/sanitizer.h"
#include "shell/settings/user_settings.h"

// Xlib last: its macros (Bool, Status, None) would clash with our names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

extern char** environ;

namespace lumen {
namespace {

using namespace std::chrono_literals;
using testing::ColorDistance;
using testing::PixelAt;

constexpr int kTestX = 50, kTestY = 50, kTestWidth = 600, kTestHeight = 400;
constexpr int kScreenWidth = 1024, kScreenHeight = 768;

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (condition()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return condition();
}

// A child process with its own environment additions; killed if still running at the end.
class Child {
 public:
  // `output`, when given, receives the child's stdout and stderr.
  Child(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
        const std::filesystem::path& output = {}) {
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      if (!env.count(entry.substr(0, entry.find('=')))) environment.push_back(entry);
    }
    for (const auto& [k, v] : env) environment.push_back(k + "=" + v);
    std::vector<char*> argv, envp;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!output.empty()) {
      posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Child() {
    if (Running()) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool Started() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }
  void Signal(int signal) {
    if (pid_ > 0) kill(pid_, signal);
  }
  bool Running() {
    if (pid_ <= 0 || status_) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      status_ = status;
      return false;
    }
    return true;
  }
  // The exit code once the process ended on its own within `limit`.
  std::optional<int> ExitCodeWithin(std::chrono::milliseconds limit) {
    WaitFor([&] { return !Running(); }, limit);
    if (!status_ || !WIFEXITED(*status_)) return std::nullopt;
    return WEXITSTATUS(*status_);
  }

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// Xvfb on a free display number, with a client connection for the test.
class VirtualScreen {
 public:
  VirtualScreen() {
    int fds[2];
    if (pipe(fds) != 0) return;
    const std::string fd = std::to_string(fds[1]);
    const std::string size = std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24";
    server_ = std::make_unique<Child>(
        std::vector<std::string>{"Xvfb", "-displayfd", fd, "-screen", "0", size, "-nolisten", "tcp"},
        std::map<std::string, std::string>{});
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) return;
    name_ = ":" + number;
    display_ = XOpenDisplay(name_.c_str());
  }
  ~VirtualScreen() {
    if (display_) XCloseDisplay(display_);
  }
  Display* display() const { return display_; }
  const std::string& name() const { return name_; }
  Window root() const { return DefaultRootWindow(display_); }

  Image Capture(Window window, int x, int y, int width, int height) const {
    Image image;
    image.width = static_cast<uint32_t>(width);
    image.height = static_cast<uint32_t>(height);
    image.format = D3DFMT_A8R8G8B8;
    image.pixels.assign(size_t(width) * size_t(height) * 4, 0);
    XImage* shot = XGetImage(display_, window, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
                             AllPlanes, ZPixmap);
    if (!shot) return image;
    for (int row = 0; row < height; ++row)
      for (int col = 0; col < width; ++col) {
        const uint32_t argb = 0xFF000000u | static_cast<uint32_t>(XGetPixel(shot, col, row) & 0xFFFFFF);
        std::memcpy(image.pixels.data() + (size_t(row) * size_t(width) + size_t(col)) * 4, &argb, 4);
      }
    XDestroyImage(shot);
    return image;
  }
  Image CaptureTestWindow() const { return Capture(root(), kTestX, kTestY, kTestWidth, kTestHeight); }

  void Key() const {
    const KeyCode code = XKeysymToKeycode(display_, XK_a);
    XTestFakeKeyEvent(display_, code, True, 0);
    XTestFakeKeyEvent(display_, code, False, 0);
    XFlush(display_);
  }
  void MoveTo(int x, int y) const {
    XTestFakeMotionEvent(display_, -1, x, y, 0);
    XFlush(display_);
  }
  // The top-level window at that position and size, if one is mapped.
  std::optional<Window> FindWindow(int x, int y, int width, int height) const {
    Window rootReturn, parent, *children = nullptr;
    unsigned count = 0;
    std::optional<Window> found;
    if (!XQueryTree(display_, root(), &rootReturn, &parent, &children, &count)) return found;
    for (unsigned i = 0; i < count && !found; ++i) {
      XWindowAttributes a;
      if (XGetWindowAttributes(display_, children[i], &a) && a.map_state == IsViewable && a.x == x && a.y == y &&
          a.width == width && a.height == height)
        found = children[i];
    }
    if (children) XFree(children);
    return found;
  }
  // What a window manager sends when the user clicks the close button.
  void Close(Window window) const {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, window, False, NoEventMask, &event);
    XFlush(display_);
  }

 private:
  std::unique_ptr<Child> server_;
  std::string name_;
  Display* display_ = nullptr;
};

std::string ReadLog(const std::filesystem::path& file) { return testing_support::ReadTextFile(file); }

int LitPixels(const Image& image) {
  int lit = 0;
  for (uint32_t y = 0; y < image.height; ++y)
    for (uint32_t x = 0; x < image.width; ++x)
      if ((PixelAt(image, x, y) & 0xFFFFFF) != 0) ++lit;
  return lit;
}

// Pixels further apart than `tolerance` in some channel.
int DifferingPixels(const Image& a, const Image& b, int tolerance) {
  if (a.width != b.width || a.height != b.height) return int(a.width * a.height);
  int differing = 0;
  for (uint32_t y = 0; y < a.height; ++y)
    for (uint32_t x = 0; x < a.width; ++x)
      if (ColorDistance(PixelAt(a, x, y), PixelAt(b, x, y)) > tolerance) ++differing;
  return differing;
}

// A still scene: one slide of the default picture, camera off, so every frame is the same.
constexpr const char* kStillScene = R"({
  "format": "lumen-scene document", "versionString": "ORV v 4.0.0",
  "root": {"class": "QV_SlideShow_Light", "version": 1, "slides": [
    {"class": "QV_SlideContainer", "version": 4, "fadeInTime": 1, "fadeOutTime": 1, "showTime": 30,
     "unnamedInteger": 0, "slideName": "Still", "slideTime": 800,
     "layer": {"class": "QV_2D_Light", "version": 3, "picture": {"path": "common_res.dll", "stamp": 5},
               "camera": {"class": "QVM_Camera", "version": 2, "cameraAnimation": 0, "zoom": 100,
                          "panSpeed": 50, "borderPicture": {"path": "common_res.dll", "stamp": 6}}},
     "objectDescriptions": [], "soundDescriptions": []}],
    "audioFiles": []},
  "store": {"class": "QV_DocResManager", "version": 3, "pictures": [], "frameTimes": [], "rawFiles": [], "guidPictures": []}
})";

class SaverEndToEnd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    RegisterProgramLibraries();
    RegisterAllClasses();
  }
  void SetUp() override {
    if (!screen_.display()) GTEST_SKIP() << "Xvfb could not be started";
  }
  std::unique_ptr<Child> Launch(std::vector<std::string> args, std::map<std::string, std::string> env = {},
                                const std::filesystem::path& output = {}) {
    args.insert(args.begin(), LUMEN_SCENE_PROGRAM);
    env.try_emplace("DISPLAY", screen_.name());
    env["XDG_CONFIG_HOME"] = (config_.Path() / "config").string();
    env.try_emplace("SDL_AUDIODRIVER", "dummy");
    env.try_emplace("XSCREENSAVER_WINDOW", "");  // set but empty counts as unset
    // Under the sanitizers the program still stops at any memory error, but
    // its leak check at exit is off: the system's X11, D-Bus and GL libraries
    // leave allocations whose stacks the fast unwinder cannot attribute (so no
    // suppression matches them), and the slow unwinder makes llvmpipe too slow
    // to test. Our own code's leaks are checked by the in-process tests.
    if (const char* asan = std::getenv("ASAN_OPTIONS"))
      env.try_emplace("ASAN_OPTIONS", std::string(asan) + ":detect_leaks=0");
    auto child = std::make_unique<Child>(args, env, output);
    EXPECT_TRUE(child->Started());
    return child;
  }
  std::string StillScene() {
    const auto json = config_.Path() / "still.json";
    const auto qvd = config_.Path() / "still.qvd";
    testing_support::WriteTextFile(json, kStillScene);
    Child compose({LUMEN_SCENE_PROGRAM, "doc", "compose", json.string(), "-o", qvd.string()}, {});
    EXPECT_EQ(compose.ExitCodeWithin(20s), 0);
    return qvd.string();
  }
  // What the saver should show, drawn headless by the same code.
  static std::unique_ptr<Device> HeadlessDevice(uint32_t width, uint32_t height) {
    static std::shared_ptr<EglContext> context = EglContext::Create();
    D3DPRESENT_PARAMETERS pp;
    pp.BackBufferWidth = width;
    pp.BackBufferHeight = height;
    return context ? Device::Create(context, pp) : nullptr;
  }
  void Save(const Image& image, const std::string& name) {
    std::filesystem::create_directories(LUMEN_TEST_OUTPUT_DIR "/shell");
    WritePng(std::string(LUMEN_TEST_OUTPUT_DIR "/shell/") + name + ".png", image);
  }
  // Waits until the whole screen shows something (the full-screen saver is up).
  bool ScreenLit(std::chrono::milliseconds limit) {
    return WaitFor([&] { return LitPixels(screen_.Capture(screen_.root(), 0, 0, kScreenWidth, kScreenHeight)) >
                                kScreenWidth * kScreenHeight / 2; },
                   limit);
  }

  testing_support::TempDir config_;
  VirtualScreen screen_;
};

TEST_F(SaverEndToEnd, TestWindowShowsTheSplashThenTheSceneAndIgnoresInput) {
  const std::string document = StillScene();
  auto saver = Launch({"/t", "--document", document}, {{"LUMEN_SPLASH_HOLD_MS", "2500"}});

  // The loading picture, as the headless device draws it.
  auto device = HeadlessDevice(kTestWidth, kTestHeight);
  ASSERT_NE(device, nullptr);
  Splash splash;
  ASSERT_TRUE(splash.Draw(*device));
  const Image expectedSplash = device->ReadSurface(*device->GetBackBuffer());
  Image shown;
  EXPECT_TRUE(WaitFor([&] {
    shown = screen_.CaptureTestWindow();
    return DifferingPixels(shown, expectedSplash, 24) < 50;
  }, 10s)) << "the splash did not appear";
  Save(shown, "test_window_splash");

  // The scene, as the headless device draws it.
  SceneUnit unit(device.get());
  SceneSource source;
  source.document = LoadDocumentBytes(document);
  source.picturePosition = kFill;  // the default
  for (float t : {0.0f, 0.03f, 0.06f}) unit.RenderUnit(source, t);
  const Image expectedScene = device->ReadSurface(*device->GetBackBuffer());
  unit.ReleaseDeviceObjects();
  EXPECT_TRUE(WaitFor([&] {
    shown = screen_.CaptureTestWindow();
    return DifferingPixels(shown, expectedScene, 6) < kTestWidth * kTestHeight / 200;
  }, 15s)) << "the scene did not appear; differing pixels: " << DifferingPixels(shown, expectedScene, 6);
  Save(shown, "test_window_scene");

  // Keys and mouse moves do not end the test window.
  screen_.Key();
  for (int i = 1; i <= 8; ++i) screen_.MoveTo(kTestX + 20 * i, kTestY + 10 * i);
  std::this_thread::sleep_for(1s);
  EXPECT_TRUE(saver->Running());

  // Closing it does.
  auto window = screen_.FindWindow(kTestX, kTestY, kTestWidth, kTestHeight);
  ASSERT_TRUE(window);
  screen_.Close(*window);
  EXPECT_EQ(saver->ExitCodeWithin(5s), 0);
}

// What the start-up probe (tests/support/present_probe.c) saw of a run.
struct ProbeLog {
  // "hidden-present", "window", "present", "audio": when, in monotonic nanoseconds
  std::map<std::string, long long> at;
  Image firstPresent;                   // what was presented first, as the window shows it
};

ProbeLog ReadProbe(const std::filesystem::path& file) {
  ProbeLog log;
  std::istringstream lines(testing_support::ReadTextFile(file));
  std::string what;
  long long when = 0;
  while (lines >> what >> when) {
    log.at[what] = when;
    if (what != "present") continue;
    uint32_t width = 0, height = 0;
    lines >> width >> height;
    std::ifstream in(file.string() + ".rgba", std::ios::binary);
    std::vector<uint8_t> rgba(size_t(width) * height * 4);
    if (!in.read(reinterpret_cast<char*>(rgba.data()), static_cast<std::streamsize>(rgba.size()))) continue;
    log.firstPresent = {width, height, D3DFMT_A8R8G8B8, std::move(rgba)};
    for (size_t i = 0; i < log.firstPresent.pixels.size(); i += 4) std::swap(log.firstPresent.pixels[i], log.firstPresent.pixels[i + 2]);
  }
  return log;
}

// The saver's window appears with the loading picture in it: the picture is
// drawn (and presented) while the window is still hidden, and the first
// present after the window is shown is that picture. It is up before the
// slow part of the start-up: the sound device opens after it, the document
// loads after it.
TEST_F(SaverEndToEnd, TheWindowAppearsWithTheLoadingPictureBeforeTheSoundDeviceOpens) {
  struct Case {
    std::vector<std::string> args;
    uint32_t width, height;          // the window
    uint32_t bufferWidth, bufferHeight;  // the back buffer: full screen starts in 640 x 480, scaled to the monitor
  };
  const Case cases[] = {{{"/t"}, kTestWidth, kTestHeight, kTestWidth, kTestHeight},
                        {{"/s"}, kScreenWidth, kScreenHeight, 640, 480}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const auto probe = config_.Path() / ("probe" + c.args[0].substr(1) + ".txt");
    std::map<std::string, std::string> env = {{"LD_PRELOAD", LUMEN_PRESENT_PROBE},
                                              {"PRESENT_PROBE_FILE", probe.string()}};
    // The probe is not instrumented, so the sanitizer's runtime is not first in line.
    if (test_support::kAddressSanitizer) {
      const char* asan = std::getenv("ASAN_OPTIONS");
      env["ASAN_OPTIONS"] = std::string(asan ? asan : "") + ":detect_leaks=0:verify_asan_link_order=0";
    }
    auto saver = Launch(c.args, env);
    ProbeLog log;
    ASSERT_TRUE(WaitFor([&] { return (log = ReadProbe(probe)).at.count("audio") > 0; }, 30s))
        << "the sound device was never opened";
    saver->Signal(SIGTERM);
    EXPECT_EQ(saver->ExitCodeWithin(5s), 0);

    ASSERT_TRUE(log.at.count("window") && log.at.count("present")) << "no window or nothing presented";
    ASSERT_TRUE(log.at.count("hidden-present")) << "the window was shown before anything was drawn for it";
    EXPECT_LT(log.at["hidden-present"], log.at["window"]);
    EXPECT_LT(log.at["window"], log.at["present"]);
    EXPECT_LT(log.at["present"], log.at["audio"]) << "the sound device was opened before anything was shown";
    auto device = HeadlessDevice(c.bufferWidth, c.bufferHeight);
    ASSERT_NE(device, nullptr);
    Splash splash;
    ASSERT_TRUE(splash.Draw(*device));
    const Image expected =
        ResampleImage(device->ReadSurface(*device->GetBackBuffer()), c.width, c.height, D3DX_FILTER_LINEAR);
    // A black or empty frame would differ from it in far more pixels than are allowed.
    ASSERT_GT(LitPixels(expected), 200);
    ASSERT_EQ(log.firstPresent.width, c.width);
    ASSERT_EQ(log.firstPresent.height, c.height);
    Save(log.firstPresent, "first_present_" + c.args[0].substr(1));
    EXPECT_LT(DifferingPixels(log.firstPresent, expected, 24), 50) << "the first present is not the loading picture";
  }
}

// A signal ends every mode cleanly and promptly: full screen (which ignores
// a closed window), the test window, drawing into another window, and the
// settings dialogs (which cancel).
TEST_F(SaverEndToEnd, SignalsEndEveryMode) {
  Display* display = screen_.display();
  Window window = XCreateSimpleWindow(display, screen_.root(), 600, 300, 320, 240, 0, 0, 0);
  XMapWindow(display, window);
  XSync(display, False);
  // Each mode is up and drawing (its area lit) before the signal arrives.
  auto lit = [&](int x, int y, int width, int height) {
    return [=, this] { return LitPixels(screen_.Capture(screen_.root(), x, y, width, height)) > width * height / 2; };
  };
  struct Case {
    std::vector<std::string> args;
    int signal;
    std::function<bool()> up;
  };
  const Case cases[] = {
      {{"/s"}, SIGTERM, lit(0, 0, kScreenWidth, kScreenHeight)},
      {{"/t"}, SIGINT, lit(kTestX, kTestY, kTestWidth, kTestHeight)},
      {{"-window-id", std::to_string(window)}, SIGHUP, lit(600, 300, 320, 240)},
      // The settings dialogs: their window shows somewhere on the screen.
      {{}, SIGTERM, [&] { return LitPixels(screen_.Capture(screen_.root(), 0, 0, kScreenWidth, kScreenHeight)) > 20000; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.args.empty() ? "dialogs" : c.args[0]) << " signal " << c.signal);
    auto saver = Launch(c.args);
    ASSERT_TRUE(WaitFor(c.up, 30s)) << "never drew";
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(saver->Running());
    saver->Signal(c.signal);
    // Checked every frame; the limit leaves room for a loaded test machine.
    EXPECT_EQ(saver->ExitCodeWithin(5s), 0);
    // What the preview drew stays in its window: clear it for the next case.
    XClearWindow(display, window);
    XSync(display, False);
  }
  XDestroyWindow(display, window);
  XSync(display, False);
}

// A document of many large pictures: its pictures decode on a worker as
// their slides come near, so the frame loop sees a signal at once while the
// document loads (decoded at load, as they once were, such pictures kept the
// saver deaf to signals for half a minute and more).
TEST_F(SaverEndToEnd, ASignalEndsTheTestWindowWhileALargeDocumentLoads) {
  // What this checks is how soon the real program answers; an instrumented
  // one takes minutes only to write the document. The lazy loading itself is
  // exercised under the sanitizers by the slide-picture tests.
  if (test_support::kAddressSanitizer) GTEST_SKIP() << "timing of an uninstrumented build";
  const auto folder = config_.Path() / "huge";
  std::filesystem::create_directories(folder);
  const auto png = test_support::MakeTilePng(8192, 8192, test_support::PngKind::OneBitPalette, false);
  ASSERT_FALSE(png.empty());
  for (int i = 0; i < 16; ++i) {
    std::ofstream out(folder / ("huge" + std::to_string(10 + i) + ".png"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  }
  const auto document = config_.Path() / "huge.qvd";
  Child create({LUMEN_SCENE_PROGRAM, "doc", "new", "--pictures", folder.string(), "-o", document.string()}, {});
  ASSERT_EQ(create.ExitCodeWithin(60s), 0);

  auto saver = Launch({"/t", "--document", document.string()});
  // The splash is up; the next frame starts the load.
  ASSERT_TRUE(WaitFor([&] { return LitPixels(screen_.CaptureTestWindow()) > 0; }, 30s)) << "never drew";
  std::this_thread::sleep_for(500ms);
  ASSERT_TRUE(saver->Running());
  const auto signalled = std::chrono::steady_clock::now();
  saver->Signal(SIGTERM);
  // Checked every frame; the limit leaves room for a loaded test machine.
  EXPECT_EQ(saver->ExitCodeWithin(5s), 0);
  RecordProperty("exit_ms", std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::steady_clock::now() - signalled)
                                               .count()));
}

// Without a display every mode says so at once and fails, instead of running unseen.
TEST_F(SaverEndToEnd, NoDisplayFailsAtOnceWithAMessage) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"/s"}, {"/t"}, {}, {"unknown-word"}}) {
    SCOPED_TRACE(args.empty() ? "dialogs" : args[0]);
    auto saver = Launch(args, {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
    EXPECT_EQ(saver->ExitCodeWithin(10s), 1);
  }
}

TEST_F(SaverEndToEnd, FullScreenEndsOnAKey) {
  auto saver = Launch({"/s"});
  ASSERT_TRUE(ScreenLit(20s));
  EXPECT_TRUE(saver->Running());
  screen_.Key();
  EXPECT_EQ(saver->ExitCodeWithin(5s), 0);
}

TEST_F(SaverEndToEnd, FullScreenEndsOnTheSixthDistinctMouseMoveNotTheFifth) {
  screen_.MoveTo(0, 0);  // where the saver's count starts, so its window appearing is no move
  auto saver = Launch({"-root"});
  ASSERT_TRUE(ScreenLit(20s));
  for (int i = 1; i <= 5; ++i) {
    screen_.MoveTo(100 + 30 * i, 100 + 20 * i);
    screen_.MoveTo(100 + 30 * i, 100 + 20 * i);  // the same place again is not a move
    std::this_thread::sleep_for(100ms);
  }
  std::this_thread::sleep_for(1s);
  EXPECT_TRUE(saver->Running()) << "five moves";
  screen_.MoveTo(500, 500);
  EXPECT_EQ(saver->ExitCodeWithin(5s), 0) << "the sixth move";
}

TEST_F(SaverEndToEnd, AMonitorLeftBlackShowsNothingAndStillEndsOnAKey) {
  SettingsStore settings(*DefaultSettingsFile((config_.Path() / "config").c_str(), nullptr));
  ASSERT_TRUE(settings.Write(ScreenKeyPath(kSaverKeyPath, 0), kLeaveBlackValue, uint32_t{1}));
  auto saver = Launch({"/s"});
  // The saver window covers the screen (the test paints the root white first to tell).
  Display* display = screen_.display();
  XSetWindowBackground(display, screen_.root(), WhitePixel(display, DefaultScreen(display)));
  XClearWindow(display, screen_.root());
  XSync(display, False);
  EXPECT_TRUE(WaitFor([&] { return LitPixels(screen_.Capture(screen_.root(), 0, 0, kScreenWidth, kScreenHeight)) == 0; },
                      20s)) << "the monitor should be black";
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(LitPixels(screen_.Capture(screen_.root(), 0, 0, kScreenWidth, kScreenHeight)), 0) << "and stay black";
  EXPECT_TRUE(saver->Running());
  screen_.Key();
  EXPECT_EQ(saver->ExitCodeWithin(5s), 0);
}

// The panel says why in words under the error's own text; the same line goes to stderr.
TEST_F(SaverEndToEnd, ABrokenDocumentShowsTheErrorPanelWithTheReason) {
  const auto text = config_.Path() / "broken.qvd";
  testing_support::WriteTextFile(text, "this is not a scene document");
  const auto picture = config_.Path() / "photo.jpg";
  testing_support::WriteTextFile(picture, std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11) + std::string(200, 'x'));
  const auto folder = config_.Path() / "Pictures";
  std::filesystem::create_directories(folder);
  struct Case {
    std::filesystem::path document;
    std::string reason;
    const char* shot;
  };
  const Case cases[] = {
      {text, "broken.qvd: not a readable scene document", "error_panel"},
      {picture, "photo.jpg: it is a JPEG picture, not a scene document", "error_panel_picture"},
      {folder, folder.string() + " is a directory", "error_panel_folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shot);
    const auto log = config_.Path() / "stderr.txt";
    auto saver = Launch({"/t", "--document", c.document.string()}, {}, log);
    // A 300 × 150 panel in the window colour somewhere in the window, the message in it, black around it.
    Image shown;
    auto panelShown = [&] {
      shown = screen_.CaptureTestWindow();
      int white = 0, other = 0;
      for (uint32_t y = 0; y < shown.height; ++y)
        for (uint32_t x = 0; x < shown.width; ++x) {
          const uint32_t p = PixelAt(shown, x, y) & 0xFFFFFF;
          if (p == 0xFFFFFF) ++white;
          else if (p != 0) ++other;
        }
      return white > 298 * 148 * 6 / 10 && white <= 298 * 148 && other > 50;
    };
    EXPECT_TRUE(WaitFor(panelShown, 15s));
    Save(shown, c.shot);
    EXPECT_TRUE(saver->Running()) << "the panel stays until the window is closed";
    const std::string said = ReadLog(log);
    EXPECT_NE(said.find("Could not load required media. (" + c.reason), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    saver->Signal(SIGTERM);
    EXPECT_EQ(saver->ExitCodeWithin(5s), 0);
  }
}

// Both the plain option and the way XScreenSaver's settings run a preview
// (the hack's own --root kept, --window-id added, $XSCREENSAVER_WINDOW set).
TEST_F(SaverEndToEnd, PreviewDrawsIntoTheGivenWindowAndEndsWithIt) {
  Display* display = screen_.display();
  const int x = 600, y = 300, width = 320, height = 240;
  for (const bool asXScreenSaverSettings : {false, true}) {
    SCOPED_TRACE(asXScreenSaverSettings ? "--root --window-id 0xID" : "-window-id ID");
    Window window = XCreateSimpleWindow(display, screen_.root(), x, y, width, height, 0, 0, 0);
    XMapWindow(display, window);
    XSync(display, False);
    char hex[32];
    std::snprintf(hex, sizeof hex, "0x%lX", static_cast<unsigned long>(window));
    auto saver = asXScreenSaverSettings ? Launch({"--root", "--window-id", hex}, {{"XSCREENSAVER_WINDOW", hex}})
                                        : Launch({"-window-id", std::to_string(window)});
    Image shown;
    EXPECT_TRUE(WaitFor([&] {
      shown = screen_.Capture(screen_.root(), x, y, width, height);
      return LitPixels(shown) > width * height * 9 / 10;
    }, 20s)) << "nothing was drawn into the window";
    Save(shown, asXScreenSaverSettings ? "preview_xscreensaver_settings" : "preview");
    EXPECT_EQ(LitPixels(screen_.Capture(screen_.root(), 0, 0, 200, 200)), 0) << "nothing outside it";
    XDestroyWindow(display, window);
    XSync(display, False);
    EXPECT_EQ(saver->ExitCodeWithin(5s), 0);
  }
}

TEST_F(SaverEndToEnd, PreviewFollowsXScreenSaverWindow) {
  Display* display = screen_.display();
  Window window = XCreateSimpleWindow(display, screen_.root(), 0, 0, 200, 150, 0, 0, 0);
  XMapWindow(display, window);
  XSync(display, False);
  auto saver = Launch({"-root"}, {{"XSCREENSAVER_WINDOW", std::to_string(window)}});
  EXPECT_TRUE(WaitFor([&] { return LitPixels(screen_.Capture(screen_.root(), 0, 0, 200, 150)) > 200 * 150 / 2; },
                      20s));
  EXPECT_EQ(LitPixels(screen_.Capture(screen_.root(), 300, 300, 200, 200)), 0) << "not full screen";
  XDestroyWindow(display, window);
  XSync(display, False);
  EXPECT_EQ(saver->ExitCodeWithin(5s), 0);
}

// Which folder a saver run by XScreenSaver shows, through the whole program:
// XScreenSaver's own `imageDirectory` (read from the .xscreensaver of the
// run's $HOME) when nothing else names one, the settings' pictures folder
// over it, and --pictures over both. Each folder holds one picture of its
// own colour, so the window says which folder plays.
TEST_F(SaverEndToEnd, PictureFolderRuleUnderXScreenSaver) {
  const auto solidPicture = [](const std::filesystem::path& folder, uint32_t colour) {
    std::filesystem::create_directories(folder);
    Image image{64, 48, D3DFMT_A8R8G8B8, {}};
    for (uint32_t i = 0; i < image.width * image.height; ++i)
      for (int c = 0; c < 4; ++c) image.pixels.push_back(static_cast<uint8_t>((colour | 0xFF000000u) >> (8 * c)));
    ASSERT_TRUE(WritePng((folder / "only.png").string(), image));
  };
  constexpr uint32_t kRed = 0xD02020, kBlue = 0x2040D0, kGreen = 0x20B040;
  const std::filesystem::path home = config_.Path() / "home";
  solidPicture(home / "Photos", kRed);
  solidPicture(config_.Path() / "settings_folder", kBlue);
  solidPicture(config_.Path() / "command_line_folder", kGreen);
  testing_support::WriteTextFile(home / ".xscreensaver",
                                 "timeout:\t0:10:00\nimageDirectory:\t~/Photos\ngrabDesktopImages:\tFalse\n");

  struct Case {
    const char* name;
    bool settingsFolder;
    bool commandLineFolder;
    uint32_t shown;
  };
  const Case cases[] = {
      {"imageDirectory alone", false, false, kRed},
      {"the settings' folder over imageDirectory", true, false, kBlue},
      {"--pictures over both", true, true, kGreen},
  };
  Display* display = screen_.display();
  const int width = 200, height = 150;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SettingsStore settings(*DefaultSettingsFile((config_.Path() / "config").c_str(), nullptr));
    ASSERT_TRUE(WritePicturesFolder(settings, c.settingsFolder ? (config_.Path() / "settings_folder").string() : ""));
    Window window = XCreateSimpleWindow(display, screen_.root(), 0, 0, width, height, 0, 0, 0);
    XMapWindow(display, window);
    XSync(display, False);
    std::vector<std::string> args{"-root"};
    if (c.commandLineFolder) args.insert(args.end(), {"--pictures", (config_.Path() / "command_line_folder").string()});
    const auto log = config_.Path() / "folder_rule.txt";
    auto saver = Launch(args, {{"XSCREENSAVER_WINDOW", std::to_string(window)}, {"HOME", home.string()}}, log);
    // The picture fades in from black; wait until nearly all of the window is its colour.
    Image shown;
    const auto colourPixels = [&](uint32_t colour) {
      int count = 0;
      for (uint32_t y = 0; y < shown.height; ++y)
        for (uint32_t x = 0; x < shown.width; ++x)
          if (ColorDistance(PixelAt(shown, x, y) & 0xFFFFFF, colour) <= 24) ++count;
      return count;
    };
    EXPECT_TRUE(WaitFor([&] {
      shown = screen_.Capture(screen_.root(), 0, 0, width, height);
      return colourPixels(c.shown) > width * height * 9 / 10;
    }, 30s)) << "red " << colourPixels(kRed) << ", blue " << colourPixels(kBlue) << ", green "
             << colourPixels(kGreen) << " of " << width * height << " pixels\n" << ReadLog(log);
    XDestroyWindow(display, window);
    XSync(display, False);
    EXPECT_EQ(saver->ExitCodeWithin(5s), 0);
  }
}

// Loudness of what SDL's disk audio driver wrote (signed 16-bit stereo),
// skipping the first half second.
double RootMeanSquare(const std::filesystem::path& file) {
  const std::string bytes = testing_support::ReadTextFile(file);
  const size_t skip = 44100 * 2 * 2 / 2;
  if (bytes.size() <= skip + 4) return 0;
  double sum = 0;
  size_t count = 0;
  for (size_t i = skip; i + 1 < bytes.size(); i += 2, ++count) {
    int16_t sample;
    std::memcpy(&sample, bytes.data() + i, 2);
    sum += double(sample) * sample;
  }
  return std::sqrt(sum / double(count));
}

// The built-in scene's background music plays in the test window unless the
// user muted it, and never in the preview.
TEST_F(SaverEndToEnd, BackgroundMusicFollowsTheModeAndTheMuteSetting) {
  struct Case {
    const char* name;
    bool preview;
    bool mute;
    bool heard;
  };
  for (const Case& c : {Case{"test window", false, false, true}, Case{"muted", false, true, false},
                        Case{"preview", true, false, false}}) {
    SCOPED_TRACE(c.name);
    const auto audio = config_.Path() / (std::string(c.name) + ".raw");
    SettingsStore settings(*DefaultSettingsFile((config_.Path() / "config").c_str(), nullptr));
    ASSERT_TRUE(WriteSetting(settings, c.mute ? 1 : 0, kMuteSoundValue));
    Display* display = screen_.display();
    Window window = XCreateSimpleWindow(display, screen_.root(), 700, 500, 160, 120, 0, 0, 0);
    XMapWindow(display, window);
    XSync(display, False);
    std::vector<std::string> args = {"/t"};
    if (c.preview) args = {"-window-id", std::to_string(window)};
    auto saver = Launch(args, {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", audio.string()}});
    // The music starts with the scene; let it play a while.
    const int x = c.preview ? 700 : kTestX, y = c.preview ? 500 : kTestY;
    EXPECT_TRUE(WaitFor([&] { return LitPixels(screen_.Capture(screen_.root(), x, y, 160, 120)) > 160 * 120 / 2; },
                        20s));
    std::this_thread::sleep_for(3s);
    if (c.preview) {
      XDestroyWindow(display, window);
      XSync(display, False);
    } else {
      XDestroyWindow(display, window);
      auto own = screen_.FindWindow(kTestX, kTestY, kTestWidth, kTestHeight);
      ASSERT_TRUE(own);
      screen_.Close(*own);
    }
    EXPECT_EQ(saver->ExitCodeWithin(10s), 0);
    const double rms = RootMeanSquare(audio);
    if (c.heard) EXPECT_GT(rms, 300.0);
    else EXPECT_LT(rms, 1.0);
  }
}

}  // namespace
}  // namespace lumen

namespace lumen {
namespace {

// A window id that names nothing is said in one line, with status 1, rather
// than Xlib's BadWindow report.
TEST_F(SaverEndToEnd, AWindowIdThatNamesNoWindowFailsWithOneLine) {
  const auto log = config_.Path() / "stderr.txt";
  for (const char* option : {"-window-id", "--window-id"}) {
    SCOPED_TRACE(option);
    auto saver = Launch({option, "0x3ffffe"}, {}, log);
    EXPECT_EQ(saver->ExitCodeWithin(10s), 1);
    const std::string text = ReadLog(log);
    EXPECT_NE(text.find("no window 0x3ffffe"), std::string::npos) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_EQ(text.find("BadWindow"), std::string::npos) << text;
  }
}

// The processes running `program`.
std::vector<pid_t> ProcessesOf(const std::filesystem::path& program) {
  std::vector<pid_t> found;
  std::error_code error;
  const auto wanted = std::filesystem::canonical(program, error);
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code ignored;
    if (std::filesystem::read_symlink(entry.path() / "exe", ignored) == wanted) found.push_back(std::stoi(name));
  }
  return found;
}

bool OnPath(const std::string& program) {
  for (const char* dir : {"/usr/bin", "/bin", "/usr/sbin", "/usr/local/bin"})
    if (std::filesystem::exists(std::filesystem::path(dir) / program)) return true;
  return false;
}

// The real XScreenSaver daemon as a user runs it: the hack is the one line
// of its programs: list that the README gives, the daemon starts it when
// told to activate, the hack draws into the daemon's window (the loading
// picture at least: the daemon runs hacks at a low priority, and on a busy
// machine the scene itself may take long), a key press makes the daemon
// end it, and the daemon's log holds no crash, no usage error and no
// sound-library chatter. The daemon refuses to run hacks as root, so as root
// it runs as the unprivileged user "nobody".
TEST_F(SaverEndToEnd, XScreenSaverRunsTheHackFromItsProgramsListAndEndsIt) {
  if (!OnPath("xscreensaver") || !OnPath("xscreensaver-command"))
    GTEST_SKIP() << "the xscreensaver package is not installed (scripts/install-deps.sh installs it)";
  const bool root = ::geteuid() == 0;
  if (root && !OnPath("setpriv")) GTEST_SKIP() << "setpriv is needed to run the daemon as an ordinary user";
  constexpr uid_t kNobody = 65534;

  const auto home = config_.Path() / "home";
  std::filesystem::create_directories(home / ".config");
  testing_support::WriteTextFile(home / ".xscreensaver",
                                 "timeout: 0:10:00\nmode: one\nselected: 0\nlock: False\nfade: False\n"
                                 "unfade: False\nsplash: False\n"
                                 "programs: GL: \"Lumen Scene\" " LUMEN_SCENE_PROGRAM " --root \\n\n");
  if (root) {
    for (const auto& path : {config_.Path(), home, home / ".config", home / ".xscreensaver"})
      ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0) << path;
  }
  const auto log = config_.Path() / "daemon.log";
  std::vector<std::string> daemon = {"xscreensaver", "--no-splash", "--verbose"};
  if (root) daemon.insert(daemon.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
  // What a desktop session has, less the sound servers: the hack must stay quiet without them.
  Child xscreensaver(daemon,
                     {{"DISPLAY", screen_.name()},
                      {"HOME", home.string()},
                      {"XDG_CONFIG_HOME", (home / ".config").string()},
                      {"XDG_RUNTIME_DIR", ""},
                      {"SDL_AUDIODRIVER", ""},
                      {"XSCREENSAVER_WINDOW", ""}},
                     log);
  ASSERT_TRUE(xscreensaver.Started());
  const bool activated = WaitFor([&] {
    Child command({"xscreensaver-command", "-activate"}, {{"DISPLAY", screen_.name()}}, config_.Path() / "command.log");
    return command.ExitCodeWithin(5s) == 0;
  }, 20s);
  ASSERT_TRUE(activated) << ReadLog(log);

  std::vector<pid_t> hacks;
  ASSERT_TRUE(WaitFor([&] { return !(hacks = ProcessesOf(LUMEN_SCENE_PROGRAM)).empty(); }, 20s))
      << "the daemon did not start the hack:\n" << ReadLog(log);
  EXPECT_TRUE(WaitFor([&] {
    return LitPixels(screen_.Capture(screen_.root(), 0, 0, kScreenWidth, kScreenHeight)) > 500;
  }, 60s)) << "the hack drew nothing:\n" << ReadLog(log);
  ScreenLit(10s);  // the scene, if the machine lets it load by then, for the saved picture
  Save(screen_.Capture(screen_.root(), 0, 0, kScreenWidth, kScreenHeight), "xscreensaver_daemon");

  // The daemon takes no notice of input for a moment after it blanks (and
  // logs nothing then): like a user, press again until it unblanks. A scene
  // still loading sees the signal once its load is done.
  auto nextKey = std::chrono::steady_clock::now();
  EXPECT_TRUE(WaitFor([&] {
    if (std::chrono::steady_clock::now() >= nextKey) {
      screen_.Key();
      nextKey += 2s;
    }
    return ProcessesOf(LUMEN_SCENE_PROGRAM).empty();
  }, 30s)) << "the hack outlived the daemon's signal:\n" << ReadLog(log);
  xscreensaver.Signal(SIGTERM);
  xscreensaver.ExitCodeWithin(5s);

  const std::string text = ReadLog(log);
  EXPECT_NE(text.find("forked \"" LUMEN_SCENE_PROGRAM " --root\""), std::string::npos) << text;
  // The daemon's own helpers (authentication, systemd) fail as "nobody" without a bus; only our lines count.
  std::string ours;
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find('\n', at), text.size());
    const std::string line = text.substr(at, end - at);
    if (line.find("lumen-scene") != std::string::npos || line.find("ALSA") != std::string::npos ||
        line.find("XDG_RUNTIME_DIR") != std::string::npos)
      ours += line + "\n";
    at = end + 1;
  }
  for (const char* unwanted : {"crashed", "exited", "unknown option", "Usage:", "ALSA", "XDG_RUNTIME_DIR", "BadWindow",
                               "lumen-scene: "}) {
    EXPECT_EQ(ours.find(unwanted), std::string::npos) << unwanted << " in the daemon's log:\n" << ours;
  }
}

}  // namespace
}  // namespace lumen
