// Input for a dialog, whichever way it arrives: translated from SDL events
// for a window, or set directly by a test. Plain data: the display copies it
// into the dialog's ImGui context at the start of each frame and then calls
// EndFrame().
//
// Presses are latched: a button or key that went down and up again between
// two frames still counts as pressed for one frame, so quick clicks and taps
// are never lost.
#pragma once

#include <array>
#include <string>

namespace lumen {

// The keys the dialogs react to (keyboard navigation, the OK/Cancel keys,
// the drop-down lists and the volume slider).
enum class DialogKey : int {
  Tab,
  Left,
  Right,
  Up,
  Down,
  PageUp,
  PageDown,
  Home,
  End,
  Space,
  Enter,
  KeypadEnter,
  Escape,
  Backspace,
  Delete,
  Count,
};

inline constexpr int kDialogKeyCount = static_cast<int>(DialogKey::Count);
inline constexpr int kDialogMouseButtons = 3;  // left, right, middle

struct DialogInput {
  bool mouseInside = false;  // false: the pointer is outside the window
  float mouseX = 0;
  float mouseY = 0;
  std::array<bool, kDialogMouseButtons> mouseDown{};
  std::array<bool, kDialogMouseButtons> mousePressed{};  // went down since the last frame
  float wheel = 0;                                       // notches since the last frame, up positive

  std::array<bool, kDialogKeyCount> keyDown{};
  std::array<bool, kDialogKeyCount> keyPressed{};  // went down since the last frame
  bool ctrl = false;
  bool shift = false;
  // Shift was held when a key went down since the last frame: a quick
  // Shift+Tab may be over (Shift released too) before the frame sees it.
  bool shiftAtPress = false;
  bool alt = false;
  std::string text;  // UTF-8 characters typed since the last frame
  char mnemonic = 0;  // the letter or digit pressed with Alt since the last frame, lower case

  void MoveMouse(float x, float y) {
    mouseInside = true;
    mouseX = x;
    mouseY = y;
  }
  void SetMouseButton(int button, bool down) {
    if (button < 0 || button >= kDialogMouseButtons) return;
    if (down) mousePressed[button] = true;
    mouseDown[button] = down;
  }
  void SetKey(DialogKey key, bool down) {
    int k = static_cast<int>(key);
    if (k < 0 || k >= kDialogKeyCount) return;
    if (down) keyPressed[k] = true;
    keyDown[k] = down;
  }
  // Forgets the latched presses, the wheel and the typed text once a frame has used them.
  void EndFrame() {
    mousePressed.fill(false);
    keyPressed.fill(false);
    wheel = 0;
    text.clear();
    mnemonic = 0;
    shiftAtPress = false;
  }
};

}  // namespace lumen
