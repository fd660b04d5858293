// Device states set for a draw of one's own and put back afterwards: while a
// ScopedStates lives, the render states, texture-stage and stage-0 sampler
// states it was given hold, stage 0 samples its texture with its vertex
// format and no external program; when it goes, every one of them has the
// value it had before.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "platform/device.h"

namespace lumen {

struct StageState {
  uint32_t stage;
  D3DTEXTURESTAGESTATETYPE type;
  uint32_t value;
};

class ScopedStates {
 public:
  using RenderStates = std::initializer_list<std::pair<D3DRENDERSTATETYPE, uint32_t>>;
  using SamplerStates = std::initializer_list<std::pair<D3DSAMPLERSTATETYPE, uint32_t>>;

  // Render states only.
  ScopedStates(Device& device, RenderStates render);
  // A textured draw: the states, then `texture` on stage 0 and `fvf`.
  ScopedStates(Device& device, RenderStates render, std::initializer_list<StageState> stages, SamplerStates sampler0,
               std::shared_ptr<Texture> texture, uint32_t fvf);
  ~ScopedStates();
  ScopedStates(const ScopedStates&) = delete;
  ScopedStates& operator=(const ScopedStates&) = delete;

 private:
  Device& device_;
  std::vector<std::pair<D3DRENDERSTATETYPE, uint32_t>> render_;
  std::vector<StageState> stages_;
  std::vector<std::pair<D3DSAMPLERSTATETYPE, uint32_t>> sampler0_;
  bool textured_ = false;
  std::shared_ptr<Texture> texture_;
  uint32_t fvf_ = 0;
  ExternalProgram* program_ = nullptr;
};

}  // namespace lumen
