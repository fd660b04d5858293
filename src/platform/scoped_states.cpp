/*
 * Reads each device state before overwriting it and keeps the old value for the destructor to
 * write back. The longer constructor delegates to the render-state one, then saves and sets the
 * rest. Objects that overlap on one device must end in reverse order of creation, or a later one
 * puts back values the earlier one had set.
 */
#include "platform/scoped_states.h"

namespace lumen {

ScopedStates::ScopedStates(Device& device, RenderStates render) : device_(device) {
  for (const auto& [state, value] : render) {
    render_.emplace_back(state, device.GetRenderState(state));
    device.SetRenderState(state, value);
  }
}

ScopedStates::ScopedStates(Device& device, RenderStates render, std::initializer_list<StageState> stages,
                           SamplerStates sampler0, std::shared_ptr<Texture> texture, uint32_t fvf)
    : ScopedStates(device, render) {
  for (const StageState& s : stages) {
    stages_.push_back({s.stage, s.type, device.GetTextureStageState(s.stage, s.type)});
    device.SetTextureStageState(s.stage, s.type, s.value);
  }
  for (const auto& [state, value] : sampler0) {
    sampler0_.emplace_back(state, device.GetSamplerState(0, state));
    device.SetSamplerState(0, state, value);
  }
  // Without this flag, destroying a render-state-only object would unbind stage 0's texture and
  // set a vertex format of 0.
  textured_ = true;
  texture_ = device.GetTexture(0);
  device.SetTexture(0, std::move(texture));
  fvf_ = device.GetFVF();
  device.SetFVF(fvf);
  program_ = device.GetExternalProgram();
  device.SetExternalProgram(nullptr);
}

ScopedStates::~ScopedStates() {
  for (const auto& [state, value] : render_) device_.SetRenderState(state, value);
  for (const StageState& s : stages_) device_.SetTextureStageState(s.stage, s.type, s.value);
  for (const auto& [state, value] : sampler0_) device_.SetSamplerState(0, state, value);
  if (!textured_) return;
  device_.SetTexture(0, std::move(texture_));
  device_.SetFVF(fvf_);
  device_.SetExternalProgram(program_);
}

}  // namespace lumen
