// Where one dialog is drawn: its own Dear ImGui context (with the dialogs'
// font and style) and the OpenGL 3 renderer for it, drawing into whatever
// framebuffer is bound. Each open dialog gets a canvas, so dialogs in
// different windows keep their own focus, pop-ups and GL objects.
//
// The OpenGL context the canvas was created with must be current whenever
// it is used or destroyed.
#pragma once

#include <memory>
#include <string>

#include "shell/dialogs/dialog.h"
#include "shell/dialogs/dialog_input.h"

struct ImGuiContext;

namespace lumen {

// The dialogs' typeface (found through fontconfig) and size in pixels.
inline constexpr const char* kDialogFontFace = "Liberation Sans";
inline constexpr float kDialogFontPixels = 15.0f;

class DialogCanvas {
 public:
  // Null (and the reason in *error) when the renderer cannot be set up.
  static std::unique_ptr<DialogCanvas> Create(std::string* error = nullptr);
  ~DialogCanvas();
  DialogCanvas(const DialogCanvas&) = delete;
  DialogCanvas& operator=(const DialogCanvas&) = delete;

  // The dialog's client size, asked with this canvas's ImGui context current.
  DialogSize Measure(const Dialog& dialog);

  // One frame: `input` goes to ImGui, the dialog draws its controls, and the
  // frame is rendered into the bound framebuffer, which is `size` large.
  // The caller clears the input's latched presses afterwards (EndFrame).
  void Frame(Dialog& dialog, const DialogInput& input, DialogSize size, float deltaSeconds);

  // The family of the face in use; empty when ImGui's built-in font had to be used.
  const std::string& FontFamily() const { return fontFamily_; }

 private:
  DialogCanvas() = default;
  void MakeCurrent() const;

  ImGuiContext* context_ = nullptr;
  bool rendererReady_ = false;
  std::string fontFamily_;
};

}  // namespace lumen
