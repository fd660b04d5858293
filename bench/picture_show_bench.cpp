// A folder slide show of 12-megapixel photographs (4000 x 3000 JPEGs of
// noise on a gradient, which compress like photographs do) on a 1920 x 1080
// headless device.
//
// FirstFrame/N: from listing a folder of N photographs to the first frame
// that shows one, against OneDecode (reading and decoding one photograph for
// that screen, the anchor): the goal is within 2x of it whatever N is. The
// frames before it are paced at 60 Hz, as the saver's are by the display.
// Counters: the peak resident memory of the run and how much of it the run
// added; the goal is the same for 1, 100 and 10 000 photographs (only the
// picture on screen and the next one are ever held).
//
// FrameTime/0 and FrameTime/1: one frame (advance, draw, finish) of the show on its
// first photograph, without and with the worker decoding a photograph the
// whole time; the goal is within 1.2x. FrameTime/2: the same frame beside a
// decode at the hurry worker's priority (nice 10), as when the next picture
// is late because idle time did not decode it.
//
// The photograph is made once and kept in the build folder; the folders of
// 100 and 10 000 hold hard links to it.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>
#include <epoxy/gl.h>
#include <turbojpeg.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/device.h"
#include "platform/egl_context.h"
#include "platform/memory_policy.h"
#include "scene/picture_folder.h"
#include "scene/picture_show.h"

namespace {

using namespace lumen;
namespace fs = std::filesystem;

constexpr int kWidth = 4000, kHeight = 3000;
constexpr uint32_t kScreenWidth = 1920, kScreenHeight = 1080;

std::vector<uint8_t> MakePhoto() {
  std::vector<uint8_t> rgb(size_t(kWidth) * kHeight * 3);
  std::mt19937 rng(12);
  std::uniform_int_distribution<int> noise(-24, 24);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const int base[3] = {x * 255 / kWidth, y * 255 / kHeight, (x + y) % 256};
      for (int c = 0; c < 3; ++c)
        rgb[(size_t(y) * kWidth + x) * 3 + c] = static_cast<uint8_t>(std::clamp(base[c] + noise(rng), 0, 255));
    }
  tjhandle handle = tjInitCompress();
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  const bool ok = handle && tjCompress2(handle, rgb.data(), kWidth, 0, kHeight, TJPF_RGB, &jpeg, &size, TJSAMP_420,
                                        90, TJFLAG_FASTDCT) == 0;
  std::vector<uint8_t> bytes;
  if (ok) bytes.assign(jpeg, jpeg + size);
  tjFree(jpeg);
  if (handle) tjDestroy(handle);
  return bytes;
}

const fs::path& Photo() {
  static const fs::path path = [] {
    const fs::path dir = fs::path(LUMEN_BENCH_DATA_DIR);
    fs::create_directories(dir);
    const fs::path file = dir / "show_photo_12mp.jpg";
    if (!fs::exists(file)) {
      const auto bytes = MakePhoto();
      std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    }
    return file;
  }();
  return path;
}

// A folder of `count` links to the photograph, made once.
fs::path Folder(int count) {
  const fs::path dir = fs::path(LUMEN_BENCH_DATA_DIR) / ("show_" + std::to_string(count));
  std::error_code ec;
  if (fs::exists(dir / "done")) return dir;
  fs::create_directories(dir);
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "photo_%05d.jpg", i);
    const fs::path link = dir / name;
    if (!fs::exists(link)) {
      fs::create_hard_link(Photo(), link, ec);
      if (ec) fs::copy_file(Photo(), link, ec);
    }
  }
  std::ofstream(dir / "done") << count;
  return dir;
}

// Minor page faults of the whole process so far (all threads).
long MinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

size_t StatusKiB(const char* field) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(field, 0) == 0) return std::stoull(line.substr(std::string(field).size()));
  return 0;
}

std::unique_ptr<Device> MakeDevice(std::string* error) {
  TuneHeap();  // as the player does at start
  static std::shared_ptr<GraphicsContext> context = EglContext::Create(error);
  if (!context) return nullptr;
  D3DPRESENT_PARAMETERS pp;
  pp.BackBufferWidth = kScreenWidth;
  pp.BackBufferHeight = kScreenHeight;
  return Device::Create(context, pp, error);
}

void DrawFrame(Device& device, SceneContext& scene, PictureShow& show, float time) {
  show.Advance(scene, time);
  if (device.BeginScene() == D3D_OK) show.Render(scene);
  device.EndScene();
  glFinish();
}

void OneDecode(benchmark::State& state) {
  const PictureFileDecoder decode = ScreenPictureDecoder(kScreenWidth, kScreenHeight, 1.15f);
  for (auto _ : state) {
    auto picture = decode(Photo());
    if (!picture) state.SkipWithError("the photograph does not decode");
    benchmark::DoNotOptimize(picture);
  }
}
BENCHMARK(OneDecode)->Unit(benchmark::kMillisecond)->UseRealTime();

// Listing a folder of N photographs (the part of FirstFrame before any decode can start).
void ListFolder(benchmark::State& state) {
  const fs::path folder = Folder(static_cast<int>(state.range(0)));
  std::ostringstream errors;
  for (auto _ : state) benchmark::DoNotOptimize(ListPictureFiles(folder, std::nullopt, errors));
}
BENCHMARK(ListFolder)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

void FirstFrame(benchmark::State& state) {
  const fs::path folder = Folder(static_cast<int>(state.range(0)));
  std::string error;
  auto device = MakeDevice(&error);
  if (!device) {
    state.SkipWithError(error.c_str());
    return;
  }
  size_t baseKiB = 0, peakKiB = 0;
  // Sums over the iterations, reported as means.
  double startMs = 0, waitMs = 0, lastFrameMs = 0, decodeBeginMs = 0, decodeMs = 0, faults = 0, framesBefore = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::ofstream("/proc/self/clear_refs") << "5";
    baseKiB = StatusKiB("VmRSS:");
    const long faultsBefore = MinorFaults();
    state.ResumeTiming();

    using Clock = std::chrono::steady_clock;
    const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    const auto begin = Clock::now();
    std::ostringstream errors;
    SceneContext scene;
    scene.device = device.get();
    auto show = std::make_unique<PictureShow>(ListPictureFiles(folder, std::nullopt, errors), PictureShowTimings{},
                                              errors);
    // The screen decoder, timed: how long the worker took over the first
    // photograph and when it began, from the start of the iteration.
    const PictureFileDecoder screen = ScreenPictureDecoder(kScreenWidth, kScreenHeight, PictureShowTimings{}.zoom);
    std::atomic<double> decodeBegin{-1}, decodeTook{-1};
    show->Start(scene, kFill, [&](const fs::path& file) {
      const auto from = Clock::now();
      auto picture = screen(file);
      if (decodeTook.load() < 0) {
        decodeBegin = ms(from - begin);
        decodeTook = ms(Clock::now() - from);
      }
      return picture;
    });
    startMs += ms(Clock::now() - begin);
    double frameWait = 0, frameTook = 0;
    int frames = 0;
    // The frames go on (black) until the first photograph is up, paced at
    // 60 a second as a display's refresh paces the saver's.
    auto next = std::chrono::steady_clock::now();
    for (float t = 0;; t += 1.0f / 60) {
      const auto frameStart = Clock::now();
      DrawFrame(*device, scene, *show, t);
      frameWait = ms(frameStart - begin);
      frameTook = ms(Clock::now() - frameStart);
      ++frames;
      if (show->CurrentPicture()) break;  // that frame showed it: the time ends with it
      next += std::chrono::microseconds(16667);
      std::this_thread::sleep_until(next);
    }

    state.PauseTiming();
    waitMs += frameWait;
    lastFrameMs += frameTook;
    framesBefore += frames - 1;
    decodeBeginMs += decodeBegin;
    decodeMs += decodeTook;
    faults += double(MinorFaults() - faultsBefore);
    peakKiB = StatusKiB("VmHWM:");
    // Ending the show (its worker finishes the next picture's decode first)
    // is not part of the time to the first frame.
    show.reset();
    state.ResumeTiming();
  }
  // Where the time goes (means over the iterations): Start, the frames before the
  // picture's (mostly waiting for the decode), and the frame that uploads and
  // draws it; when the worker began the decode and how long it took there
  // (against OneDecode: what the frames cost it), and the page faults of the
  // iteration (fresh memory, costly on a virtual machine).
  const auto mean = [](double sum) { return benchmark::Counter(sum, benchmark::Counter::kAvgIterations); };
  state.counters["start_ms"] = mean(startMs);
  state.counters["until_last_frame_ms"] = mean(waitMs);
  state.counters["last_frame_ms"] = mean(lastFrameMs);
  state.counters["decode_begin_ms"] = mean(decodeBeginMs);
  state.counters["decode_ms"] = mean(decodeMs);
  state.counters["page_faults"] = mean(faults);
  state.counters["frames_before"] = mean(framesBefore);
  state.counters["peak_rss_MiB"] = double(peakKiB) / 1024.0;
  state.counters["added_MiB"] = double(peakKiB - std::min(peakKiB, baseKiB)) / 1024.0;
}
BENCHMARK(FirstFrame)->Arg(1)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

void FrameTime(benchmark::State& state) {
  const bool decoding = state.range(0) == 1;
  const bool hurried = state.range(0) == 2;
  std::string error;
  auto device = MakeDevice(&error);
  if (!device) {
    state.SkipWithError(error.c_str());
    return;
  }
  const PictureFileDecoder screen = ScreenPictureDecoder(kScreenWidth, kScreenHeight, 1.15f);
  std::atomic<bool> busy{decoding};
  // The second picture's decode runs the whole time the frames are measured.
  PictureFileDecoder decoder = [&](const fs::path& file) {
    const bool second = file.filename() == "photo_00001.jpg";
    auto picture = screen(file);
    while (second && busy) picture = screen(file);
    return picture;
  };
  const fs::path folder = Folder(100);
  std::ostringstream errors;
  SceneContext scene;
  scene.device = device.get();
  PictureShowTimings timings;
  timings.showSeconds = 1e6f;  // the first photograph stays for the whole run
  PictureShow show(ListPictureFiles(folder, std::nullopt, errors), timings, errors);
  show.Start(scene, kFill, decoder);
  float t = 0;
  while (!show.CurrentPicture()) DrawFrame(*device, scene, show, t += 1.0f / 60);
  if (!decoding) {  // let the idle case's worker finish the next picture first
    while (!show.NextPicture()) DrawFrame(*device, scene, show, t += 1.0f / 60);
  }
  std::atomic<bool> hurrying{hurried};
  std::thread hurry;
  if (hurried) {
    hurry = std::thread([&] {
      setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
      while (hurrying) benchmark::DoNotOptimize(screen(Folder(100) / "photo_00002.jpg"));
    });
  }
  for (auto _ : state) DrawFrame(*device, scene, show, t += 1.0f / 60);
  busy = false;
  hurrying = false;
  if (hurry.joinable()) hurry.join();
}
BENCHMARK(FrameTime)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
