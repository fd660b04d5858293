// The anchor the frame benchmarks are measured against: textured quads over
// the whole 1920 x 1080 back buffer, the least a frame can draw.
#pragma once

#include <benchmark/benchmark.h>

#include <memory>

#include "bench_rig.h"
#include "platform/device.h"

namespace lumen {

class FullScreenTexturedQuad {
 public:
  explicit FullScreenTexturedQuad(Device& device)
      : device_(device), texture_(device.CreateTexture(1600, 1000, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED)) {}

  // Clears and draws the quad `count` times, each opaque or, with
  // `blendAfterFirst`, every pass after the first alpha-blended over the one
  // before (as a fade overlay is); the caller waits for the GPU.
  void Draw(int count = 1, bool blendAfterFirst = false) {
    struct V {
      float x, y, z, rhw, u, v;
    };
    static constexpr V kQuad[4] = {{-0.5f, 1079.5f, 0, 1, 0, 1}, {-0.5f, -0.5f, 0, 1, 0, 0},
                                   {1919.5f, 1079.5f, 0, 1, 1, 1}, {1919.5f, -0.5f, 0, 1, 1, 0}};
    Device& d = device_;
    d.BeginScene();
    d.Clear(D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    d.SetTexture(0, texture_);
    d.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    d.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d.SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1);
    d.DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, kQuad, sizeof(V));
    if (count > 1 && blendAfterFirst) {
      d.SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
      d.SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
      d.SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    }
    for (int i = 1; i < count; ++i) d.DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, kQuad, sizeof(V));
    if (count > 1 && blendAfterFirst) d.SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    d.EndScene();
  }

 private:
  Device& device_;
  std::shared_ptr<Texture> texture_;
};

// The anchor's benchmark body: `count` quads a frame, waited for.
inline void RunFullScreenQuads(benchmark::State& state, HeadlessRig& rig, int count = 1) {
  if (!rig.device) return state.SkipWithError("no headless device");
  FullScreenTexturedQuad quad(*rig.device);
  for (auto _ : state) {
    quad.Draw(count);
    rig.Finish();
  }
}

}  // namespace lumen
