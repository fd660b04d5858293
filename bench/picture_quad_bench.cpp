// Why the layer's picture quad costs more than the probe quad: the same
// full-screen quad drawn with one sampling or texture factor changed at a
// time (filtering, addressing, texel format, the texture's size against the
// screen), each against the probe quad measured in the same run.
#include <benchmark/benchmark.h>

#include "bench_rig.h"

namespace {

using namespace lumen;

struct Variant {
  uint32_t filter = D3DTEXF_POINT;
  uint32_t address = D3DTADDRESS_WRAP;
  D3DFORMAT format = D3DFMT_A8R8G8B8;
  uint32_t width = 1600, height = 1000;  // the probe's picture: scaled up to the screen
  bool modulate = false;                 // texture × vertex colour instead of the texture alone
};

HeadlessRig& TheRig() {
  static HeadlessRig rig;
  return rig;
}

void DrawQuads(benchmark::State& state, const Variant& variant) {
  HeadlessRig& rig = TheRig();
  if (!rig.device) return state.SkipWithError("no headless device");
  Device& d = *rig.device;
  auto texture = d.CreateTexture(variant.width, variant.height, 1, 0, variant.format, D3DPOOL_MANAGED);
  if (!texture) return state.SkipWithError("texture format not available");
  struct V {
    float x, y, z, rhw;
    uint32_t colour;
    float u, v;
  };
  static constexpr V kQuad[4] = {{-0.5f, 1079.5f, 0, 1, 0xFFFFFFFF, 0, 1},
                                 {-0.5f, -0.5f, 0, 1, 0xFFFFFFFF, 0, 0},
                                 {1919.5f, 1079.5f, 0, 1, 0xFFFFFFFF, 1, 1},
                                 {1919.5f, -0.5f, 0, 1, 0xFFFFFFFF, 1, 0}};
  for (auto _ : state) {
    d.BeginScene();
    d.Clear(D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    d.SetTexture(0, texture);
    d.SetSamplerState(0, D3DSAMP_MINFILTER, variant.filter);
    d.SetSamplerState(0, D3DSAMP_MAGFILTER, variant.filter);
    d.SetSamplerState(0, D3DSAMP_ADDRESSU, variant.address);
    d.SetSamplerState(0, D3DSAMP_ADDRESSV, variant.address);
    d.SetTextureStageState(0, D3DTSS_COLOROP, variant.modulate ? D3DTOP_MODULATE : D3DTOP_SELECTARG1);
    d.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d.SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    d.SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    d.DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, kQuad, sizeof(V));
    d.EndScene();
    rig.Finish();
  }
  // Put the device's defaults back for the next variant.
  d.SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
  d.SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
  d.SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
  d.SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
}

// The anchor: point sampling, wrapped, four 8-bit channels, 1600 x 1000 stretched.
void BM_ProbeQuad(benchmark::State& state) { DrawQuads(state, {}); }
BENCHMARK(BM_ProbeQuad)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LinearFiltering(benchmark::State& state) {
  Variant v;
  v.filter = D3DTEXF_LINEAR;
  DrawQuads(state, v);
}
BENCHMARK(BM_LinearFiltering)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MirrorAddressing(benchmark::State& state) {
  Variant v;
  v.address = D3DTADDRESS_MIRROR;
  DrawQuads(state, v);
}
BENCHMARK(BM_MirrorAddressing)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpaqueTexelFormat(benchmark::State& state) {
  Variant v;
  v.format = D3DFMT_X8R8G8B8;
  DrawQuads(state, v);
}
BENCHMARK(BM_OpaqueTexelFormat)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ModulatedByVertexColour(benchmark::State& state) {
  Variant v;
  v.modulate = true;
  DrawQuads(state, v);
}
BENCHMARK(BM_ModulatedByVertexColour)->Unit(benchmark::kMillisecond)->UseRealTime();

// A picture the screen's size: every texel lands on one pixel.
void BM_PictureAtScreenSize(benchmark::State& state) {
  Variant v;
  v.width = 1920;
  v.height = 1080;
  DrawQuads(state, v);
}
BENCHMARK(BM_PictureAtScreenSize)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LinearFilteringAtScreenSize(benchmark::State& state) {
  Variant v;
  v.width = 1920;
  v.height = 1080;
  v.filter = D3DTEXF_LINEAR;
  DrawQuads(state, v);
}
BENCHMARK(BM_LinearFilteringAtScreenSize)->Unit(benchmark::kMillisecond)->UseRealTime();

// The layer's combination: linear, mirrored, opaque texels.
void BM_LayerSampling(benchmark::State& state) {
  Variant v;
  v.filter = D3DTEXF_LINEAR;
  v.address = D3DTADDRESS_MIRROR;
  v.format = D3DFMT_X8R8G8B8;
  DrawQuads(state, v);
}
BENCHMARK(BM_LayerSampling)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
