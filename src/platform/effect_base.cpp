/*
 * Implements the part of an effect that does not depend on how its programs are made: named
 * variables, techniques and the Begin, BeginPass, EndPass, End sequence, guarded by begun_ and
 * inPass_. BeginPass applies the pass's render states and then calls ApplyPass for the rest.
 * Device changes made through StateRender, StateSampler and StateTexture first save the value they
 * replace, unless Begin was told not to. End hands those values back to the device through
 * RestoreStates.
 */
#include "platform/effect_base.h"

#include <algorithm>
#include <cmath>

namespace lumen {

void EffectVariable::Allocate() {
  // The larger dimension leaves room for either storage order, and an element count of 0 means a
  // single value. A 4×3 matrix with two elements gets 4 × 2 = 8 registers, or 32 floats.
  const uint32_t registers = std::max(rows, columns) * std::max<uint32_t>(elements, 1);
  values.assign(size_t(registers) * 4, 0.0f);
}

// Names must match exactly, and the first match wins. The pointer refers into variables_, so it
// must not be kept across changes to that container.
EffectVariable* EffectBase::Find(std::string_view name) {
  for (EffectVariable& variable : variables_) {
    if (variable.name == name) return &variable;
  }
  return nullptr;
}

const EffectVariable* EffectBase::Find(std::string_view name) const {
  return const_cast<EffectBase*>(this)->Find(name);
}

HRESULT EffectBase::SetTechnique(std::string_view name) {
  for (size_t i = 0; i < techniques_.size(); ++i) {
    if (techniques_[i].name == name) {
      technique_ = static_cast<uint32_t>(i);
      return D3D_OK;
    }
  }
  return D3DERR_INVALIDCALL;
}

HRESULT EffectBase::SetFloat(std::string_view name, float value) { return SetFloatArray(name, &value, 1); }

HRESULT EffectBase::SetFloatArray(std::string_view name, const float* values, uint32_t count) {
  EffectVariable* variable = Find(name);
  // A null pointer is accepted when count is 0; no values are then copied.
  if (!variable || variable->texture || (!values && count > 0)) return D3DERR_INVALIDCALL;
  // Declaration order: element by element, row by row, `columns` values a register.
  const uint32_t perRegister = variable->columnMajor ? variable->rows : variable->columns;
  const uint32_t registers = static_cast<uint32_t>(variable->values.size() / 4);
  uint32_t next = 0;
  if (variable->columnMajor) {
    // Values come row by row; each register holds one column.
    const uint32_t matrices = std::max<uint32_t>(variable->elements, 1);
    for (uint32_t m = 0; m < matrices; ++m) {
      for (uint32_t r = 0; r < variable->rows; ++r) {
        for (uint32_t c = 0; c < variable->columns && next < count; ++c) {
          // For 2 rows and 3 columns, the values 1 to 6 fill the registers as (1, 4), (2, 5) and
          // (3, 6). Once the values run out, the remaining rounds write nothing.
          variable->values[(size_t(m) * variable->columns + c) * 4 + r] = values[next++];
        }
      }
    }
  } else {
    // With two columns, the values 1 to 4 become (1, 2) and (3, 4) in the first two registers; the
    // other components keep their contents.
    for (uint32_t reg = 0; reg < registers && next < count; ++reg) {
      for (uint32_t c = 0; c < perRegister && next < count; ++c) variable->values[size_t(reg) * 4 + c] = values[next++];
    }
  }
  if (variable->integer) {
    // Truncates toward zero, so 2.7 becomes 2 and -2.7 becomes -2.
    for (float& v : variable->values) v = std::trunc(v);
  }
  return D3D_OK;
}

HRESULT EffectBase::SetMatrix(std::string_view name, const D3DXMATRIX& matrix) {
  EffectVariable* variable = Find(name);
  if (!variable || variable->texture) return D3DERR_INVALIDCALL;
  float rowMajor[16];
  uint32_t n = 0;
  // Cuts the matrix to the variable's size and packs it without gaps, as SetFloatArray expects. A
  // 4×3 variable receives 12 values, without the fourth column. For an array of 4×4 matrices only
  // the first element is set.
  for (uint32_t r = 0; r < variable->rows && r < 4; ++r) {
    for (uint32_t c = 0; c < variable->columns && c < 4; ++c) rowMajor[n++] = matrix.m[r][c];
  }
  return SetFloatArray(name, rowMajor, n);
}

HRESULT EffectBase::SetTexture(std::string_view name, std::shared_ptr<Texture> texture) {
  EffectVariable* variable = Find(name);
  if (!variable || !variable->texture) return D3DERR_INVALIDCALL;
  variable->textureValue = std::move(texture);
  return D3D_OK;
}

HRESULT EffectBase::Begin(uint32_t* passes, uint32_t flags) {
  // Cleared before the checks, so a caller that ignores a failure loops over no passes.
  if (passes) *passes = 0;
  if (begun_ || lost_ || technique_ >= techniques_.size()) return D3DERR_INVALIDCALL;
  begun_ = true;
  saveState_ = !(flags & D3DXFX_DONOTSAVESTATE);
  if (passes) *passes = static_cast<uint32_t>(techniques_[technique_].passes.size());
  return D3D_OK;
}

HRESULT EffectBase::BeginPass(uint32_t pass) {
  if (!begun_ || inPass_ || pass >= techniques_[technique_].passes.size()) return D3DERR_INVALIDCALL;
  // Set before ApplyPass and kept when it fails, so the matching EndPass still succeeds.
  inPass_ = true;
  for (const auto& [state, value] : techniques_[technique_].passes[pass].renderStates) StateRender(state, value);
  if (!ApplyPass(technique_, pass)) {
    // A pass that cannot draw leaves the target and depth untouched.
    device_.SetExternalProgram(nullptr);
    // Goes through StateRender so that End can bring the write masks back.
    StateRender(D3DRS_COLORWRITEENABLE, 0);
    StateRender(D3DRS_ZWRITEENABLE, 0);
    return D3DERR_INVALIDCALL;
  }
  return D3D_OK;
}

// Removes the program only. States set by the pass carry over into the next one until End.
HRESULT EffectBase::EndPass() {
  if (!inPass_) return D3DERR_INVALIDCALL;
  inPass_ = false;
  device_.SetExternalProgram(nullptr);
  return D3D_OK;
}

HRESULT EffectBase::End() {
  if (!begun_) return D3DERR_INVALIDCALL;
  // An open pass is closed first, so the external program is gone before the states are restored.
  if (inPass_) EndPass();
  begun_ = false;
  RestoreStates();
  return D3D_OK;
}

HRESULT EffectBase::OnLostDevice() {
  // Ending first also releases the textures held in savedTextures_.
  if (begun_) End();
  // A texture left bound (a layer's scene target, say) would keep its video
  // memory alive and block the reset; users set their textures before every draw.
  for (EffectVariable& v : variables_) v.textureValue.reset();
  lost_ = true;
  return D3D_OK;
}

// Textures dropped by OnLostDevice do not come back and must be set again.
HRESULT EffectBase::OnResetDevice() {
  lost_ = false;
  return D3D_OK;
}

void EffectBase::StateRender(uint32_t state, uint32_t value) {
  if (state >= kRenderStateCount) return;
  const auto renderState = static_cast<D3DRENDERSTATETYPE>(state);
  // Saves a state on its first change only. If two passes change a value from 2 to 5 and then to
  // 6, the entry keeps 2, which is what End must restore. The old value has to be read before the
  // new one is set.
  if (saveState_ &&
      std::none_of(savedRender_.begin(), savedRender_.end(), [&](const auto& s) { return s.first == state; })) {
    savedRender_.emplace_back(state, device_.GetRenderState(renderState));
  }
  device_.SetRenderState(renderState, value);
}

void EffectBase::StateSampler(uint32_t stage, uint32_t type, uint32_t value) {
  // Sampler state types start at 1, so 0 is rejected along with types past the end.
  if (stage >= kMaxSamplerStages || type == 0 || type >= kSamplerStateCount) return;
  const auto samplerState = static_cast<D3DSAMPLERSTATETYPE>(type);
  if (saveState_ && std::none_of(savedSamplers_.begin(), savedSamplers_.end(), [&](const SavedSampler& s) {
        return s.stage == stage && s.type == type;
      })) {
    savedSamplers_.push_back({stage, type, device_.GetSamplerState(stage, samplerState)});
  }
  device_.SetSamplerState(stage, samplerState, value);
}

void EffectBase::StateTexture(uint32_t stage, std::shared_ptr<Texture> texture) {
  if (stage >= kMaxSamplerStages) return;
  if (saveState_ &&
      std::none_of(savedTextures_.begin(), savedTextures_.end(), [&](const auto& s) { return s.first == stage; })) {
    // The saved handle keeps the replaced texture alive until RestoreStates returns it to the
    // device.
    savedTextures_.emplace_back(stage, device_.GetTexture(stage));
  }
  device_.SetTexture(stage, std::move(texture));
}

// Each slot is saved at most once, so the order of restoring does not matter. Clearing the lists
// lets the next Begin record afresh; without saving they are empty and nothing happens.
void EffectBase::RestoreStates() {
  for (const auto& [state, value] : savedRender_) device_.SetRenderState(static_cast<D3DRENDERSTATETYPE>(state), value);
  for (const SavedSampler& s : savedSamplers_) {
    device_.SetSamplerState(s.stage, static_cast<D3DSAMPLERSTATETYPE>(s.type), s.value);
  }
  for (auto& [stage, texture] : savedTextures_) device_.SetTexture(stage, std::move(texture));
  savedRender_.clear();
  savedSamplers_.clear();
  savedTextures_.clear();
}

std::string EffectBase::CurrentTechnique() const {
  return technique_ < techniques_.size() ? techniques_[technique_].name : std::string();
}

std::string EffectBase::TechniqueName(uint32_t technique) const {
  return technique < techniques_.size() ? techniques_[technique].name : std::string();
}

uint32_t EffectBase::PassCount(uint32_t technique) const {
  return technique < techniques_.size() ? static_cast<uint32_t>(techniques_[technique].passes.size()) : 0;
}

std::string EffectBase::PassName(uint32_t technique, uint32_t pass) const {
  if (technique >= techniques_.size() || pass >= techniques_[technique].passes.size()) return {};
  return techniques_[technique].passes[pass].name;
}

// Returns a copy of the full register storage, including components the variable does not use.
std::vector<float> EffectBase::GetFloats(std::string_view name) const {
  const EffectVariable* variable = Find(name);
  if (!variable || variable->texture) return {};
  return variable->values;
}

}  // namespace lumen
