#include "shell/dialogs/dialog_windows.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "platform/sdl_gl_context.h"
#include "shell/dialogs/dialog_canvas.h"
#include "shell/saver/termination.h"

namespace lumen {
namespace {

// After any event the dialogs are drawn for a few frames (ImGui settles
// hover and focus over two frames); then the loop only looks for events,
// with a short sleep between looks. (SDL_WaitEventTimeout is not used: on
// X11 it may leave a window behind as the target of its wake-up message,
// and a window destroyed later then fails that message with a fatal BadWindow.)
constexpr int kFramesAfterEvent = 3;
constexpr Uint32 kIdleSleepMilliseconds = 15;

struct DialogWindow {
  SDL_Window* window = nullptr;
  std::unique_ptr<SdlGlContext> gl;
  std::unique_ptr<DialogCanvas> canvas;
  DialogSize size;
  DialogInput input;
  bool redraw = true;

  ~DialogWindow() {
    if (gl) gl->MakeCurrent();
    canvas.reset();
    gl.reset();
    if (window) SDL_DestroyWindow(window);
  }

  uint32_t Id() const { return SDL_GetWindowID(window); }
};

// Brings a window to the front with the keyboard focus. Raising alone asks
// the window manager, and without one (or with a strict one) the keys would
// stay with a window that has gone or that a modal child blocks.
void Activate(SDL_Window* window) {
  SDL_RaiseWindow(window);
  SDL_SetWindowInputFocus(window);
}

std::unique_ptr<DialogWindow> OpenDialogWindow(Dialog& dialog, SDL_Window* parent, std::string* error) {
  auto result = std::make_unique<DialogWindow>();
  SdlGlContext::PrepareWindowAttributes();
  // Typed as a dialog, so window managers give it a dialog's frame and no
  // maximise button; without SDL_WINDOW_RESIZABLE its size is fixed.
  SDL_SetHint(SDL_HINT_X11_WINDOW_TYPE, "_NET_WM_WINDOW_TYPE_DIALOG");
  result->window = SDL_CreateWindow(dialog.Title().c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 64, 64,
                                    SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  SDL_ResetHint(SDL_HINT_X11_WINDOW_TYPE);
  if (!result->window) {
    if (error) *error = std::string("SDL_CreateWindow: ") + SDL_GetError();
    return nullptr;
  }
  result->gl = SdlGlContext::Create(result->window, error);
  if (!result->gl || !result->gl->MakeCurrent()) {
    if (error && result->gl) *error = std::string("SDL_GL_MakeCurrent: ") + SDL_GetError();
    return nullptr;
  }
  SDL_GL_SetSwapInterval(1);
  result->canvas = DialogCanvas::Create(error);
  if (!result->canvas) return nullptr;
  result->size = result->canvas->Measure(dialog);
  SDL_SetWindowSize(result->window, result->size.width, result->size.height);
  if (parent) {
    // Centred over its parent, which it keeps from taking input.
    int x = 0, y = 0, width = 0, height = 0;
    SDL_GetWindowPosition(parent, &x, &y);
    SDL_GetWindowSize(parent, &width, &height);
    SDL_SetWindowPosition(result->window, x + (width - result->size.width) / 2, y + (height - result->size.height) / 2);
    SDL_SetWindowModalFor(result->window, parent);
  } else {
    SDL_SetWindowPosition(result->window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
  }
  SDL_ShowWindow(result->window);
  Activate(result->window);
  return result;
}

// The window an input event belongs to; 0 for events of no window.
uint32_t EventWindowId(const SDL_Event& event) {
  switch (event.type) {
    case SDL_MOUSEMOTION:
      return event.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      return event.button.windowID;
    case SDL_MOUSEWHEEL:
      return event.wheel.windowID;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      return event.key.windowID;
    case SDL_TEXTINPUT:
      return event.text.windowID;
    default:
      return 0;
  }
}

bool DialogKeyOf(SDL_Keycode key, DialogKey& out) {
  switch (key) {
    case SDLK_TAB: out = DialogKey::Tab; return true;
    case SDLK_LEFT: out = DialogKey::Left; return true;
    case SDLK_RIGHT: out = DialogKey::Right; return true;
    case SDLK_UP: out = DialogKey::Up; return true;
    case SDLK_DOWN: out = DialogKey::Down; return true;
    case SDLK_PAGEUP: out = DialogKey::PageUp; return true;
    case SDLK_PAGEDOWN: out = DialogKey::PageDown; return true;
    case SDLK_HOME: out = DialogKey::Home; return true;
    case SDLK_END: out = DialogKey::End; return true;
    case SDLK_SPACE: out = DialogKey::Space; return true;
    case SDLK_RETURN: out = DialogKey::Enter; return true;
    case SDLK_KP_ENTER: out = DialogKey::KeypadEnter; return true;
    case SDLK_ESCAPE: out = DialogKey::Escape; return true;
    case SDLK_BACKSPACE: out = DialogKey::Backspace; return true;
    case SDLK_DELETE: out = DialogKey::Delete; return true;
    default: return false;
  }
}

}  // namespace

bool TranslateSdlEvent(const SDL_Event& event, DialogInput& input) {
  switch (event.type) {
    case SDL_MOUSEMOTION:
      input.MoveMouse(static_cast<float>(event.motion.x), static_cast<float>(event.motion.y));
      return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      int button = -1;
      if (event.button.button == SDL_BUTTON_LEFT) button = 0;
      if (event.button.button == SDL_BUTTON_RIGHT) button = 1;
      if (event.button.button == SDL_BUTTON_MIDDLE) button = 2;
      input.MoveMouse(static_cast<float>(event.button.x), static_cast<float>(event.button.y));
      input.SetMouseButton(button, event.type == SDL_MOUSEBUTTONDOWN);
      return true;
    }
    case SDL_MOUSEWHEEL: {
      float notches = static_cast<float>(event.wheel.y);
      if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
      input.wheel += notches;
      return true;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const Uint16 mod = event.key.keysym.mod;
      input.ctrl = (mod & KMOD_CTRL) != 0;
      input.shift = (mod & KMOD_SHIFT) != 0;
      input.alt = (mod & KMOD_ALT) != 0;
      if (event.type == SDL_KEYDOWN && input.shift) input.shiftAtPress = true;
      DialogKey key;
      if (DialogKeyOf(event.key.keysym.sym, key)) input.SetKey(key, event.type == SDL_KEYDOWN);
      const SDL_Keycode sym = event.key.keysym.sym;
      if (event.type == SDL_KEYDOWN && input.alt && !input.ctrl &&
          ((sym >= SDLK_a && sym <= SDLK_z) || (sym >= SDLK_0 && sym <= SDLK_9)))
        input.mnemonic = static_cast<char>(sym);  // SDL's key codes of letters and digits are their ASCII
      return true;
    }
    case SDL_TEXTINPUT:
      input.text += event.text.text;
      return true;
    default:
      return false;
  }
}

bool RunDialogWindows(DialogStack& stack, std::string* error) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    if (error) *error = std::string("SDL video: ") + SDL_GetError();
    return false;
  }
  // Declared first so it runs last, after every window is gone.
  struct VideoSubsystem {
    ~VideoSubsystem() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
  } video;

  std::vector<std::unique_ptr<DialogWindow>> windows;
  {
    auto root = OpenDialogWindow(stack.Root(), nullptr, error);
    if (!root) return false;
    windows.push_back(std::move(root));
  }
  auto levelOf = [&windows](uint32_t id) -> int {
    for (size_t i = 0; i < windows.size(); ++i) {
      if (windows[i]->Id() == id) return static_cast<int>(i);
    }
    return -1;
  };

  int busyFrames = kFramesAfterEvent;
  bool quitting = false;
  Uint64 lastTicks = SDL_GetTicks64();
  while (!stack.Finished()) {
    SDL_Event event;
    bool haveEvent = SDL_PollEvent(&event);
    if (TerminationRequested()) quitting = true;
    if (!haveEvent && busyFrames == 0 && !quitting) {
      SDL_Delay(kIdleSleepMilliseconds);
      continue;
    }
    for (; haveEvent; haveEvent = SDL_PollEvent(&event)) {
      busyFrames = kFramesAfterEvent;
      const int top = static_cast<int>(windows.size()) - 1;
      if (event.type == SDL_QUIT) {
        quitting = true;
      } else if (event.type == SDL_WINDOWEVENT) {
        const int level = levelOf(event.window.windowID);
        if (level < 0) continue;
        switch (event.window.event) {
          case SDL_WINDOWEVENT_CLOSE:
            // A parent under a modal child does not close.
            if (level == top) stack.Top().OnCancel();
            break;
          case SDL_WINDOWEVENT_LEAVE:
            windows[static_cast<size_t>(level)]->input.mouseInside = false;
            break;
          case SDL_WINDOWEVENT_EXPOSED:
          case SDL_WINDOWEVENT_SHOWN:
          case SDL_WINDOWEVENT_SIZE_CHANGED:
            windows[static_cast<size_t>(level)]->redraw = true;
            break;
          default:
            break;
        }
      } else if (levelOf(EventWindowId(event)) == top) {
        TranslateSdlEvent(event, windows.back()->input);
      }
    }
    // An interrupt or a closed session cancels the dialogs from the top down.
    if (quitting) {
      busyFrames = kFramesAfterEvent;
      if (!stack.Top().Ended()) stack.Top().OnCancel();
    }

    const Uint64 now = SDL_GetTicks64();
    const float seconds = static_cast<float>(now - lastTicks) / 1000.0f;
    lastTicks = now;
    for (size_t i = 0; i < windows.size(); ++i) {
      DialogWindow& window = *windows[i];
      const bool isTop = i + 1 == windows.size();
      if (!isTop && !window.redraw) continue;
      window.gl->MakeCurrent();
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      uint32_t width = 0, height = 0;
      window.gl->GetDrawableSize(width, height);
      DialogSize size = window.size;
      if (width > 0 && height > 0) size = {static_cast<int>(width), static_cast<int>(height)};
      const DialogInput idle;
      window.canvas->Frame(stack.Level(i), isTop ? window.input : idle, size, seconds);
      window.gl->SwapBuffers();
      if (isTop) window.input.EndFrame();
      window.redraw = false;
    }
    if (busyFrames > 0) --busyFrames;

    switch (stack.Update()) {
      case DialogStack::Change::Opened: {
        std::string childError;
        auto child = OpenDialogWindow(stack.Top(), windows.back()->window, &childError);
        if (child) {
          windows.push_back(std::move(child));
        } else {
          std::fprintf(stderr, "lumen-scene: cannot open the \"%s\" window: %s\n", stack.Top().Title().c_str(),
                       childError.c_str());
          stack.Top().OnCancel();
          stack.Update();
        }
        busyFrames = kFramesAfterEvent;
        break;
      }
      case DialogStack::Change::Closed:
        windows.pop_back();
        windows.back()->input = DialogInput{};
        windows.back()->redraw = true;
        Activate(windows.back()->window);
        busyFrames = kFramesAfterEvent;
        break;
      case DialogStack::Change::None:
        break;
    }
  }
  windows.clear();
  return true;
}

}  // namespace lumen
