// Pieces the family's built-in effects are assembled from.
#pragma once

#include <string>
#include <vector>

#include "platform/builtin_effect.h"

namespace lumen::program {

inline BuiltInVariable Var(const char* name, uint32_t columns, std::vector<float> defaults = {}) {
  return {name, false, 1, columns, 0, std::move(defaults)};
}
inline BuiltInVariable Matrix(const char* name) { return {name, false, 4, 4, 0, {}}; }
inline BuiltInVariable Tex(const char* name) { return {name, true, 1, 1, 0, {}}; }

// A sampler with linear filtering and the given addressing on both axes.
BuiltInSampler Sampler(const char* texture, uint32_t address);

// Alpha blending of the output over what is drawn (source alpha).
std::vector<std::pair<uint32_t, uint32_t>> Blended();
// The output replaces what is drawn.
std::vector<std::pair<uint32_t, uint32_t>> Opaque();

// GLSL: float MaskCoverage(sampler2D mask, vec2 uv), luminance × alpha.
extern const char* const kCoverageGlsl;

// An effect over the picture through a mask: the common variables "Scale"
// (four floats), "Mask" and "Background", then `own`; `body` defines
// vec4 EffectColor(vec2 uv) (colour and a strength for the mask). "Main"
// blends the result over what is drawn with strength × mask coverage;
// "MainFX" mixes it into the background by the same amount, opaque.
// `wrapped` textures are sampled repeating; the background is clamped, or
// mirrored when `mirrorBackground`.
BuiltInEffectDesc MaskedEffect(std::vector<BuiltInVariable> own, const std::string& body,
                               const std::vector<const char*>& wrapped = {}, bool mirrorBackground = false);

}  // namespace lumen::program
