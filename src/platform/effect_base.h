// What both kinds of effect share: the table of named variables with their
// values, the techniques and passes with their render states, the
// Begin/BeginPass/EndPass/End sequence, and saving and restoring the device
// states a pass changes. A kind supplies how a pass binds its program,
// textures and constants (ApplyPass).
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/device.h"
#include "platform/effect.h"

namespace lumen {

struct EffectVariable {
  std::string name;
  bool texture = false;
  // Numbers are held as registers of four floats: rows × elements registers
  // of `columns` values (columns × elements, one a column, for column-major matrices).
  uint32_t rows = 1, columns = 1, elements = 0;
  bool columnMajor = false;
  bool integer = false;  // int or bool in the shader: values are whole numbers
  std::vector<float> values;
  std::shared_ptr<Texture> textureValue;

  // Sizes the register storage from the shape.
  void Allocate();
};

struct EffectPassInfo {
  std::string name;
  std::vector<std::pair<uint32_t, uint32_t>> renderStates;  // D3DRS_*, value
};

struct EffectTechniqueInfo {
  std::string name;
  std::vector<EffectPassInfo> passes;
};

class EffectBase : public Effect {
 public:
  HRESULT SetTechnique(std::string_view name) override;
  HRESULT SetFloat(std::string_view name, float value) override;
  HRESULT SetFloatArray(std::string_view name, const float* values, uint32_t count) override;
  HRESULT SetMatrix(std::string_view name, const D3DXMATRIX& matrix) override;
  HRESULT SetTexture(std::string_view name, std::shared_ptr<Texture> texture) override;
  HRESULT Begin(uint32_t* passes, uint32_t flags) override;
  HRESULT BeginPass(uint32_t pass) override;
  HRESULT EndPass() override;
  HRESULT End() override;
  HRESULT OnLostDevice() override;
  HRESULT OnResetDevice() override;

  std::string CurrentTechnique() const override;
  uint32_t TechniqueCount() const override { return static_cast<uint32_t>(techniques_.size()); }
  std::string TechniqueName(uint32_t technique) const override;
  uint32_t PassCount(uint32_t technique) const override;
  std::string PassName(uint32_t technique, uint32_t pass) const override;
  bool HasVariable(std::string_view name) const override { return Find(name) != nullptr; }
  std::vector<float> GetFloats(std::string_view name) const override;

 protected:
  explicit EffectBase(Device& device) : device_(device) {}

  // Binds the pass's program, textures and sampler states (through the
  // State* helpers below). False when the pass cannot draw: its draws are then masked.
  virtual bool ApplyPass(uint32_t technique, uint32_t pass) = 0;

  // Device state changes that End undoes (when state saving is on).
  void StateRender(uint32_t state, uint32_t value);
  void StateSampler(uint32_t stage, uint32_t type, uint32_t value);
  void StateTexture(uint32_t stage, std::shared_ptr<Texture> texture);

  EffectVariable* Find(std::string_view name);
  const EffectVariable* Find(std::string_view name) const;

  Device& device_;
  std::vector<EffectVariable> variables_;
  std::vector<EffectTechniqueInfo> techniques_;
  uint32_t technique_ = 0;

 private:
  void RestoreStates();

  bool begun_ = false, inPass_ = false, saveState_ = true, lost_ = false;
  std::vector<std::pair<uint32_t, uint32_t>> savedRender_;
  struct SavedSampler {
    uint32_t stage, type, value;
  };
  std::vector<SavedSampler> savedSamplers_;
  std::vector<std::pair<uint32_t, std::shared_ptr<Texture>>> savedTextures_;
};

}  // namespace lumen
