// What ends a running saver: the input rules of its windows. Full screen
// ends on a key, a mouse button, the application losing the focus, a suspend
// or the sixth distinct mouse position; the preview counts the same input but
// ignores it (it ends when its parent window goes away); the test window ends
// only when it is closed.
#pragma once

#include <cstdint>

#include "shell/saver/saver_mode.h"

namespace lumen {

enum class SaverInput {
  KeyDown,
  ButtonDown,   // left, right or middle button
  MouseMove,    // with the pointer position in window coordinates
  Deactivate,   // the application lost the focus to another program
  Activate,     // the application got the focus back: never ends anything
  Suspend,      // the machine is about to sleep
  WindowClosed, // the saver's own window (test) or the preview's parent went away
};

class SaverInputRules {
 public:
  explicit SaverInputRules(SaverMode mode) : mode_(mode) {}

  // True when this input stops the saver.
  bool Ends(SaverInput input, int32_t x = 0, int32_t y = 0);

  int MoveCount() const { return moves_; }

 private:
  bool EndOnInput() const;

  SaverMode mode_;
  int moves_ = 0;
  // Positions arrive as signed 16-bit values; the last one starts at (0, 0),
  // so a first report of (0, 0) is not a move.
  int16_t lastX_ = 0;
  int16_t lastY_ = 0;
};

}  // namespace lumen
