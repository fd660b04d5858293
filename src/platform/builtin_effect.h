// Built-in effects: our own GLSL behind the Effect interface, for effects
// that a document names but does not carry. A description lists the
// variables (names and shapes, as an effect declares them) and the
// techniques with their passes; each pass is GLSL written against a small
// interface that the framework declares around it:
//
//   pixel stage:  in vec4 lumen_TexCoord[8]; in vec4 lumen_Color[2];
//                 out vec4 lumen_FragColor;
//   vertex stage (optional; without it the device's transforms apply):
//                 in vec4 aPosition, aNormal, aDiffuse, aSpecular, aTex0…aTex7;
//                 out vec4 lumen_TexCoord[8]; out vec4 lumen_Color[2];
//                 vec4 lumen_FromDirect3D(vec4 clip)  // write gl_Position with it
//   both stages:  one uniform per variable, named as the variable: float,
//                 vec2…vec4, mat4 (NAME * v computes Direct3D's v·M), arrays
//                 for elements > 0; sampler2D for textures.
//
// Built-ins are registered under the resource library name and id that a
// document's effect link uses, so the lookup that would load a compiled
// effect from that library finds ours instead.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/device.h"
#include "platform/effect.h"

namespace lumen {

struct BuiltInVariable {
  std::string name;
  bool texture = false;
  uint32_t rows = 1, columns = 1, elements = 0;
  std::vector<float> defaults;  // declaration order; missing values are 0
};

struct BuiltInSampler {
  std::string texture;  // the texture variable the pass samples
  std::vector<std::pair<uint32_t, uint32_t>> states;  // D3DSAMP_*, value
};

struct BuiltInPass {
  std::string name;
  std::string vertexGlsl;  // empty: the device's fixed-function transforms
  std::string pixelGlsl;
  std::vector<std::pair<uint32_t, uint32_t>> renderStates;  // D3DRS_*, value
  std::vector<BuiltInSampler> samplers;  // sampler stage = position in this list
  // A texture variable whose coverage at the first texture coordinate bounds
  // what the pass changes: where it is zero (luminance x alpha; a missing
  // texture covers nothing), the pass leaves the target as it is. Empty when
  // the pass may change any pixel. Give it only when the pass samples the
  // texture with a clamped, mip-less sampler, as the bounds assume.
  std::string reachTexture;
};

struct BuiltInTechnique {
  std::string name;
  std::vector<BuiltInPass> passes;
};

struct BuiltInEffectDesc {
  std::vector<BuiltInVariable> variables;
  std::vector<BuiltInTechnique> techniques;
};

// The effect of a description; null if it names textures it does not declare.
// Programs build on first use of each pass. The effect refers to the device
// while drawing; the device must outlive its use.
std::shared_ptr<Effect> CreateBuiltInEffect(Device& device, const BuiltInEffectDesc& desc,
                                            std::string* error = nullptr);

// ---- Registry ----
using BuiltInEffectFactory = BuiltInEffectDesc (*)();

// Adds (or replaces) the built-in for a library name (compared without case) and id.
void RegisterBuiltInEffect(std::string_view library, uint32_t id, BuiltInEffectFactory factory);
// A new effect of the built-in registered for the library and id, or null.
std::shared_ptr<Effect> FindBuiltInEffect(Device& device, std::string_view library, uint32_t id);

// Our own library of built-ins (builtin_effect_library.cpp), registered from the start.
constexpr std::string_view kBuiltInLibrary = "lumen_builtin.dll";
constexpr uint32_t kBuiltInCopyFilter = 1;
// A screen copy with the variables and geometry of the compiled CopyFilter:
// "ViewportSize" (float2) and "SourceTexture"; positions in target pixels.
BuiltInEffectDesc CopyFilterEffect();

}  // namespace lumen
