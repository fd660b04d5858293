/*
 * Translates the state numbers of compiled effects to Direct3D 9's own, by table for render states
 * and by a fixed offset for sampler states; 0 means there is no counterpart.
 */
#include "platform/effect_states.h"

#include <array>

namespace lumen {

namespace {

// D3DX's state table, in its order: index → D3DRENDERSTATETYPE.
constexpr std::array<uint16_t, 103> kRenderStates = {
    7,   8,   9,   14,  15,  16,  19,  20,  22,  23,  24,  25,  26,  27,  28,  29,  34,  35,  36,  37,  38,
    48,  52,  53,  54,  55,  56,  57,  58,  59,  60,  128, 129, 130, 131, 132, 133, 134, 135, 198, 199, 200,
    201, 202, 203, 204, 205, 136, 137, 139, 140, 141, 142, 143, 145, 146, 147, 148, 151, 152, 154, 155, 156,
    157, 158, 159, 160, 161, 162, 163, 165, 166, 167, 168, 170, 171, 172, 173, 174, 175, 176, 178, 179, 180,
    181, 182, 183, 184, 185, 186, 187, 188, 189, 190, 191, 192, 193, 194, 195, 206, 207, 208, 209};

}  // namespace

// Index 0 gives 7 and the last index, 102, gives 209; 103 and above give 0.
uint32_t FxRenderState(uint32_t fxState) { return fxState < kRenderStates.size() ? kRenderStates[fxState] : 0; }

uint32_t FxSamplerState(uint32_t fxState) {
  // ADDRESSU (5) … MAXANISOTROPY (14) map to D3DSAMP_ADDRESSU (1) … D3DSAMP_MAXANISOTROPY (10).
  return fxState >= 5 && fxState <= 14 ? fxState - 4 : 0;
}

}  // namespace lumen
