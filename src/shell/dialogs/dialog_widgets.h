// The controls of a classic dialog box built from Dear ImGui pieces, each
// placed at a fixed position in the dialog (window coordinates, pixels) the
// way a dialog template places its controls. Every control with an id > 0 is
// recorded in the dialog's ControlMap with its rectangle, state and text.
//
// Labels may carry a mnemonic marker ("&Help"): the letter after it is
// underlined while Alt is held, and Alt with that letter presses the button,
// toggles the check box, picks the radio button, or (for a Label) moves the
// keyboard focus to the control drawn right after it.
#pragma once

#include <imgui.h>

#include <string>
#include <string_view>
#include <vector>

#include "shell/dialogs/dialog.h"

namespace lumen {

// "&Help" -> "Help"; "&&" stands for one "&".
std::string StripMnemonic(std::string_view label);

// Height of one line of dialog text.
float DialogLineHeight();
// Height of push buttons, check boxes and drop-down lists.
float DialogControlHeight();

// A frame with its label on the top edge.
void GroupBox(ControlMap& controls, int id, std::string_view label, ImVec2 pos, ImVec2 size, bool enabled = true);

// A one-line label for the control drawn next ("Picture &position:").
void Label(ControlMap& controls, int id, std::string_view label, ImVec2 pos, bool enabled = true);

// The letter of a label's mnemonic, lower case; 0 when it has none.
char MnemonicOf(std::string_view label);

// The Alt+letter of this frame (0 for none); the canvas sets it before drawing.
void SetWidgetMnemonic(char letter);

// Text wrapped at `wrapWidth` (no wrapping when 0).
void StaticText(ControlMap& controls, int id, std::string_view text, ImVec2 pos, float wrapWidth = 0,
                bool enabled = true);

// True when clicked, or when Space or Enter is pressed while it has the keyboard focus.
// The default button (OK) has a heavier frame.
bool PushButton(ControlMap& controls, int id, std::string_view label, ImVec2 pos, ImVec2 size, bool enabled = true,
                bool isDefault = false);

// True when the state changed.
bool CheckBox(ControlMap& controls, int id, std::string_view label, ImVec2 pos, bool* checked, bool enabled = true);

// True when clicked (the caller checks it and clears the others of its group).
bool RadioButton(ControlMap& controls, int id, std::string_view label, ImVec2 pos, bool checked, bool enabled = true);

// A drop-down list; true when the selection changed. The open list records
// each entry as item `index` of `id`.
bool DropDownList(ControlMap& controls, int id, ImVec2 pos, float width, const std::vector<std::string>& items,
                  int* selected, bool enabled = true);

// A one-line text box holding at most `maxLength` bytes; true when the text changed.
bool TextField(ControlMap& controls, int id, ImVec2 pos, float width, std::string* text, size_t maxLength = 1024,
               bool enabled = true);

// A vertical slider with its minimum at the top, tick marks every
// `tickFrequency` on the right, and the thumb following the pointer while
// the button is held. Up/Down move by one, Page Up/Page Down by a fifth of
// the range, Home/End to the ends. True when the position changed.
// The control's recorded rectangle is the thumb's travel: its top edge is
// `min`, its bottom edge `max`.
bool VerticalTrackbar(ControlMap& controls, int id, ImVec2 pos, ImVec2 size, int* position, int min, int max,
                      int tickFrequency);

// The position a vertical trackbar takes for a pointer at `y` (window
// coordinates) given its travel `top` to `bottom`.
int TrackbarPositionAt(float y, float top, float bottom, int min, int max);

// The "information" symbol of a message box: a blue disc with an "i".
void InformationIcon(ImVec2 pos, float size);
// The "error" symbol: a red disc with a white cross.
void ErrorIcon(ImVec2 pos, float size);
// The "warning" symbol: a yellow triangle with an "!".
void WarningIcon(ImVec2 pos, float size);

// Call at the start of each frame; whether a push button took this frame's Enter key.
void BeginWidgetFrame();
bool EnterTakenByButton();

// Call after the dialog's controls, inside its window: Tab moves the keyboard
// focus to the next enabled control in the order they were drawn, Shift+Tab
// to the previous one, wrapping around at the ends (a dialog draws its
// controls in their visiting order). Returns whether the focus moved.
bool EndWidgetFrame(bool popupOpen);

}  // namespace lumen
