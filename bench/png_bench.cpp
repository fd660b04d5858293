// Writing one 1920 x 1080 frame as a PNG file, as the render job does for
// every frame: at the fast levels (the job's default and the next) and at
// libpng's usual level 6; against an anchor measured in the same run, the
// same frame's bytes written to a file as they are. The frame is a smooth
// gradient with a little noise, which compresses about as a rendered
// photograph does; the file sizes are reported.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/png_io.h"

namespace {

using namespace lumen;

const Image& Frame() {
  static const Image frame = [] {
    Image image;
    image.width = 1920;
    image.height = 1080;
    image.format = D3DFMT_A8R8G8B8;
    image.pixels.resize(size_t(image.width) * image.height * 4);
    uint32_t state = 1;
    for (uint32_t y = 0; y < image.height; ++y) {
      for (uint32_t x = 0; x < image.width; ++x) {
        state = state * 1664525u + 1013904223u;
        const int noise = int(state >> 29) - 4;
        uint8_t* p = &image.pixels[(size_t(y) * image.width + x) * 4];
        p[0] = static_cast<uint8_t>(x / 8 + noise);
        p[1] = static_cast<uint8_t>(y / 5 + noise);
        p[2] = static_cast<uint8_t>((x + y) / 12 + noise);
        p[3] = 0xFF;
      }
    }
    return image;
  }();
  return frame;
}

std::string OutPath(const char* name) {
  return (std::filesystem::temp_directory_path() / ("lumen-png-bench-" + std::to_string(getpid()) + name)).string();
}

void BM_PngFrame1080p(benchmark::State& state) {
  const int level = static_cast<int>(state.range(0));
  const std::string path = OutPath(".png");
  for (auto _ : state) {
    if (!WritePng(path, Frame(), nullptr, level)) return state.SkipWithError("the PNG file could not be written");
  }
  state.counters["MB"] = double(std::filesystem::file_size(path)) / 1e6;
  std::filesystem::remove(path);
}
BENCHMARK(BM_PngFrame1080p)
    ->Arg(kPngFastCompression)
    ->Arg(kPngFastCompression + 1)
    ->Arg(kPngSmallCompression)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The anchor: the frame's bytes as they are, through the same kind of file.
void BM_RawFrameWrite1080p(benchmark::State& state) {
  const std::string path = OutPath(".raw");
  const Image& frame = Frame();
  for (auto _ : state) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return state.SkipWithError("the file could not be opened");
    const size_t written = std::fwrite(frame.pixels.data(), 1, frame.pixels.size(), file);
    std::fclose(file);
    if (written != frame.pixels.size()) return state.SkipWithError("the file could not be written");
  }
  std::filesystem::remove(path);
}
BENCHMARK(BM_RawFrameWrite1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
