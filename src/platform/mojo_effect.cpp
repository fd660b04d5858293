/*
 * Turns the bytes of a compiled Direct3D effect into GL programs and applies its passes. Building
 * reads the binary, makes a settable variable for each numeric or texture parameter, and
 * translates the shaders to GLSL with MojoShader, tying their constants to those variables by
 * name. A pass is linked when it is first applied, and the outcome, failure included, is kept for
 * later applies. Applying also sets the pass's textures and sampler states and gives the device an
 * uploader, which copies the variables through shared register files into the program's uniforms.
 */
#include "platform/mojo_effect.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include "platform/device_core.h"
#include "platform/effect_base.h"
#include "platform/effect_binary.h"
#include "platform/effect_preshader.h"
#include "platform/effect_program.h"
#include "platform/effect_shader_check.h"
#include "platform/effect_states.h"

namespace lumen {

namespace {

// Counts of registers, not of values: 256 float registers are 1024 floats. They size the register
// files and also cap the uniform uploads, so the two must change together.
constexpr uint32_t kFloatRegisters = 256, kIntRegisters = 16, kBoolRegisters = 16;

struct ParseDataDeleter {
  void operator()(const MOJOSHADER_parseData* data) const { MOJOSHADER_freeParseData(data); }
};

// A constant-table entry tied to an effect variable.
struct ConstantBinding {
  // Index into the effect's variables; at -1 no variable has the symbol's name, and CopyConstants
  // leaves the registers as they are.
  int variable = -1;
  MOJOSHADER_symbolRegisterSet set = MOJOSHADER_SYMREGSET_FLOAT4;
  // Both in registers: four values each for floats and integers, one for booleans.
  uint32_t index = 0, count = 0;
};

struct SamplerBinding {
  uint32_t stage = 0;
  int sampler = -1;  // index into the binary's parameters
  // Stays -1 when the sampler names no known texture variable; the stage is then given a null
  // texture.
  int texture = -1;  // index into the variables
};

struct TranslatedShader {
  // Owns the parse result for as long as the effect lives, because its preshader is run again at
  // each upload.
  std::unique_ptr<const MOJOSHADER_parseData, ParseDataDeleter> parse;
  std::string glsl;
  // The preshader's inputs are kept apart because their indexes count in the preshader's own input
  // registers, not in the shader's.
  std::vector<ConstantBinding> constants, preshaderInputs;
  std::vector<SamplerBinding> samplers;
  AttributeBindings attributes;
};

// One stage's constant registers, as the translated GLSL declares them.
struct RegisterFile {
  std::array<float, kFloatRegisters * 4> floats{};
  std::array<int32_t, kIntRegisters * 4> ints{};
  std::array<int32_t, kBoolRegisters> bools{};
};

struct StageUniforms {
  // A location of -1 means the linked program has no such uniform, and UploadStage skips it.
  int32_t floats = -1, ints = -1, bools = -1;
  int32_t floatCount = 0, intCount = 0, boolCount = 0;
};

struct PassProgram {
  // Tells a pass not linked yet from one whose link failed; both have a null program.
  bool tried = false;
  std::unique_ptr<EffectProgram> program;
  StageUniforms vertex, pixel;
};

// Gives the vertex input the attribute slot that the device feeds for its usage. Colour 0 is
// diffuse and other colours are specular; texture sets wrap at eight, so index 9 reads set 1 (9 &
// 7).
uint32_t DeviceLocation(const MOJOSHADER_attribute& attribute) {
  switch (attribute.usage) {
    case MOJOSHADER_USAGE_POSITION:
    case MOJOSHADER_USAGE_POSITIONT: return kFfAttribPosition;
    case MOJOSHADER_USAGE_NORMAL: return kFfAttribNormal;
    case MOJOSHADER_USAGE_COLOR: return attribute.index == 0 ? kFfAttribDiffuse : kFfAttribSpecular;
    case MOJOSHADER_USAGE_TEXCOORD: return kFfAttribTex0 + static_cast<uint32_t>(attribute.index & 7);
    default: return kFfAttribTex0 + 8;  // inputs the device never feeds read a constant
  }
}

// Sampler values from effect data, kept in the ranges GL accepts.
uint32_t SaneSamplerValue(uint32_t type, uint32_t value) {
  // The bias travels as the bits of a float, so it is clamped as a float and packed again: 20.0
  // becomes 16.0, and NaN or infinity becomes 0.
  if (type == D3DSAMP_MIPMAPLODBIAS) {
    const float bias = std::bit_cast<float>(value);
    return std::bit_cast<uint32_t>(std::isfinite(bias) ? std::clamp(bias, -16.0f, 16.0f) : 0.0f);
  }
  if (type == D3DSAMP_MAXMIPLEVEL) return std::min<uint32_t>(value, 16);
  return value;
}

class CompiledEffect final : public EffectBase {
 public:
  explicit CompiledEffect(Device& device) : EffectBase(device) {}
  bool Build(std::span<const uint8_t> bytes, std::string* error);

 protected:
  bool ApplyPass(uint32_t technique, uint32_t pass) override;

 private:
  bool TranslateShaders(std::string* error);
  TranslatedShader* ShaderFor(int32_t object);
  void FillRegisters(const TranslatedShader& shader, RegisterFile& file) const;
  void Upload(const PassProgram& pass, const TranslatedShader* vertex, const TranslatedShader& pixel);

  EffectBinary binary_;
  // Filled only while building. Afterwards neither this vector nor the one of programs changes
  // size, which keeps the addresses held by a pass's uploader valid.
  std::vector<TranslatedShader> shaders_;          // parallel to binary_.shaders
  std::vector<std::vector<PassProgram>> programs_;  // technique → pass
  RegisterFile vertexRegisters_, pixelRegisters_;
};

// Variables come first because translation stores indexes into them. On failure the object is left
// partly filled, so the caller has to drop it.
bool CompiledEffect::Build(std::span<const uint8_t> bytes, std::string* error) {
  if (!ReadEffectBinary(bytes, &binary_, error)) return false;
  for (const FxParameter& p : binary_.parameters) {
    EffectVariable variable;
    variable.name = p.name;
    if (IsTextureType(p.type)) {
      variable.texture = true;
    } else if (p.valueClass != FxClass::Object) {
      variable.rows = p.rows;
      variable.columns = p.columns;
      variable.elements = p.elements;
      variable.columnMajor = p.valueClass == FxClass::MatrixColumns;
      variable.integer = p.type != FxType::Float;
      variable.Allocate();
      for (size_t i = 0; i < p.registers.size() && i < variable.values.size(); ++i) {
        // Values are all held as floats. Float parameters keep their bits, while others are
        // converted as signed integers, so 0xFFFFFFFF becomes -1.0.
        variable.values[i] = p.type == FxType::Float ? std::bit_cast<float>(p.registers[i])
                                                     : static_cast<float>(static_cast<int32_t>(p.registers[i]));
      }
    } else {
      continue;  // samplers, strings and shaders are not variables one sets
    }
    // Skipped parameters make these indexes differ from those in the binary, which is why a
    // sampler binding keeps one index of each kind.
    variables_.push_back(std::move(variable));
  }
  for (const FxTechnique& t : binary_.techniques) {
    EffectTechniqueInfo technique{t.name, {}};
    for (const FxPass& p : t.passes) {
      EffectPassInfo pass{p.name, {}};
      for (const FxState& s : p.states) {
        const uint32_t state = FxRenderState(s.type);
        if (state != 0 && !s.values.empty()) pass.renderStates.emplace_back(state, s.values[0]);
      }
      technique.passes.push_back(std::move(pass));
    }
    techniques_.push_back(std::move(technique));
    // One empty slot per pass, in the same shape as the techniques, so ApplyPass can use the same
    // two indexes for both.
    programs_.emplace_back(t.passes.size());
  }
  return TranslateShaders(error);
}

bool CompiledEffect::TranslateShaders(std::string* error) {
  for (const FxShader& code : binary_.shaders) {
    TranslatedShader shader;
    // Runs before MojoShader sees the code, so a shader that fails the check is never parsed.
    if (!CheckShaderCode(code.code, code.vertex, error)) return false;
    const MOJOSHADER_parseData* parse =
        MOJOSHADER_parse(MOJOSHADER_PROFILE_GLSL120, "main", code.code.data(), static_cast<unsigned>(code.code.size()),
                         nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr);
    // Ownership is taken before the errors are looked at, so the early returns below free the
    // result too.
    shader.parse.reset(parse);
    if (!parse || parse->error_count > 0) {
      if (error) *error = parse && parse->errors[0].error ? parse->errors[0].error : "shader cannot be translated";
      return false;
    }
    const bool vertex = parse->shader_type == MOJOSHADER_TYPE_VERTEX;
    if (vertex != code.vertex || (!vertex && parse->shader_type != MOJOSHADER_TYPE_PIXEL)) {
      if (error) *error = "shader of the wrong stage";
      return false;
    }
    if (vertex && parse->sampler_count > 0) {
      if (error) *error = "vertex shaders that sample textures are not supported";
      return false;
    }
    shader.glsl = TranslateShaderGlsl(std::string(parse->output, parse->output_len),
                                      vertex ? ShaderStage::Vertex : ShaderStage::Pixel);
    if (shader.glsl.empty()) {
      if (error) *error = "shader writes several render targets";
      return false;
    }
    // Finds the variable by name, passing over textures. The search doesn't stop at a match, so
    // with duplicate names the last one is used.
    auto bind = [&](const MOJOSHADER_symbol& symbol) {
      ConstantBinding b;
      for (size_t v = 0; v < variables_.size(); ++v) {
        if (!variables_[v].texture && variables_[v].name == symbol.name) b.variable = static_cast<int>(v);
      }
      b.set = symbol.register_set;
      b.index = symbol.register_index;
      b.count = symbol.register_count;
      return b;
    };
    for (int i = 0; i < parse->symbol_count; ++i) {
      const MOJOSHADER_symbol& symbol = parse->symbols[i];
      if (symbol.register_set == MOJOSHADER_SYMREGSET_SAMPLER) {
        SamplerBinding s;
        s.stage = symbol.register_index;
        s.sampler = binary_.FindParameter(symbol.name);
        // The stage later serves as a texture unit and a bit position, and the sampler as an index
        // into the parameters, so both are checked here once.
        if (s.stage >= kMaxSamplerStages || s.sampler < 0) {
          if (error) *error = "shader samples through an unknown sampler";
          return false;
        }
        // The link from sampler to texture goes through the sampler's texture state, which holds
        // the name of a texture parameter.
        for (const FxState& state : binary_.parameters[s.sampler].samplerStates) {
          if (state.type != kFxSamplerTexture) continue;
          for (size_t v = 0; v < variables_.size(); ++v) {
            if (variables_[v].texture && variables_[v].name == state.textureName) s.texture = static_cast<int>(v);
          }
        }
        shader.samplers.push_back(s);
      } else {
        shader.constants.push_back(bind(symbol));
      }
    }
    if (const MOJOSHADER_preshader* pre = parse->preshader) {
      // These limits must match the buffers FillRegisters passes to the preshader: 3 input
      // registers mean 12 floats, and the output is the whole float file of 1024.
      if (!ValidatePreshader(*pre, size_t(pre->register_count) * 4, kFloatRegisters * 4, error)) return false;
      for (unsigned i = 0; i < pre->symbol_count; ++i) shader.preshaderInputs.push_back(bind(pre->symbols[i]));
    }
    for (int i = 0; i < parse->attribute_count; ++i) {
      if (parse->attributes[i].name) {
        shader.attributes.emplace_back(parse->attributes[i].name, DeviceLocation(parse->attributes[i]));
      }
    }
    // Each shader adds exactly one entry or fails the build, which keeps this list parallel to the
    // binary's, as ShaderFor needs.
    shaders_.push_back(std::move(shader));
  }
  return true;
}

// Null when the pass names no shader of the binary: ApplyPass fails without a pixel shader but
// uses the fixed-function stage without a vertex shader.
TranslatedShader* CompiledEffect::ShaderFor(int32_t object) {
  for (size_t i = 0; i < binary_.shaders.size(); ++i) {
    if (static_cast<int32_t>(binary_.shaders[i].object) == object) return &shaders_[i];
  }
  return nullptr;
}

// Copies variable values into the registers a constant table names, as the
// shader expects them: floats, integers or booleans.
void CopyConstants(const std::vector<EffectVariable>& variables, const std::vector<ConstantBinding>& bindings,
                   float* floats, size_t floatCount, int32_t* ints, size_t intCount, int32_t* bools,
                   size_t boolCount) {
  for (const ConstantBinding& b : bindings) {
    if (b.variable < 0) continue;
    const std::vector<float>& values = variables[b.variable].values;
    switch (b.set) {
      case MOJOSHADER_SYMREGSET_FLOAT4:
        // Stops at the symbol's registers, the variable's values or the end of the file, whichever
        // comes first. With index 10 and count 4 the range is floats 40 to 55; a variable of 8
        // values fills only 40 to 47 and the rest keep their old contents.
        for (size_t i = 0; i < size_t(b.count) * 4 && i < values.size() && b.index * 4 + i < floatCount; ++i) {
          floats[b.index * 4 + i] = values[i];
        }
        break;
      case MOJOSHADER_SYMREGSET_INT4:
        for (size_t i = 0; i < size_t(b.count) * 4 && i < values.size() && b.index * 4 + i < intCount; ++i) {
          if (ints) ints[b.index * 4 + i] = static_cast<int32_t>(values[i]);
        }
        break;
      case MOJOSHADER_SYMREGSET_BOOL:
        // One boolean a register, from the first value of each register.
        for (size_t i = 0; i < b.count && i * 4 < values.size() && b.index + i < boolCount; ++i) {
          if (bools) bools[b.index + i] = values[i * 4] != 0.0f;
        }
        break;
      default: break;
    }
  }
}

void CompiledEffect::FillRegisters(const TranslatedShader& shader, RegisterFile& file) const {
  CopyConstants(variables_, shader.constants, file.floats.data(), file.floats.size(), file.ints.data(),
                file.ints.size(), file.bools.data(), file.bools.size());
  if (const MOJOSHADER_preshader* pre = shader.parse->preshader) {
    std::vector<float> inputs(size_t(pre->register_count) * 4, 0.0f);
    // Only float inputs are filled: the zero sizes make integer and boolean bindings write
    // nothing.
    CopyConstants(variables_, shader.preshaderInputs, inputs.data(), inputs.size(), nullptr, 0, nullptr, 0);
    // Runs after the plain constants are copied, so its results stay where both write the same
    // float register.
    RunPreshader(*pre, inputs.data(), file.floats.data());
  }
}

// The prefix is "vs" or "ps", giving names such as vs_uniforms_vec4. The sizes are capped at the
// register file, so an upload never reads past its arrays.
StageUniforms FindStageUniforms(const EffectProgram& program, const char* prefix) {
  const std::string p = prefix;
  StageUniforms u;
  u.floats = program.UniformLocation(p + "_uniforms_vec4");
  u.ints = program.UniformLocation(p + "_uniforms_ivec4");
  u.bools = program.UniformLocation(p + "_uniforms_bool");
  u.floatCount = std::min<int32_t>(program.UniformSize(p + "_uniforms_vec4"), kFloatRegisters);
  u.intCount = std::min<int32_t>(program.UniformSize(p + "_uniforms_ivec4"), kIntRegisters);
  u.boolCount = std::min<int32_t>(program.UniformSize(p + "_uniforms_bool"), kBoolRegisters);
  return u;
}

// glUniform calls act on the program in use, so this pass's program has to be current when the
// uploader runs.
void UploadStage(const StageUniforms& u, const RegisterFile& file) {
  if (u.floats >= 0 && u.floatCount > 0) glUniform4fv(u.floats, u.floatCount, file.floats.data());
  if (u.ints >= 0 && u.intCount > 0) glUniform4iv(u.ints, u.intCount, file.ints.data());
  if (u.bools >= 0 && u.boolCount > 0) glUniform1iv(u.bools, u.boolCount, file.bools.data());
}

void CompiledEffect::Upload(const PassProgram& pass, const TranslatedShader* vertex, const TranslatedShader& pixel) {
  if (vertex) {
    FillRegisters(*vertex, vertexRegisters_);
    UploadStage(pass.vertex, vertexRegisters_);
  } else {
    // The fixed-function stage: a vertex without colour is white, as in Direct3D.
    glVertexAttrib4f(kFfAttribDiffuse, 1.0f, 1.0f, 1.0f, 1.0f);
  }
  FillRegisters(pixel, pixelRegisters_);
  UploadStage(pass.pixel, pixelRegisters_);
}

// Both indexes are used unchecked and must be in range. Returns false when the pass has no pixel
// shader or its program did not link.
bool CompiledEffect::ApplyPass(uint32_t technique, uint32_t pass) {
  const FxPass& info = binary_.techniques[technique].passes[pass];
  TranslatedShader* pixel = ShaderFor(info.pixelShader);
  TranslatedShader* vertex = ShaderFor(info.vertexShader);
  if (!pixel) return false;  // the fixed-function pixel stage under an effect is not emulated
  PassProgram& slot = programs_[technique][pass];
  if (!slot.tried) {
    // Set before linking, so a failed link is not tried again on each apply.
    slot.tried = true;
    AttributeBindings attributes = vertex ? vertex->attributes : AttributeBindings{};
    std::string ignored;
    slot.program = EffectProgram::Link(device_.core(), vertex ? vertex->glsl : FixedFunctionVertexStage(),
                                       pixel->glsl, attributes, &ignored);
    if (slot.program) {
      slot.vertex = FindStageUniforms(*slot.program, "vs");
      slot.pixel = FindStageUniforms(*slot.program, "ps");
      // Samplers read the unit of their register.
      glUseProgram(slot.program->glProgram());
      for (const SamplerBinding& s : pixel->samplers) {
        glUniform1i(slot.program->UniformLocation("ps_s" + std::to_string(s.stage)), static_cast<GLint>(s.stage));
      }
      // The program was made current by a direct GL call above, so the device core must drop its
      // record of the current one.
      device_.core()->gl.ForgetProgram();
      uint32_t stages = 0;
      // One bit per sampled stage: stages 0 and 2 give 5.
      for (const SamplerBinding& s : pixel->samplers) stages |= 1u << s.stage;
      slot.program->SetSampledStages(stages);
    }
  }
  if (!slot.program) return false;
  for (const SamplerBinding& s : pixel->samplers) {
    // Done on each apply, because the texture variable may have been given another texture since
    // the last one.
    StateTexture(s.stage, s.texture >= 0 ? variables_[s.texture].textureValue : nullptr);
    for (const FxState& state : binary_.parameters[s.sampler].samplerStates) {
      if (const uint32_t type = FxSamplerState(state.type); type != 0 && !state.values.empty()) {
        StateSampler(s.stage, type, SaneSamplerValue(type, state.values[0]));
      }
    }
  }
  // The variables are read when the uploader runs, not here, so values set in between still reach
  // the draw. It holds addresses of the slot and the shaders, which this effect owns.
  slot.program->SetUploader([this, &slot, vertex, pixel] { Upload(slot, vertex, *pixel); });
  device_.SetExternalProgram(slot.program.get());
  return true;
}

}  // namespace

// Returns null when the build fails, which also discards whatever was built by then.
std::shared_ptr<Effect> CreateCompiledEffect(Device& device, std::span<const uint8_t> bytes, std::string* error) {
  auto effect = std::make_shared<CompiledEffect>(device);
  if (!effect->Build(bytes, error)) return nullptr;
  return effect;
}

}  // namespace lumen
