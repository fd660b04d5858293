// GL programs of effect passes. Compiled effects bring Direct3D shaders that
// MojoShader translates to GLSL 1.20; TranslateShaderGlsl turns that text
// into GLSL 3.30 core with our conventions (render targets hold their top
// row first, Direct3D pixel centres, depth 0…1). Passes without a vertex
// shader, and our built-in effects, take FixedFunctionVertexStage: the
// device's world, view and projection transforms, with the vertex's texture
// coordinates and colours passed through.
//
// Interface between the stages: lumen_TexCoord[8] and lumen_Color[2]
// (diffuse, specular), as Direct3D's TEXCOORDn and COLORn.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/device.h"
#include "platform/fixed_function.h"

namespace lumen {

struct DeviceCore;

enum class ShaderStage { Vertex, Pixel };

// GLSL 3.30 from MojoShader's GLSL 1.20 output; empty when the text uses
// something we do not translate (several render targets).
std::string TranslateShaderGlsl(const std::string& glsl120, ShaderStage stage);

// Vertex shader that applies the device's transforms (uWorldView,
// uProjection, uScreen) to untransformed positions.
std::string FixedFunctionVertexStage();

// Vertex inputs: GLSL attribute name and device attribute location (kFfAttrib*).
using AttributeBindings = std::vector<std::pair<std::string, uint32_t>>;

class EffectProgram final : public ExternalProgram {
 public:
  // Null (with the compiler's or linker's message) when the program does not build.
  static std::unique_ptr<EffectProgram> Link(const std::shared_ptr<DeviceCore>& core, const std::string& vertexSource,
                                             const std::string& fragmentSource, const AttributeBindings& attributes,
                                             std::string* error);
  ~EffectProgram() override;
  EffectProgram(const EffectProgram&) = delete;
  EffectProgram& operator=(const EffectProgram&) = delete;

  uint32_t glProgram() const override { return program_; }
  uint32_t sampledStages() const override { return sampledStages_; }
  FfProgram* deviceUniforms() override { return &deviceUniforms_; }
  void UploadConstants() override {
    if (upload_) upload_();
  }

  void SetSampledStages(uint32_t stages) { sampledStages_ = stages; }
  // What UploadConstants runs (the owner's constants for the current pass).
  void SetUploader(std::function<void()> upload) { upload_ = std::move(upload); }

  // A uniform's location (-1 if absent) and, for arrays, its element count.
  int32_t UniformLocation(const std::string& name) const;
  int32_t UniformSize(const std::string& name) const;

 private:
  EffectProgram() = default;

  std::shared_ptr<DeviceCore> core_;
  uint32_t program_ = 0;
  uint32_t sampledStages_ = 0;
  FfProgram deviceUniforms_;
  std::function<void()> upload_;
  std::vector<std::pair<std::string, int32_t>> uniformSizes_;
};

}  // namespace lumen
