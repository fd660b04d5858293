// Preshaders: the constant arithmetic the effect compiler moved out of a
// shader (for example 1 / ViewportSize), run on the CPU before each pass
// to fill the shader's constant registers from the effect's parameters.
#pragma once

#include <cstddef>
#include <string>

#include <mojoshader/mojoshader.h>

namespace lumen {

// Whether every instruction is one Run knows and every operand stays inside
// the literal, input, output and temporary register files.
bool ValidatePreshader(const MOJOSHADER_preshader& preshader, size_t inputFloats, size_t outputFloats,
                       std::string* error);

// Runs a validated preshader: inputs are its parameter registers, outputs the
// shader's float constant registers (four floats a register).
void RunPreshader(const MOJOSHADER_preshader& preshader, const float* inputs, float* outputs);

}  // namespace lumen
