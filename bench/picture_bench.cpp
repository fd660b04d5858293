// Loading a document's pictures: the resource store creating the textures of
// 1, 10 and 100 photographs of 12 megapixels (4000 x 3000 JPEGs of noise on
// a gradient, which compress like photographs do) on a headless device.
// Compare each time with the one-picture time: with every picture decoded at
// load, the time grows with the count until the store's decoded-pixel budget
// leaves the rest empty. Counters: textures made, the peak resident memory
// of the load and how much of it the load added (the process keeps memory
// it freed before, so the peak alone overstates). The CPU column is the
// whole process's, which a busy machine disturbs less than the wall time.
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
#include "support/jpeg_writer.h"
#include "platform/device.h"
#include "platform/egl_context.h"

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

void LoadPhotographs(benchmark::State& state) {
  const auto count = static_cast<int>(state.range(0));
  const auto& photos = Photos();
  for (const auto& p : photos) {
    if (p.empty()) {
      state.SkipWithError("could not make the photographs");
      return;
    }
  }
  std::string error;
  std::shared_ptr<GraphicsContext> context = EglContext::Create(&error);
  D3DPRESENT_PARAMETERS pp;
  pp.BackBufferWidth = 1920;
  pp.BackBufferHeight = 1080;
  auto device = context ? Device::Create(context, pp, &error) : nullptr;
  if (!device) {
    state.SkipWithError(error.c_str());
    return;
  }
  size_t made = 0, peakKiB = 0, baseKiB = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto store = std::make_unique<QV_DocResManager>();
    for (int i = 0; i < count; ++i) {
      ResourceRecord record;
      record.key = u"photo" + std::u16string(1, char16_t(u'0' + i % 10)) + u".jpg";
      // The store reads embedded pictures in place, as it does a document's.
      const auto& bytes = photos[size_t(i % kDistinct)];
      record.data = ByteBlock(nullptr, bytes.data(), bytes.size());
      store->Stored().pictures.push_back({{record.key, i}, {record}});
    }
    std::ofstream("/proc/self/clear_refs") << "5";
    baseKiB = StatusKiB("VmRSS:");
    state.ResumeTiming();

    store->Prepare(device.get());

    state.PauseTiming();
    peakKiB = StatusKiB("VmHWM:");
    made = 0;
    for (int i = 0; i < count; ++i) {
      const auto key = u"photo" + std::u16string(1, char16_t(u'0' + i % 10)) + u".jpg";
      const auto& set = store->GetTextures({key, i});
      made += !set.textures.empty() && set.textures[0];
    }
    store.reset();
    state.ResumeTiming();
  }
  state.counters["textures"] = double(made);
  state.counters["peak_rss_MiB"] = double(peakKiB) / 1024.0;
  state.counters["added_MiB"] = double(peakKiB - std::min(peakKiB, baseKiB)) / 1024.0;
}
BENCHMARK(LoadPhotographs)
    ->Arg(1)
    ->Arg(10)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace
