// Fixed-function emulation: the device condenses the state that shapes the
// pipeline (vertex format, lighting, texture stages, coordinate generation)
// into a key, and this module turns each distinct key into one GLSL 330
// program, compiled once and cached.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/gl_objects.h"
#include "platform/gl_state_cache.h"

namespace lumen {

constexpr uint32_t kMaxStages = 4;

// Vertex attribute locations of the device's vertex streams; every program
// the device draws with (generated or an effect's) reads its inputs here.
constexpr uint32_t kFfAttribPosition = 0, kFfAttribNormal = 1, kFfAttribDiffuse = 2, kFfAttribSpecular = 3,
                   kFfAttribTex0 = 4;

// A stage argument packed in one byte: selector (D3DTA_*) in bits 0-2,
// complement in bit 3, alpha replicate in bit 4.
constexpr uint8_t PackStageArg(uint32_t arg) {
  return static_cast<uint8_t>((arg & 7) | ((arg & 0x10) ? 8 : 0) | ((arg & 0x20) ? 16 : 0));
}

struct FfStageKey {
  uint8_t colorOp = 0;  // D3DTOP_*, 0 past the last enabled stage
  uint8_t colorArg[3] = {};  // arg1, arg2, arg0
  uint8_t alphaOp = 0;
  uint8_t alphaArg[3] = {};
  uint8_t sampled = 0;        // the stage reads its texture
  uint8_t texSet = 0;         // coordinate set index (pass-through)
  uint8_t texGen = 0;         // D3DTSS_TCI_* >> 16
  uint8_t texComponents = 0;  // components of the set in the vertex; 0 when the vertex lacks it
  uint8_t transformCount = 0; // D3DTTFF_COUNTn, 0 when disabled
  uint8_t projected = 0;
};

// Every byte is part of the identity: keys are compared and hashed bytewise,
// so the builder starts from a zeroed key and leaves unused fields zero.
struct FfKey {
  uint8_t pretransformed = 0;
  uint8_t hasNormal = 0, hasDiffuse = 0, hasSpecular = 0;
  uint8_t lighting = 0, lightEnabled = 0, localViewer = 0, normalizeNormals = 0;
  uint8_t diffuseSource = 0, ambientSource = 0, specularSource = 0, emissiveSource = 0;  // D3DMCS_*
  uint8_t specularEnable = 0;
  uint8_t flatShading = 0;
  uint8_t alphaFunc = 0;  // D3DCMP_* when the alpha test is on, else 0
  uint8_t stageCount = 0;
  FfStageKey stages[kMaxStages];

  bool operator==(const FfKey& other) const;
  uint64_t Hash() const;
};
static_assert(sizeof(FfKey) == 16 + kMaxStages * sizeof(FfStageKey), "FfKey must have no padding");

struct FfKeyHash {
  size_t operator()(const FfKey& key) const { return static_cast<size_t>(key.Hash()); }
};

// Groups of uniforms the device versions separately, so a program uploads
// only what changed since it last drew.
enum FfUniformGroup : uint32_t {
  kUniformTransforms,
  kUniformScreen,
  kUniformTexMatrices,
  kUniformStageConstants,  // texture factor, bump matrices and luminance, alpha reference
  kUniformLighting,        // material, light, ambient
  kUniformGroupCount,
};

struct FfProgram {
  uint32_t program = 0;
  int32_t worldView = -1, projection = -1, normalMatrix = -1, screen = -1;
  int32_t texMatrix[kMaxStages] = {-1, -1, -1, -1};
  int32_t bumpMatrix[kMaxStages] = {-1, -1, -1, -1};
  int32_t bumpLuminance[kMaxStages] = {-1, -1, -1, -1};
  int32_t textureFactor = -1, alphaRef = -1;
  int32_t materialDiffuse = -1, materialAmbient = -1, materialSpecular = -1, materialEmissive = -1;
  int32_t materialPower = -1, ambient = -1;
  int32_t lightDirection = -1, lightDiffuse = -1, lightSpecular = -1, lightAmbient = -1;
  uint64_t seenVersion[kUniformGroupCount] = {};
};

// Whether a stage reads its texture (an argument, a texture-alpha blend or a bump map).
bool StageSamplesTexture(const FfStageKey& stage);

// The GLSL text of a key's program (exposed for tests and debugging).
std::string GenerateVertexShader(const FfKey& key);
std::string GenerateFragmentShader(const FfKey& key);

class FfProgramCache {
 public:
  FfProgramCache(GlObjects& objects, GlStateCache& cache) : objects_(objects), cache_(cache) {}
  ~FfProgramCache();
  FfProgramCache(const FfProgramCache&) = delete;
  FfProgramCache& operator=(const FfProgramCache&) = delete;

  // The program for the key, compiled on first use; null if it fails to build.
  FfProgram* Get(const FfKey& key);

  uint64_t compileCount() const { return compileCount_; }
  size_t size() const { return programs_.size(); }
  const std::string& lastError() const { return lastError_; }

 private:
  std::unique_ptr<FfProgram> Build(const FfKey& key);

  GlObjects& objects_;
  GlStateCache& cache_;
  std::unordered_map<FfKey, std::unique_ptr<FfProgram>, FfKeyHash> programs_;
  uint64_t compileCount_ = 0;
  std::string lastError_;
};

}  // namespace lumen
