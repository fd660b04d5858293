// Effects with the semantics of ID3DXEffect: variables and techniques are
// addressed by name, and a draw runs every pass of the current technique:
//
//   uint32_t passes = 0;
//   effect->Begin(&passes, 0);
//   for (uint32_t i = 0; i < passes; ++i) {
//     effect->BeginPass(i);
//     device.DrawPrimitive(...);
//     effect->EndPass();
//   }
//   effect->End();
//
// A name the effect does not declare makes the call fail and changes
// nothing: the variable keeps its value and the previous technique stays
// current. Two implementations sit behind this interface: compiled effects
// (D3DX effect binaries, mojo_effect.h) and our own built-in GLSL effects
// (builtin_effect.h). Effects are shared handles.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/d3dx_types.h"
#include "platform/render_states.h"
#include "platform/texture.h"

namespace lumen {

// Begin flag: the states the passes change are left as they are at End.
constexpr uint32_t D3DXFX_DONOTSAVESTATE = 1;

class Effect {
 public:
  virtual ~Effect() = default;

  virtual HRESULT SetTechnique(std::string_view name) = 0;
  virtual HRESULT SetFloat(std::string_view name, float value) = 0;
  // Fills the variable in declaration order (row by row for matrices); values
  // past the variable's size are ignored.
  virtual HRESULT SetFloatArray(std::string_view name, const float* values, uint32_t count) = 0;
  virtual HRESULT SetMatrix(std::string_view name, const D3DXMATRIX& matrix) = 0;
  // A null texture is accepted: the sampler then reads (0, 0, 0, 1).
  virtual HRESULT SetTexture(std::string_view name, std::shared_ptr<Texture> texture) = 0;

  // Starts drawing with the current technique; *passes receives its pass count.
  // Unless flags hold D3DXFX_DONOTSAVESTATE, End puts back every device state
  // the passes changed.
  virtual HRESULT Begin(uint32_t* passes, uint32_t flags) = 0;
  virtual HRESULT BeginPass(uint32_t pass) = 0;
  virtual HRESULT EndPass() = 0;
  virtual HRESULT End() = 0;

  // Device loss: between the two calls the effect draws nothing (Begin fails).
  virtual HRESULT OnLostDevice() = 0;
  virtual HRESULT OnResetDevice() = 0;

  // Where the current technique can change what it draws over, in its first
  // texture coordinate: outside these bounds every pass leaves the target as
  // it is, so a draw may be limited to them (an empty rectangle: it changes
  // nothing). Null when any pixel may change, as for every compiled effect.
  // Valid until the effect's technique or textures change.
  virtual const CoverageBounds* CurrentReach() const { return nullptr; }
  // Introspection (tools, tests).
  virtual std::string CurrentTechnique() const = 0;
  virtual uint32_t TechniqueCount() const = 0;
  virtual std::string TechniqueName(uint32_t technique) const = 0;
  virtual uint32_t PassCount(uint32_t technique) const = 0;
  virtual std::string PassName(uint32_t technique, uint32_t pass) const = 0;
  virtual bool HasVariable(std::string_view name) const = 0;
  // The variable's current values as registers of four floats (empty for
  // textures and unknown names).
  virtual std::vector<float> GetFloats(std::string_view name) const = 0;
};

using EffectHandle = std::shared_ptr<Effect>;

}  // namespace lumen
