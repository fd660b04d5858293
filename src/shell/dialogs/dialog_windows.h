// Dialogs in real windows: one SDL2 window with its own OpenGL context per
// open dialog, sized to the dialog, a child window modal for its parent's.
// Only the top dialog takes input; closing its window is Cancel.
#pragma once

#include <string>

#include "shell/dialogs/dialog.h"
#include "shell/dialogs/dialog_input.h"

union SDL_Event;

namespace lumen {

// Runs until the stack's root dialog has ended. False (and the reason in
// *error) when the video system or the first window could not be opened; a
// child dialog whose window cannot be opened is cancelled.
bool RunDialogWindows(DialogStack& stack, std::string* error = nullptr);

// Folds one SDL mouse, keyboard or text event into `input`; false for events
// that are not input (window events, quit, ...).
bool TranslateSdlEvent(const SDL_Event& event, DialogInput& input);

}  // namespace lumen
