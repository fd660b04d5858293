// Document load throughput against a plain copy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "document/stream.h"
#include "scene/scene_document.h"
#include "catalog/class_catalog.h"

namespace {

// A large synthetic document: `slides` slides (each a slide, a layer and a
// camera record, so three objects a slide) and 128 MiB of resource records
// in 1 024 pictures of 128 KiB.
std::vector<uint8_t> MakeDocument(int kSlides) {
  {
    lumen::QV_IOF_W w;
    w.WriteString(u"ORV v 4.0.0");
    w.WriteString(u"QV_SlideShow_Light");
    w.WriteInt(1);
    w.WriteInt(kSlides);
    for (int i = 0; i < kSlides; ++i) {
      w.WriteString(u"QV_SlideContainer");
      w.WriteInt(4);
      w.WriteUInt(1);
      w.WriteUInt(1);
      w.WriteUInt(10);
      w.WriteInt(0);
      w.WriteString(u"Slide " + std::u16string(1, static_cast<char16_t>(u'0' + i % 10)));
      w.WriteUInt(1000);
      w.WriteString(u"QV_2D_Light");
      w.WriteInt(3);
      w.WriteString(u"C:\\Pictures\\picture.jpg");
      w.WriteInt64(i);
      w.WriteString(u"QVM_Camera");
      w.WriteInt(2);
      w.WriteInt(1);
      w.WriteUInt(120);
      w.WriteUInt(50);
      w.WriteString(u"common_res.dll");
      w.WriteInt64(6);
      w.WriteInt(0);
      w.WriteInt(0);
    }
    w.WriteInt(0);
    w.WriteString(u"QV_DocResManager");
    w.WriteInt(3);
    constexpr int kPictures = 1024;
    std::vector<uint8_t> picture(128 * 1024, 0x5A);
    w.WriteInt(kPictures);
    for (int i = 0; i < kPictures; ++i) {
      w.WriteString(u"C:\\Pictures\\picture.jpg");
      w.WriteInt64(i);
      w.WriteInt(1);
      w.WriteInt(0);
      w.WriteString(u"");
      w.WriteBytes(picture);
      w.WriteString(u"C:\\Pictures\\picture.jpg");
    }
    w.WriteInt(0);
    w.WriteInt(0);
    w.WriteInt(0);
    return w.Take();
  }
}

const std::vector<uint8_t>& LargeDocument(int slides) {
  static std::map<int, std::vector<uint8_t>> documents;
  auto& bytes = documents[slides];
  if (bytes.empty()) bytes = MakeDocument(slides);
  return bytes;
}

void BM_LoadDocument(benchmark::State& state) {
  lumen::RegisterAllClasses();
  const auto& bytes = LargeDocument(static_cast<int>(state.range(0)));
  // The loader reads from the document's own buffer, as the player does with its resource.
  lumen::ByteBlock block(nullptr, bytes.data(), bytes.size());
  for (auto _ : state) {
    lumen::SceneDocument document = lumen::LoadSceneDocument(block);
    benchmark::DoNotOptimize(document.root->slides.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
// 33 334 slides make the 100 000 objects of the target; 100 000 slides, 300 000.
BENCHMARK(BM_LoadDocument)->Arg(33334)->Arg(100000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Loading alone: each document is destroyed with the clock stopped.
void BM_LoadDocumentWithoutDestruction(benchmark::State& state) {
  lumen::RegisterAllClasses();
  const auto& bytes = LargeDocument(static_cast<int>(state.range(0)));
  lumen::ByteBlock block(nullptr, bytes.data(), bytes.size());
  for (auto _ : state) {
    auto document = std::make_unique<lumen::SceneDocument>(lumen::LoadSceneDocument(block));
    benchmark::DoNotOptimize(document->root->slides.data());
    state.PauseTiming();
    document.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_LoadDocumentWithoutDestruction)->Arg(33334)->Arg(100000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Destruction alone: the load happens with the clock stopped.
void BM_DestroyDocument(benchmark::State& state) {
  lumen::RegisterAllClasses();
  const auto& bytes = LargeDocument(static_cast<int>(state.range(0)));
  lumen::ByteBlock block(nullptr, bytes.data(), bytes.size());
  for (auto _ : state) {
    state.PauseTiming();
    auto document = std::make_unique<lumen::SceneDocument>(lumen::LoadSceneDocument(block));
    state.ResumeTiming();
    document.reset();
  }
}
BENCHMARK(BM_DestroyDocument)->Arg(33334)->Arg(100000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_MemcpyDocument(benchmark::State& state) {
  const auto& bytes = LargeDocument(static_cast<int>(state.range(0)));
  std::vector<uint8_t> copy(bytes.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), bytes.data(), bytes.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_MemcpyDocument)->Arg(33334)->Arg(100000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
