/*
 * Runs a stack of dialogs without windows, keeping one canvas and framebuffer for each open
 * dialog. A frame draws the top dialog with the pending input, then lets the stack apply what the
 * dialog asked for and grows or shrinks the list of levels to match. Stack and levels must keep
 * the same depth, since drawing pairs the top of one with the back of the other. The simulated
 * mouse and key calls are sequences of such frames, and the levels share one GL context.
 */
#include "shell/dialogs/headless_dialogs.h"

#include <epoxy/gl.h>

#include "platform/egl_context.h"
#include "shell/dialogs/dialog_canvas.h"

namespace lumen {

namespace {
constexpr float kFrameSeconds = 1.0f / 60.0f;
}  // namespace

// One open dialog: its canvas and the framebuffer it draws into.
struct HeadlessDialogs::Level {
  std::unique_ptr<DialogCanvas> canvas;
  DialogSize size;
  GLuint framebuffer = 0;
  GLuint colour = 0;

  // Zero names are skipped, so a level abandoned halfway through OpenLevel releases only what it
  // had acquired. The shared context must be current here.
  ~Level() {
    canvas.reset();
    if (colour) glDeleteRenderbuffers(1, &colour);
    if (framebuffer) glDeleteFramebuffers(1, &framebuffer);
  }
};

HeadlessDialogs::HeadlessDialogs(std::unique_ptr<Dialog> root) : stack_(std::move(root)) {}

HeadlessDialogs::~HeadlessDialogs() {
  // Level destructors delete GL objects and so need the context. gl_ is null when Create could not
  // get one, and then there are no levels either.
  if (gl_) gl_->MakeCurrent();
  while (!levels_.empty()) levels_.pop_back();
}

std::unique_ptr<HeadlessDialogs> HeadlessDialogs::Create(std::unique_ptr<Dialog> root, std::string* error) {
  std::unique_ptr<HeadlessDialogs> dialogs(new HeadlessDialogs(std::move(root)));
  dialogs->gl_ = EglContext::Create(error);
  if (!dialogs->gl_) return nullptr;
  if (!dialogs->OpenLevel(dialogs->stack_.Root(), error)) return nullptr;
  dialogs->DrawTop();
  return dialogs;
}

// Measures before allocating, because the colour storage takes its dimensions from the result,
// which then stays fixed for the life of the level. The level joins levels_ only once complete; an
// early return destroys it and leaves levels_ unchanged.
bool HeadlessDialogs::OpenLevel(Dialog& dialog, std::string* error) {
  gl_->MakeCurrent();
  auto level = std::make_unique<Level>();
  level->canvas = DialogCanvas::Create(error);
  if (!level->canvas) return false;
  level->size = level->canvas->Measure(dialog);
  if (level->size.width <= 0 || level->size.height <= 0) {
    if (error) *error = "the dialog has no size";
    return false;
  }
  glGenFramebuffers(1, &level->framebuffer);
  glGenRenderbuffers(1, &level->colour);
  glBindRenderbuffer(GL_RENDERBUFFER, level->colour);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, level->size.width, level->size.height);
  glBindFramebuffer(GL_FRAMEBUFFER, level->framebuffer);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, level->colour);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    if (error) *error = "the dialog framebuffer is incomplete";
    return false;
  }
  levels_.push_back(std::move(level));
  return true;
}

void HeadlessDialogs::DrawTop() {
  gl_->MakeCurrent();
  Level& level = *levels_.back();
  glBindFramebuffer(GL_FRAMEBUFFER, level.framebuffer);
  level.canvas->Frame(stack_.Top(), input_, level.size, kFrameSeconds);
  input_.EndFrame();
}

void HeadlessDialogs::Frame() {
  DrawTop();
  switch (stack_.Update()) {
    case DialogStack::Change::Opened: {
      std::string error;
      if (!OpenLevel(stack_.Top(), &error)) {
        // A child that cannot be drawn is cancelled at once, as if the user had.
        lastError_ = "cannot open dialog \"" + stack_.Top().Title() + "\": " + error;
        stack_.Top().OnCancel();
        // The result is dropped because no level was pushed for this child: popping one here would
        // remove its parent's.
        stack_.Update();
      }
      // The pointer and keys stay with the dialog they were given to.
      input_ = DialogInput{};
      DrawTop();
      break;
    }
    case DialogStack::Change::Closed:
      // The pop below deletes GL objects, so the context has to be current first.
      gl_->MakeCurrent();
      levels_.pop_back();
      input_ = DialogInput{};
      DrawTop();
      break;
    case DialogStack::Change::None:
      break;
  }
}

bool HeadlessDialogs::Click(int control, int item) {
  const ControlInfo* info = stack_.Top().Control(control, item);
  if (!info) return false;
  ClickAt(info->rect.CenterX(), info->rect.CenterY());
  return true;
}

// The pointer gets a frame at its new place before the button goes down. If a dialog opens or
// closes midway, Frame clears the input and the remaining steps go to the new top dialog.
void HeadlessDialogs::ClickAt(float x, float y) {
  input_.MoveMouse(x, y);
  Frame();
  input_.SetMouseButton(0, true);
  Frame();
  input_.SetMouseButton(0, false);
  Frame();
  Frame();
}

void HeadlessDialogs::Drag(float fromX, float fromY, float toX, float toY) {
  input_.MoveMouse(fromX, fromY);
  Frame();
  input_.SetMouseButton(0, true);
  Frame();
  // The button is still held for this frame, so the dialog sees the movement before the release.
  input_.MoveMouse(toX, toY);
  Frame();
  input_.SetMouseButton(0, false);
  Frame();
  Frame();
}

void HeadlessDialogs::PressKey(DialogKey key) {
  input_.SetKey(key, true);
  Frame();
  input_.SetKey(key, false);
  Frame();
}

DialogSize HeadlessDialogs::TopSize() const { return levels_.back()->size; }

std::string HeadlessDialogs::FontFamily() const { return levels_.back()->canvas->FontFamily(); }

Image HeadlessDialogs::Capture() {
  gl_->MakeCurrent();
  const Level& level = *levels_.back();
  const auto width = static_cast<uint32_t>(level.size.width);
  const auto height = static_cast<uint32_t>(level.size.height);
  std::vector<uint8_t> rgba(size_t(width) * height * 4);
  glBindFramebuffer(GL_FRAMEBUFFER, level.framebuffer);
  // Rows are packed without padding, as the index arithmetic below assumes.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, level.size.width, level.size.height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  Image image;
  image.width = width;
  image.height = height;
  image.format = D3DFMT_A8R8G8B8;
  image.pixels.resize(rgba.size());
  // GL rows run bottom to top; A8R8G8B8 is B, G, R, A in memory.
  for (uint32_t y = 0; y < height; ++y) {
    // With a height of 3, target row 0 reads GL row 2 and target row 2 reads GL row 0.
    const uint8_t* source = rgba.data() + size_t(height - 1 - y) * width * 4;
    uint8_t* target = image.pixels.data() + size_t(y) * width * 4;
    for (uint32_t x = 0; x < width; ++x) {
      target[x * 4 + 0] = source[x * 4 + 2];
      target[x * 4 + 1] = source[x * 4 + 1];
      target[x * 4 + 2] = source[x * 4 + 0];
      // Alpha is forced to opaque, whatever the framebuffer holds.
      target[x * 4 + 3] = 255;
    }
  }
  return image;
}

}  // namespace lumen
