// The X11 window another program gives the preview to draw into (the
// screen-saver settings' preview box, XScreenSaver's window).
#pragma once

#include <cstdint>

struct SDL_Window;

namespace lumen {

// Whether window `xid` exists on the display in $DISPLAY, asked over a
// connection of its own so that a wrong id is an answer, not Xlib's fatal
// BadWindow report. False, too, when the display cannot be opened.
bool ForeignWindowPresent(uint64_t xid);

// Wraps the foreign window for drawing with OpenGL; null when it cannot.
SDL_Window* OpenForeignWindow(uint64_t xid);

// Whether the foreign window still exists. Errors about windows that went
// away are not fatal to the program from the first call on.
bool ForeignWindowExists(SDL_Window* window, uint64_t xid);

}  // namespace lumen
