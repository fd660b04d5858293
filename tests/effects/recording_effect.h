// An Effect that draws nothing and logs every call a member makes: the
// values it sets, the textures it binds, the technique it selects and each
// draw (Begin). Tests read what a member passed to its effect from the log.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/effect.h"

namespace lumen::testing {

struct EffectCall {
  std::string op;    // "SetTechnique", "SetFloat", "SetFloatArray", "SetMatrix", "SetTexture", "Draw"
  std::string name;  // variable or technique; empty for draws
  std::vector<float> values;
  const Texture* texture = nullptr;
};

class RecordingEffect final : public Effect {
 public:
  std::vector<EffectCall> calls;

  HRESULT SetTechnique(std::string_view name) override { return Log("SetTechnique", name); }
  HRESULT SetFloat(std::string_view name, float value) override { return Log("SetFloat", name, {value}); }
  HRESULT SetFloatArray(std::string_view name, const float* values, uint32_t count) override {
    return Log("SetFloatArray", name, std::vector<float>(values, values + count));
  }
  HRESULT SetMatrix(std::string_view name, const D3DXMATRIX& m) override {
    return Log("SetMatrix", name, std::vector<float>(&m.m[0][0], &m.m[0][0] + 16));
  }
  HRESULT SetTexture(std::string_view name, std::shared_ptr<Texture> texture) override {
    Log("SetTexture", name);
    calls.back().texture = texture.get();
    return D3D_OK;
  }
  HRESULT Begin(uint32_t* passes, uint32_t) override {
    Log("Draw", "");
    *passes = 0;  // the layer's draw then issues no primitives
    return D3D_OK;
  }
  HRESULT BeginPass(uint32_t) override { return D3D_OK; }
  HRESULT EndPass() override { return D3D_OK; }
  HRESULT End() override { return D3D_OK; }
  HRESULT OnLostDevice() override { return D3D_OK; }
  HRESULT OnResetDevice() override { return D3D_OK; }
  std::string CurrentTechnique() const override { return technique_; }
  uint32_t TechniqueCount() const override { return 0; }
  std::string TechniqueName(uint32_t) const override { return {}; }
  uint32_t PassCount(uint32_t) const override { return 1; }
  std::string PassName(uint32_t, uint32_t) const override { return {}; }
  bool HasVariable(std::string_view) const override { return true; }
  std::vector<float> GetFloats(std::string_view) const override { return {}; }

  // The last call setting `name` (any Set… operation), or null.
  const EffectCall* Last(std::string_view name) const {
    for (auto it = calls.rbegin(); it != calls.rend(); ++it)
      if (it->op != "Draw" && it->op != "SetTechnique" && it->name == name) return &*it;
    return nullptr;
  }
  // Every value set for `name`, in call order (one entry per call).
  std::vector<std::vector<float>> All(std::string_view name) const {
    std::vector<std::vector<float>> out;
    for (const EffectCall& c : calls)
      if (c.name == name && c.op != "SetTechnique") out.push_back(c.values);
    return out;
  }
  size_t Draws() const {
    size_t n = 0;
    for (const EffectCall& c : calls) n += c.op == "Draw";
    return n;
  }
  // The technique selected last before the first draw (empty: none selected).
  std::string TechniqueAtDraw() const {
    std::string t;
    for (const EffectCall& c : calls) {
      if (c.op == "Draw") return t;
      if (c.op == "SetTechnique") t = c.name;
    }
    return t;
  }

 private:
  HRESULT Log(const char* op, std::string_view name, std::vector<float> values = {}) {
    calls.push_back({op, std::string(name), std::move(values), nullptr});
    if (calls.back().op == "SetTechnique") technique_ = std::string(name);
    return D3D_OK;
  }
  std::string technique_;
};

}  // namespace lumen::testing
