#include "shell/saver/saver_input.h"

namespace lumen {

namespace {
constexpr int kMovesTolerated = 5;
}

bool SaverInputRules::EndOnInput() const { return mode_ == SaverMode::Test || mode_ == SaverMode::FullScreen; }

bool SaverInputRules::Ends(SaverInput input, int32_t x, int32_t y) {
  switch (input) {
    case SaverInput::WindowClosed:
      // Closing the test window or losing the preview's parent stops the saver;
      // full screen windows are only closed by the saver itself.
      return mode_ == SaverMode::Test || mode_ == SaverMode::Preview;
    case SaverInput::KeyDown:
    case SaverInput::ButtonDown:
    case SaverInput::Deactivate:
      return mode_ != SaverMode::Test && EndOnInput();
    case SaverInput::Suspend:
      return EndOnInput();
    case SaverInput::Activate:
      return false;
    case SaverInput::MouseMove: {
      if (mode_ == SaverMode::Test) return false;
      const auto sx = static_cast<int16_t>(x), sy = static_cast<int16_t>(y);
      if (sx == lastX_ && sy == lastY_) return false;
      lastX_ = sx;
      lastY_ = sy;
      return ++moves_ > kMovesTolerated && EndOnInput();
    }
  }
  return false;
}

}  // namespace lumen
