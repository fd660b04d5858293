// Time and memory to the first frame of a document of 1, 10 and 100
// photographs of 12 megapixels (4000 x 3000 JPEGs of noise on a gradient,
// which compress like photographs do), one photograph a slide, on a headless
// 1920 x 1080 device: the document read, its objects made and the first frame
// drawn, waiting for the first slide's picture as a render does. The anchor,
// measured in the same run, is one decode of one photograph at the size the
// store decodes it: pictures decode only when their slide comes near, so the
// first frame should cost about one decode plus the load, whatever the number
// of slides. Counters: the peak resident memory and how much the first frame
// added to what the document's bytes already took. The CPU column is the
// whole process's (the worker's decode included).
//
// The photographs are made once and kept in the build folder
// (bench-data/photo_*.jpg); ten distinct ones are cycled through.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "document/doc_res_manager.h"
#include "platform/device.h"
#include "platform/egl_context.h"
#include "platform/picture_decode.h"
#include "scene/scene_document.h"
#include "scene/scene_registries.h"
#include "shell/saver/scene_unit.h"
#include "support/jpeg_writer.h"

namespace {

using namespace lumen;
namespace fs = std::filesystem;

constexpr int kWidth = 4000, kHeight = 3000, kDistinct = 10;

std::vector<uint8_t> ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<uint8_t> MakePhoto(int seed) {
  std::vector<uint8_t> rgb(size_t(kWidth) * kHeight * 3);
  std::mt19937 rng(static_cast<uint32_t>(seed));
  std::uniform_int_distribution<int> noise(-24, 24);
  for (int y = 0; y < kHeight; ++y) {
    uint8_t* row = rgb.data() + size_t(y) * kWidth * 3;
    for (int x = 0; x < kWidth; ++x) {
      const int base[3] = {x * 255 / kWidth, y * 255 / kHeight, (x + y + seed * 40) % 256};
      for (int c = 0; c < 3; ++c) row[x * 3 + c] = static_cast<uint8_t>(std::clamp(base[c] + noise(rng), 0, 255));
    }
  }
  return lumen::EncodeJpegRgb(rgb, kWidth, kHeight, 90);
}

const std::vector<std::vector<uint8_t>>& Photos() {
  static const std::vector<std::vector<uint8_t>> photos = [] {
    const fs::path dir = fs::path(LUMEN_BENCH_DATA_DIR);
    fs::create_directories(dir);
    std::vector<std::vector<uint8_t>> all;
    for (int i = 0; i < kDistinct; ++i) {
      const fs::path path = dir / ("photo_" + std::to_string(i) + ".jpg");
      std::vector<uint8_t> bytes = ReadAll(path);
      if (bytes.empty()) {
        bytes = MakePhoto(i);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
      }
      all.push_back(std::move(bytes));
    }
    return all;
  }();
  return photos;
}

size_t StatusKiB(const char* field) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(field, 0) == 0) return std::stoull(line.substr(std::string(field).size()));
  return 0;
}

std::unique_ptr<Device> MakeDevice(std::string* error) {
  static std::shared_ptr<GraphicsContext> context = EglContext::Create(error);
  D3DPRESENT_PARAMETERS pp;
  pp.BackBufferWidth = 1920;
  pp.BackBufferHeight = 1080;
  return context ? Device::Create(context, pp, error) : nullptr;
}

bool PhotosMade(benchmark::State& state) {
  for (const auto& p : Photos()) {
    if (p.empty()) {
      state.SkipWithError("could not make the photographs");
      return false;
    }
  }
  return true;
}

// A document of `count` slides, each with its own embedded photograph.
ByteBlock PhotoDocument(int count) {
  RegisterSceneClasses();
  SceneDocument doc;
  for (int i = 0; i < count; ++i) {
    const LinkKey link{u"photo" + std::u16string(1, char16_t(u'0' + i % 10)) + u".jpg", i + 1};
    auto slide = std::make_shared<QV_SlideContainer>();
    slide->layer = std::make_shared<QV_2D_Light>();
    slide->layer->picture.Set(link);
    doc.root->slides.push_back(slide);
    ResourceRecord record;
    record.key = link.path;
    const auto& bytes = Photos()[size_t(i % kDistinct)];
    record.data = ByteBlock(nullptr, bytes.data(), bytes.size());
    doc.store->Stored().pictures.push_back({link, {record}});
  }
  return ByteBlock::Adopt(WriteSceneDocument(doc));
}

// The anchor: one photograph decoded as the store decodes it.
void DecodeOnePhotograph(benchmark::State& state) {
  if (!PhotosMade(state)) return;
  std::string error;
  auto device = MakeDevice(&error);
  if (!device) {
    state.SkipWithError(error.c_str());
    return;
  }
  const uint32_t side = std::min(kMaxDecodedSide, device->MaxTextureSide());
  for (auto _ : state) {
    auto picture = DecodePicture(Photos()[0], side);
    benchmark::DoNotOptimize(picture);
  }
}
BENCHMARK(DecodeOnePhotograph)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void FirstFrameOfPhotographs(benchmark::State& state) {
  const auto count = static_cast<int>(state.range(0));
  if (!PhotosMade(state)) return;
  std::string error;
  auto device = MakeDevice(&error);
  if (!device) {
    state.SkipWithError(error.c_str());
    return;
  }
  const ByteBlock document = PhotoDocument(count);
  size_t peakKiB = 0, baseKiB = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::ofstream("/proc/self/clear_refs") << "5";
    baseKiB = StatusKiB("VmRSS:");
    auto unit = std::make_unique<SceneUnit>(device.get());
    state.ResumeTiming();

    unit->LoadScene(document, kFill, {}, false, true);
    unit->SceneFrame(0.0f);

    state.PauseTiming();
    peakKiB = StatusKiB("VmHWM:");
    // The next slide's decode, started on the worker, ends before the next round.
    if (count > 1) unit->Scene().store->SlidePicturesReady(1);
    unit.reset();
    state.ResumeTiming();
  }
  state.counters["slides"] = double(count);
  state.counters["peak_rss_MiB"] = double(peakKiB) / 1024.0;
  state.counters["added_MiB"] = double(peakKiB - std::min(peakKiB, baseKiB)) / 1024.0;
}
BENCHMARK(FirstFrameOfPhotographs)
    ->Arg(1)
    ->Arg(10)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace
