// Compiled effects: D3DX effect binaries (fx_2_0) run on GL. Our reader
// (effect_binary.h) takes the container apart; MojoShader translates each
// shader's byte code to GLSL and reports its constant table and preshader;
// passes link their programs on first use and keep them.
//
// Passes without a vertex shader (the documents' effects carry pixel shaders
// only) take the device's transforms through the fixed-function vertex
// stage; effects with their own vertex shader get their matrices by SetMatrix.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/device.h"
#include "platform/effect.h"

namespace lumen {

// The effect, or null (with a message) for data that is not a compiled
// effect this layer can run: cut or foreign bytes, shaders MojoShader
// rejects. The effect refers to the device while drawing; the device must
// outlive its use.
std::shared_ptr<Effect> CreateCompiledEffect(Device& device, std::span<const uint8_t> bytes,
                                             std::string* error = nullptr);

}  // namespace lumen
