// The state numbers of compiled effect containers: passes name render states
// by an index into D3DX's own state table (not by D3DRENDERSTATETYPE), and
// samplers name their states shifted by four, with the texture as state 4.
#pragma once

#include <cstdint>

namespace lumen {

constexpr uint32_t kFxStateVertexShader = 146;
constexpr uint32_t kFxStatePixelShader = 147;
constexpr uint32_t kFxSamplerTexture = 4;

// The D3DRENDERSTATETYPE of a pass state, or 0 when the index is none.
uint32_t FxRenderState(uint32_t fxState);
// The D3DSAMPLERSTATETYPE of a sampler state, or 0 when it has none (the texture, unknown states).
uint32_t FxSamplerState(uint32_t fxState);

}  // namespace lumen
