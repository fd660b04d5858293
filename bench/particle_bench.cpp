// Sprite particle systems: one frame's update and fill of 10 000 sprites
// (the motion rules of every particle, then the whole vertex buffer written
// in one lock) against an anchor that only writes the same 40 000 vertices
// from ready-made centres, in the same run. Allocations inside the frame
// loop are counted; the frame loop must make none.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "particles/fish_constructor.h"
#include "particles/flow_constructor.h"
#include "particles/sprite_array_obj.h"
#include "platform/crt_rand.h"
#include "particle_rig.h"

namespace {
std::atomic<uint64_t> g_allocations{0};
}  // namespace

void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace lumen;

constexpr uint32_t kSprites = 10000;

struct Rig : ParticleRig {
  // The live object of `description` spread over the whole 1920 x 1080 picture.
  std::unique_ptr<QV_SpriteArrayObj> Live(QV_ParticleSystemCtrl& description) {
    description.viewRect.right.SetValue(1920);
    description.viewRect.bottom.SetValue(1080);
    description.particleSize.SetValue(24);
    description.particleCount.SetValue(kSprites);
    auto object = description.CreateLiveObject(scene);
    return std::unique_ptr<QV_SpriteArrayObj>(static_cast<QV_SpriteArrayObj*>(object.release()));
  }
};

Rig& TheRig() {
  static Rig rig;
  return rig;
}

void RunFrames(benchmark::State& state, QV_SpriteArrayObj& object) {
  Rig& rig = TheRig();
  float t = 0;
  object.Update(rig.scene, t += 1.0f / 30);  // warm: the first frame
  const uint64_t before = g_allocations.load();
  for (auto _ : state) object.Update(rig.scene, t += 1.0f / 30);
  state.counters["allocs_per_frame"] =
      static_cast<double>(g_allocations.load() - before) / static_cast<double>(state.iterations());
  state.counters["sprites"] = static_cast<double>(object.vertexCount / 4);
}

void BM_FishUpdateAndFill(benchmark::State& state) {
  if (!TheRig().device) return state.SkipWithError("no headless device");
  CrtSrand(1);
  QV_FishConstructor fish;
  auto object = TheRig().Live(fish);
  RunFrames(state, *object);
}
BENCHMARK(BM_FishUpdateAndFill)->Unit(benchmark::kMicrosecond);

void BM_RainUpdateAndFill(benchmark::State& state) {
  if (!TheRig().device) return state.SkipWithError("no headless device");
  CrtSrand(1);
  QV_RainConstructor rain;
  rain.alphaRate = 2;
  rain.alphaMin = 0.2f;
  auto object = TheRig().Live(rain);
  RunFrames(state, *object);
}
BENCHMARK(BM_RainUpdateAndFill)->Unit(benchmark::kMicrosecond);

// The anchor: the same vertex buffer locked once and its 40 000 vertices
// written from fixed centres, with no motion and no per-sprite decisions.
void BM_AnchorWriteVertices(benchmark::State& state) {
  if (!TheRig().device) return state.SkipWithError("no headless device");
  CrtSrand(1);
  QV_FishConstructor fish;
  auto object = TheRig().Live(fish);
  std::vector<D3DXVECTOR3> centres(kSprites);
  for (auto& c : centres) c = {RandomRange(0, 1920), RandomRange(0, 1080), 0};
  for (auto _ : state) {
    DX_V::PCT* v = object->LockVertices();
    for (const D3DXVECTOR3& c : centres) {
      v[0] = {c.x - 12, c.y + 12, 0, 0xFFFFFFFF, 0, 1};
      v[1] = {c.x - 12, c.y - 12, 0, 0xFFFFFFFF, 0, 0};
      v[2] = {c.x + 12, c.y + 12, 0, 0xFFFFFFFF, 1, 1};
      v[3] = {c.x + 12, c.y - 12, 0, 0xFFFFFFFF, 1, 0};
      v += 4;
    }
    object->UnlockVertices();
  }
}
BENCHMARK(BM_AnchorWriteVertices)->Unit(benchmark::kMicrosecond);

}  // namespace
