// The settings dialogs' common frame: a dialog is an object that draws its
// controls with Dear ImGui once per frame, ends with OK or Cancel, and may
// open a child dialog that is modal to it (the way a Windows dialog box runs
// another with its own message loop). A DialogStack holds the open dialogs;
// a display (SDL windows for the user, a headless framebuffer for tests)
// draws them and feeds the top one with input.
//
// Dialogs record where they drew each control and in what state (enabled,
// checked, its text), so input can be aimed at a control by its id and tests
// can read back what the user sees.
#pragma once

#include <compare>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace lumen {

// The numeric values are the usual dialog result codes (IDOK, IDCANCEL).
enum class DialogResult : int { None = 0, Ok = 1, Cancel = 2 };

// Control ids every dialog shares.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;

struct DialogSize {
  int width = 0;
  int height = 0;
};

struct ControlRect {
  float left = 0, top = 0, right = 0, bottom = 0;

  float CenterX() const { return (left + right) * 0.5f; }
  float CenterY() const { return (top + bottom) * 0.5f; }
  float Width() const { return right - left; }
  float Height() const { return bottom - top; }
};

// A control, or one entry of it (a list item, a tab): item -1 is the control itself.
struct ControlKey {
  int control = 0;
  int item = -1;

  auto operator<=>(const ControlKey&) const = default;
};

// What a dialog showed of one control in its last frame.
struct ControlInfo {
  ControlRect rect;
  bool enabled = true;
  bool checked = false;  // check boxes, radio buttons, the selected tab
  std::string text;      // label, static text or the shown selection
  bool focused = false;  // has the keyboard focus
};

// Every control drawn in the current frame. Cleared at the start of each frame.
class ControlMap {
 public:
  void Clear() { controls_.clear(); }
  void Record(ControlKey key, ControlInfo info) { controls_[key] = std::move(info); }
  const ControlInfo* Find(ControlKey key) const;
  const std::map<ControlKey, ControlInfo>& All() const { return controls_; }

 private:
  std::map<ControlKey, ControlInfo> controls_;
};

class Dialog {
 public:
  virtual ~Dialog() = default;

  // The window caption.
  virtual std::string Title() const = 0;
  // The fixed client size in pixels. Called with the dialog's ImGui context
  // current, after OnOpen, so a dialog may size itself from its texts.
  virtual DialogSize Size() const = 0;
  // Once, when the dialog opens, before it is measured and drawn.
  virtual void OnOpen() {}
  // One frame of controls, drawn into a borderless ImGui window that covers
  // the whole client area.
  virtual void Draw() = 0;
  // The OK and Cancel commands; also what Enter, Escape and closing the window do.
  virtual void OnOk() { End(DialogResult::Ok); }
  virtual void OnCancel() { End(DialogResult::Cancel); }
  // A child dialog this one opened has ended.
  virtual void OnChildEnded(Dialog& /*child*/, DialogResult /*result*/) {}

  DialogResult Result() const { return result_; }
  bool Ended() const { return result_ != DialogResult::None; }

  // The child dialog asked for during the last frame, taken over by the stack.
  std::unique_ptr<Dialog> TakeChildRequest() { return std::move(childRequest_); }

  ControlMap& Controls() { return controls_; }
  const ControlMap& Controls() const { return controls_; }
  const ControlInfo* Control(int control, int item = -1) const { return controls_.Find({control, item}); }

  // Draws one frame: the controls, then Enter/Escape as OK/Cancel while no
  // pop-up (an open drop-down list) takes the keys. Called by the displays
  // inside the dialog's ImGui frame.
  void DrawFrame();

 protected:
  void End(DialogResult result) { result_ = result; }
  void OpenChild(std::unique_ptr<Dialog> child) { childRequest_ = std::move(child); }

 private:
  DialogResult result_ = DialogResult::None;
  std::unique_ptr<Dialog> childRequest_;
  ControlMap controls_;
  bool popupOpen_ = false;  // a pop-up was open at the end of the last frame
};

// The open dialogs, the first one at the bottom. Only the top one takes input.
class DialogStack {
 public:
  // Opens the root dialog (calls its OnOpen).
  explicit DialogStack(std::unique_ptr<Dialog> root);

  size_t Depth() const { return dialogs_.size(); }
  Dialog& Level(size_t index) { return *dialogs_[index]; }
  Dialog& Top() { return *dialogs_.back(); }
  Dialog& Root() { return *dialogs_.front(); }

  // The root dialog has ended; its result is the stack's.
  bool Finished() const { return dialogs_.front()->Ended(); }
  DialogResult Result() const { return dialogs_.front()->Result(); }

  enum class Change { None, Opened, Closed };

  // After a frame of the top dialog: an ended child is closed (and its parent
  // told), a requested child is opened on top. The root stays when it ends.
  Change Update();

 private:
  std::vector<std::unique_ptr<Dialog>> dialogs_;
};

}  // namespace lumen
