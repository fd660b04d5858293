/*
 * Wraps and watches an X11 window that another program owns and may destroy at any moment. Xlib
 * keeps one error handler for the whole process, so the presence probe swaps in its recording
 * handler only briefly, while the tolerant handler stays once installed. OpenForeignWindow makes
 * the SDL window through which ForeignWindowExists later reaches the display connection.
 */
#include "shell/display/foreign_window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace lumen {

namespace {

int (*previousHandler)(Display*, XErrorEvent*) = nullptr;

// A window that vanished between our check and our drawing is not a reason
// to end the program (Xlib's default handler exits); anything else still is.
int TolerantErrorHandler(Display* display, XErrorEvent* event) {
  if (event->error_code == BadWindow || event->error_code == BadDrawable || event->error_code == BadMatch) return 0;
  return previousHandler ? previousHandler(display, event) : 0;
}

void InstallTolerantHandler() {
  static bool installed = false;
  // Installing twice would save TolerantErrorHandler as its own predecessor, and an error it does
  // not tolerate would then recurse without end.
  if (installed) return;
  installed = true;
  previousHandler = XSetErrorHandler(TolerantErrorHandler);
}

Display* DisplayOf(SDL_Window* window) {
  SDL_SysWMinfo info;
  // SDL checks this version to learn the struct's layout, so it must be filled in before
  // SDL_GetWindowWMInfo.
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
  return info.info.x11.display;
}

bool probeFailed = false;

int RecordingErrorHandler(Display*, XErrorEvent*) {
  probeFailed = true;
  return 0;
}

}  // namespace

bool ForeignWindowPresent(uint64_t xid) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  probeFailed = false;
  XSync(display, False);
  auto* before = XSetErrorHandler(RecordingErrorHandler);
  XWindowAttributes attributes;
  const bool found = XGetWindowAttributes(display, static_cast<Window>(xid), &attributes) != 0;
  XSync(display, False);
  // Puts back whichever handler was active, Xlib's default or the tolerant one.
  XSetErrorHandler(before);
  XCloseDisplay(display);
  return found && !probeFailed;
}

SDL_Window* OpenForeignWindow(uint64_t xid) {
  SDL_SetHint(SDL_HINT_VIDEO_FOREIGN_WINDOW_OPENGL, "1");
  SDL_Window* window = SDL_CreateWindowFrom(reinterpret_cast<const void*>(static_cast<uintptr_t>(xid)));
  if (window) InstallTolerantHandler();
  return window;
}

bool ForeignWindowExists(SDL_Window* window, uint64_t xid) {
  Display* display = DisplayOf(window);
  if (!display) return false;
  InstallTolerantHandler();
  XWindowAttributes attributes;
  return XGetWindowAttributes(display, static_cast<Window>(xid), &attributes) != 0;
}

}  // namespace lumen
