/*
 * Turns a description of variables, techniques and passes into an effect that draws with our own
 * GLSL. Build checks the description and fills the variable and technique lists that the base
 * class works from, without touching GL. The first ApplyPass of a pass wraps its GLSL in generated
 * declarations and links it; each ApplyPass then sets textures and sampler states and hands the
 * device the program with an uploader for the uniforms. A registry keyed by lower-cased library
 * name and id maps to factories, whose descriptions go through the same creation path.
 */
#include "platform/builtin_effect.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cctype>
#include <map>

#include "platform/device_core.h"
#include "platform/effect_base.h"
#include "platform/effect_program.h"

namespace lumen {

namespace {

// An empty result marks a shape with no GLSL type here, which Build turns into an error. Textures
// are tested first because their rows and columns carry no meaning. For example, 1 row by 3
// columns gives vec3, while 3 by 3 gives nothing.
std::string GlslType(const EffectVariable& v) {
  if (v.texture) return "sampler2D";
  if (v.rows == 4 && v.columns == 4) return "mat4";
  if (v.rows == 1 && v.columns == 1) return "float";
  if (v.rows == 1) return "vec" + std::to_string(v.columns);
  return {};  // other matrix shapes are not offered to built-ins
}

// Zero elements means a plain uniform and 1 an array of one: a 1x2 variable V gives "uniform vec2
// V;", with 3 elements "uniform vec2 V[3];".
std::string Declarations(const std::vector<EffectVariable>& variables) {
  std::string s;
  for (const EffectVariable& v : variables) {
    s += "uniform " + GlslType(v) + " " + v.name;
    if (v.elements > 0) s += "[" + std::to_string(v.elements) + "]";
    s += ";\n";
  }
  return s;
}

std::string VertexSource(const BuiltInPass& pass, const std::vector<EffectVariable>& variables) {
  // The fixed-function stage is used as it is, so a pass without vertex GLSL sees its variables in
  // the pixel stage only.
  if (pass.vertexGlsl.empty()) return FixedFunctionVertexStage();
  std::string s = "#version 330 core\n";
  const char* inputs[] = {"aPosition", "aNormal", "aDiffuse", "aSpecular"};
  for (uint32_t i = 0; i < 4; ++i) s += "layout(location = " + std::to_string(i) + ") in vec4 " + inputs[i] + ";\n";
  for (uint32_t i = 0; i < 8; ++i) {
    s += "layout(location = " + std::to_string(kFfAttribTex0 + i) + ") in vec4 aTex" + std::to_string(i) + ";\n";
  }
  s += "out vec4 lumen_TexCoord[8];\nout vec4 lumen_Color[2];\nuniform vec4 uScreen;\n";
  // Flips y and maps depth from Direct3D's 0..w to GL's -w..w: z = 0.25 with w = 1 becomes -0.5.
  // The uScreen offsets are multiplied by w so that they are still constant shifts after the
  // perspective divide.
  s += "vec4 lumen_FromDirect3D(vec4 p) {\n"
       "  return vec4(p.x + p.w * uScreen.z, -p.y + p.w * uScreen.w, 2.0 * p.z - p.w, p.w);\n}\n";
  return s + Declarations(variables) + pass.vertexGlsl;
}

std::string PixelSource(const BuiltInPass& pass, const std::vector<EffectVariable>& variables) {
  std::string s = "#version 330 core\nin vec4 lumen_TexCoord[8];\nin vec4 lumen_Color[2];\nout vec4 lumen_FragColor;\n";
  return s + Declarations(variables) + pass.pixelGlsl;
}

// One pass's lazily linked program. Tried with a null program means that linking failed, and it is
// not attempted again.
struct BuiltInProgram {
  bool tried = false;
  std::unique_ptr<EffectProgram> program;
  // Parallel to variables_, textures included, so Upload can index both with one counter; filled
  // only after a successful link.
  std::vector<int32_t> locations;  // per variable
};

class BuiltInEffect final : public EffectBase {
 public:
  BuiltInEffect(Device& device, BuiltInEffectDesc desc) : EffectBase(device), desc_(std::move(desc)) {}

  // Variables come first because the sampler checks look them up by name. On failure the object is
  // left half filled, and CreateBuiltInEffect drops it.
  bool Build(std::string* error) {
    for (const BuiltInVariable& d : desc_.variables) {
      EffectVariable v;
      v.name = d.name;
      v.texture = d.texture;
      v.rows = d.rows;
      v.columns = d.columns;
      v.elements = d.elements;
      if (!v.texture) {
        if (GlslType(v).empty()) return Fail(error, "variable " + d.name + " has a shape built-ins do not offer");
        v.Allocate();
      }
      variables_.push_back(std::move(v));
      // Defaults are set by name, so the variable has to be in the list already.
      if (!d.texture && !d.defaults.empty()) SetFloatArray(d.name, d.defaults.data(), static_cast<uint32_t>(d.defaults.size()));
    }
    for (const BuiltInTechnique& t : desc_.techniques) {
      EffectTechniqueInfo info{t.name, {}};
      for (const BuiltInPass& p : t.passes) {
        if (p.samplers.size() > kMaxSamplerStages) return Fail(error, "pass " + p.name + " has too many samplers");
        for (const BuiltInSampler& s : p.samplers) {
          const EffectVariable* v = Find(s.texture);
          if (!v || !v->texture) return Fail(error, "pass " + p.name + " samples an undeclared texture " + s.texture);
        }
        const bool reachSampled = std::any_of(p.samplers.begin(), p.samplers.end(),
                                              [&](const BuiltInSampler& s) { return s.texture == p.reachTexture; });
        if (!p.reachTexture.empty() && !reachSampled)
          return Fail(error, "pass " + p.name + " is bounded by a texture it does not sample: " + p.reachTexture);
        info.passes.push_back({p.name, p.renderStates});
      }
      techniques_.push_back(std::move(info));
      // Keeps programs_ indexed like desc_.techniques and its passes, which ApplyPass relies on.
      programs_.emplace_back(t.passes.size());
    }
    return true;
  }

  // Null means that no bound is known and any pixel may change. A bound is given only when every
  // pass of the technique names the same reach texture, since one unbounded pass could draw
  // outside it.
  const CoverageBounds* CurrentReach() const override {
    if (technique_ >= desc_.techniques.size()) return nullptr;
    const std::vector<BuiltInPass>& passes = desc_.techniques[technique_].passes;
    if (passes.empty()) return nullptr;
    const std::string& name = passes.front().reachTexture;
    const bool shared = std::all_of(passes.begin(), passes.end(),
                                    [&](const BuiltInPass& p) { return p.reachTexture == name; });
    const EffectVariable* v = name.empty() || !shared ? nullptr : Find(name);
    if (!v) return nullptr;
    static const CoverageBounds kNothing;
    if (!v->textureValue) return &kNothing;  // samples (0, 0, 0, 1): no coverage
    const std::optional<CoverageBounds>& bounds = v->textureValue->coverageBounds();
    return bounds ? &*bounds : nullptr;
  }

 protected:
  bool ApplyPass(uint32_t technique, uint32_t pass) override {
    const BuiltInPass& desc = desc_.techniques[technique].passes[pass];
    BuiltInProgram& slot = programs_[technique][pass];
    if (!slot.tried) {
      // Set before linking, so a pass whose GLSL fails costs one attempt rather than one per draw.
      slot.tried = true;
      std::string ignored;
      slot.program = EffectProgram::Link(device_.core(), VertexSource(desc, variables_), PixelSource(desc, variables_),
                                         {}, &ignored);
      if (slot.program) {
        glUseProgram(slot.program->glProgram());
        uint32_t stages = 0;
        for (const EffectVariable& v : variables_) {
          const int32_t location = slot.program->UniformLocation(v.name);
          slot.locations.push_back(location);
          if (!v.texture) continue;
          for (size_t s = 0; s < desc.samplers.size(); ++s) {
            if (desc.samplers[s].texture == v.name) {
              // glUniform1i writes to the program in use, hence the glUseProgram above. Sampler
              // units are fixed per program, so once after linking is enough.
              glUniform1i(location, static_cast<GLint>(s));
              stages |= 1u << s;
            }
          }
        }
        // The direct glUseProgram changed the binding behind the core's GL state tracking.
        device_.core()->gl.ForgetProgram();
        slot.program->SetSampledStages(stages);
      }
    }
    if (!slot.program) return false;
    for (size_t s = 0; s < desc.samplers.size(); ++s) {
      const uint32_t stage = static_cast<uint32_t>(s);
      // Build has checked that each sampler names a declared texture, so Find's result is used
      // without a null test.
      StateTexture(stage, Find(desc.samplers[s].texture)->textureValue);
      for (const auto& [type, value] : desc.samplers[s].states) StateSampler(stage, type, value);
    }
    // The uploader holds a reference to the slot, so programs_ must not be resized once Build is
    // done.
    slot.program->SetUploader([this, &slot] { Upload(slot); });
    device_.SetExternalProgram(slot.program.get());
    return true;
  }

 private:
  static bool Fail(std::string* error, const std::string& message) {
    if (error) *error = message;
    return false;
  }

  void Upload(const BuiltInProgram& slot) {
    // GL uses this constant where no diffuse array is enabled, so vertices without a colour come
    // out white.
    glVertexAttrib4f(kFfAttribDiffuse, 1.0f, 1.0f, 1.0f, 1.0f);
    for (size_t i = 0; i < variables_.size(); ++i) {
      const EffectVariable& v = variables_[i];
      const GLint location = slot.locations[i];
      // The location is -1 for a uniform the linker dropped as unused.
      if (v.texture || location < 0) continue;
      const GLsizei count = static_cast<GLsizei>(std::max<uint32_t>(v.elements, 1));
      if (v.rows == 4) {
        // Rows of the Direct3D matrix become GLSL columns: NAME * v is v·M.
        glUniformMatrix4fv(location, count, GL_FALSE, v.values.data());
        continue;
      }
      // One register of four floats per element; uniforms take them packed.
      std::vector<float> packed;
      // For a two-column variable with 3 elements, this takes floats 0, 1, 4, 5, 8 and 9 and skips
      // the padding between.
      for (GLsizei e = 0; e < count; ++e) {
        packed.insert(packed.end(), v.values.begin() + e * 4, v.values.begin() + e * 4 + v.columns);
      }
      switch (v.columns) {
        case 1: glUniform1fv(location, count, packed.data()); break;
        case 2: glUniform2fv(location, count, packed.data()); break;
        case 3: glUniform3fv(location, count, packed.data()); break;
        default: glUniform4fv(location, count, packed.data()); break;
      }
    }
  }

  BuiltInEffectDesc desc_;
  std::vector<std::vector<BuiltInProgram>> programs_;
};

std::string Lower(std::string_view text) {
  std::string s(text);
  // The unsigned char parameter matters: std::tolower is undefined for negative values other than
  // EOF.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// A function-local static is built on first call, so registering during another file's static
// initialization still finds the map ready.
std::map<std::pair<std::string, uint32_t>, BuiltInEffectFactory>& Registry() {
  static std::map<std::pair<std::string, uint32_t>, BuiltInEffectFactory> registry = {
      {{std::string(kBuiltInLibrary), kBuiltInCopyFilter}, &CopyFilterEffect},
  };
  return registry;
}

}  // namespace

// GLSL is not compiled here: a shader error shows up later, as ApplyPass returning false, and not
// in error.
std::shared_ptr<Effect> CreateBuiltInEffect(Device& device, const BuiltInEffectDesc& desc, std::string* error) {
  auto effect = std::make_shared<BuiltInEffect>(device, desc);
  if (!effect->Build(error)) return nullptr;
  return effect;
}

void RegisterBuiltInEffect(std::string_view library, uint32_t id, BuiltInEffectFactory factory) {
  Registry()[{Lower(library), id}] = factory;
}

std::shared_ptr<Effect> FindBuiltInEffect(Device& device, std::string_view library, uint32_t id) {
  const auto it = Registry().find({Lower(library), id});
  // A null factory registered over an entry hides it, as the lookup then gives null.
  if (it == Registry().end() || !it->second) return nullptr;
  return CreateBuiltInEffect(device, it->second());
}

}  // namespace lumen
