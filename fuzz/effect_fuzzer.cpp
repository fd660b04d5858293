// Feeds arbitrary bytes to the compiled-effect path: our container reader,
// the shader byte-code check, MojoShader's translation and our GLSL rewrite.
// Effects are built on a headless device but never drawn, so the GL driver
// sees nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "platform/device.h"
#include "platform/effect_binary.h"
#include "platform/egl_context.h"
#include "platform/mojo_effect.h"

namespace {

lumen::Device* TheDevice() {
  static std::unique_ptr<lumen::Device> device = [] {
    std::string error;
    std::shared_ptr<lumen::GraphicsContext> context = lumen::EglContext::Create(&error);
    lumen::D3DPRESENT_PARAMETERS parameters;
    parameters.BackBufferWidth = parameters.BackBufferHeight = 16;
    return context ? lumen::Device::Create(context, parameters, &error) : nullptr;
  }();
  return device.get();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  lumen::EffectBinary binary;
  std::string error;
  const bool read = lumen::ReadEffectBinary(bytes, &binary, &error);
  lumen::Device* device = TheDevice();
  if (!device) std::abort();  // no headless GL: nothing here would be tested
  const auto effect = lumen::CreateCompiledEffect(*device, bytes, &error);
  // An effect is never built from a container the reader refuses.
  if (effect && !read) std::abort();
  return 0;
}
