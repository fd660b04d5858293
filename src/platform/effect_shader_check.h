// A look at Direct3D shader byte code before MojoShader reads it. MojoShader
// reads the preshader blocks that effect compilers embed (comment blocks
// "PRES" holding "CLIT", "FXLC", "PRSI" and "CTAB") without checking every
// count against the data, so a cut or corrupted block could make it read or
// write out of bounds. This check refuses any code whose preshader blocks do
// not hold together, and code of shader models other than 2 and 3.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace lumen {

bool CheckShaderCode(std::span<const uint8_t> code, bool vertex, std::string* error);

}  // namespace lumen
