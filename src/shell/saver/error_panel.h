// The error panel: when the saver cannot show its scene it shows the reason
// in a small panel that drifts across each monitor and bounces off its edges
// (in the preview the panel fills the whole window and stays put).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "shell/display/adapters.h"

namespace lumen {

class Device;
class Font;

struct ErrorPanelMotion {
  float x = 0, y = 0, w = 0, h = 0;
  float vx = 0, vy = 0;  // pixels per second

  // Places the panel on first use, then moves it by dt seconds inside
  // `area`. True when its integer position changed (or it was just placed),
  // i.e. the window needs repainting.
  bool Step(const ScreenRect& area, float dt, bool preview);
  ScreenRect Rect() const;
};

// Breaks `text` into lines no wider than `width` as `measure` counts
// pixels: at blanks where it can, after a '/' in a long path, and between
// any two characters in a word too long for a line. Line breaks in `text`
// stay. The lines are joined with '\n'.
std::u16string WrapToWidth(std::u16string_view text, int width,
                           const std::function<int(std::u16string_view)>& measure);

// Draws one monitor's panel into the device's back buffer: black around it,
// the panel in the window colour with a black frame and the text centred and
// word-wrapped in it. The panel is in back-buffer pixels.
class ErrorPanelPainter {
 public:
  explicit ErrorPanelPainter(Device& device);
  ~ErrorPanelPainter();
  void Paint(const ScreenRect& panel, std::u16string_view text);

 private:
  Device& device_;
  std::shared_ptr<Font> font_;
};

// The window colour the panel is filled with, and its frame and text colour.
inline constexpr uint32_t kPanelWindowColor = 0xFFFFFFFF;
inline constexpr uint32_t kPanelTextColor = 0xFF000000;

}  // namespace lumen
