// The loading picture a render unit shows on its first frame, while its
// document has not been read yet: a square two thirds of the back buffer's
// height, centred on black.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

namespace lumen {

class Device;
class Texture;

struct SplashVertex {
  float x, y, z, rhw;
  uint32_t color;
  float u, v;
};
static_assert(sizeof(SplashVertex) == 28);

// The four vertices in strip order for a back buffer of width × height.
std::array<SplashVertex, 4> SplashQuad(uint32_t width, uint32_t height);

class Splash {
 public:
  // Draws the loading picture into the device's back buffer. False when the
  // scene could not begin (the splash is then drawn again next frame).
  bool Draw(Device& device);
  void Release() { texture_.reset(); }

 private:
  std::shared_ptr<Texture> texture_;
};

}  // namespace lumen
