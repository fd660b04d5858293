// Reading compiled D3DX effect containers (fx_2_0: magic bytes 01 09 FF FE)
// into plain data: parameters with their default values, techniques, passes
// with their render states, sampler states, and the shader byte code each
// pass names. Every offset and count is checked against the bytes before it
// is followed, so cut or foreign data ends the read with an error message.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace lumen {

// Value types and classes as the container stores them.
enum class FxType : uint32_t {
  Void = 0, Bool, Int, Float, String, Texture, Texture1D, Texture2D, Texture3D, TextureCube,
  Sampler, Sampler1D, Sampler2D, Sampler3D, SamplerCube, PixelShader, VertexShader,
};
enum class FxClass : uint32_t { Scalar = 0, Vector, MatrixRows, MatrixColumns, Object, Struct };

bool IsSamplerType(FxType type);
bool IsTextureType(FxType type);

// A state assignment inside a pass or a sampler: the state number (the
// container's own numbering, see effect_states.h) and its value.
struct FxState {
  uint32_t type = 0;
  FxType valueType = FxType::Void;
  // Numbers: four floats (or ints) a row; objects: the object index in values[0].
  std::vector<uint32_t> values;
  // For a sampler's texture state: the name of the texture parameter it reads.
  std::string textureName;
};

struct FxParameter {
  std::string name, semantic;
  FxType type = FxType::Void;
  FxClass valueClass = FxClass::Scalar;
  uint32_t rows = 0, columns = 0, elements = 0;
  // Scalars, vectors and matrices: registers of four 32-bit words (floats,
  // or ints and bools as integers), rows × max(elements, 1) of them.
  std::vector<uint32_t> registers;
  // Sampler parameters: their states.
  std::vector<FxState> samplerStates;
  // Texture parameters: the object index they denote.
  uint32_t object = 0;
};

struct FxPass {
  std::string name;
  std::vector<FxState> states;
  int32_t vertexShader = -1, pixelShader = -1;  // object indices, -1 if the pass sets none
};

struct FxTechnique {
  std::string name;
  std::vector<FxPass> passes;
};

// A shader object: Direct3D shader byte code (vs/ps 2.0 or 3.0).
struct FxShader {
  uint32_t object = 0;
  bool vertex = false;
  std::vector<uint8_t> code;
};

struct EffectBinary {
  std::vector<FxParameter> parameters;
  std::vector<FxTechnique> techniques;
  std::vector<FxShader> shaders;

  const FxShader* FindShader(int32_t object) const;
  int FindParameter(const std::string& name) const;
};

// False (with a message) for anything that is not a well-formed container
// this reader supports; shader arrays selected at run time are refused.
bool ReadEffectBinary(std::span<const uint8_t> bytes, EffectBinary* out, std::string* error);

}  // namespace lumen
