// Dialogs drawn without any window: every open dialog renders into its own
// framebuffer of a surfaceless EGL context, and input is set by the caller.
// Used by the tests (input aimed at controls by id, pictures of each dialog)
// and for screenshots of the dialogs.
//
// Time is fixed: every frame advances 1/60 s.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/image.h"
#include "shell/dialogs/dialog.h"
#include "shell/dialogs/dialog_input.h"

namespace lumen {

class EglContext;
class DialogCanvas;

class HeadlessDialogs {
 public:
  // Opens `root` and draws its first frame. Null (and the reason in *error)
  // when no headless GL context or dialog renderer can be had.
  static std::unique_ptr<HeadlessDialogs> Create(std::unique_ptr<Dialog> root, std::string* error = nullptr);
  ~HeadlessDialogs();
  HeadlessDialogs(const HeadlessDialogs&) = delete;
  HeadlessDialogs& operator=(const HeadlessDialogs&) = delete;

  DialogStack& Stack() { return stack_; }
  Dialog& Top() { return stack_.Top(); }
  size_t Depth() const { return stack_.Depth(); }
  bool Finished() const { return stack_.Finished(); }
  DialogResult Result() const { return stack_.Result(); }

  // What the next frame of the top dialog sees.
  DialogInput& Input() { return input_; }

  // One frame of the top dialog with Input(); a child the dialog opened is
  // then opened (and drawn once), an ended child closed (and its parent drawn once).
  void Frame();

  // Input as a user gives it, one frame per step: pointer to the centre of the
  // top dialog's control (or entry `item` of it), button down, button up,
  // then a frame to settle. False when the top dialog did not draw that
  // control in its last frame (nothing is sent then).
  bool Click(int control, int item = -1);
  void ClickAt(float x, float y);
  // Button down at one point, moved to another, released there.
  void Drag(float fromX, float fromY, float toX, float toY);
  // Key down, key up.
  void PressKey(DialogKey key);

  // The top dialog's last frame, A8R8G8B8, top row first.
  Image Capture();
  // The top dialog's client size.
  DialogSize TopSize() const;
  // The dialog face in use (empty for ImGui's built-in font).
  std::string FontFamily() const;
  // Why the last child dialog could not be opened (it was cancelled); empty when none failed.
  const std::string& LastError() const { return lastError_; }

 private:
  struct Level;
  explicit HeadlessDialogs(std::unique_ptr<Dialog> root);
  bool OpenLevel(Dialog& dialog, std::string* error);
  void DrawTop();

  DialogStack stack_;
  DialogInput input_;
  std::unique_ptr<EglContext> gl_;
  std::vector<std::unique_ptr<Level>> levels_;
  std::string lastError_;
};

}  // namespace lumen
