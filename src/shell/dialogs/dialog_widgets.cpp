/*
 * Draws classic dialog controls with Dear ImGui at fixed client positions and records what each
 * showed in a ControlMap, while the icons at the end only draw. A frame runs in a set order:
 * SetWidgetMnemonic, BeginWidgetFrame, the controls, then EndWidgetFrame, and only after the
 * controls does EnterTakenByButton give its answer. The order in which controls are drawn is also
 * the Tab order, and a label must come before the control it names. The Tab list, the Alt letter
 * and the two flags are file-level state shared by all dialogs, so one dialog's frame must finish
 * before another's begins.
 */
#include "shell/dialogs/dialog_widgets.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace lumen {
namespace {

// Set when a focused push button used the Enter key in the current frame, so
// the dialog does not also take it as OK.
bool enterTakenThisFrame = false;

// The enabled controls drawn this frame, in order: where Tab goes next.
std::vector<ImGuiID> tabStops;

// Alt+letter of this frame, and whether a label took it for the next control.
char frameMnemonic = 0;
bool focusNextTabStop = false;

// Must directly follow the ImGui call that made the control, because it reads the last item's id.
// Disabled controls return early without using up focusNextTabStop, so a label's focus passes on
// to the next enabled control.
void AddTabStop(bool enabled) {
  if (!enabled) return;
  tabStops.push_back(ImGui::GetItemID());
  if (focusNextTabStop) {
    focusNextTabStop = false;
    ImGui::SetFocusID(ImGui::GetItemID(), ImGui::GetCurrentWindow());
    GImGui->NavDisableHighlight = false;
  }
}

// Whether Alt and this label's letter were pressed this frame.
bool MnemonicHit(std::string_view label, bool enabled) {
  // The test for 0 matters: MnemonicOf also returns 0 for a label without a letter, and the two
  // would match in every frame without Alt.
  return enabled && frameMnemonic != 0 && MnemonicOf(label) == frameMnemonic;
}

// Underlines the mnemonic letter of `label` drawn (without its marker) at `textPos`, while Alt is held.
void UnderlineMnemonic(std::string_view label, ImVec2 textPos, bool enabled) {
  if (!ImGui::GetIO().KeyAlt) return;
  size_t marker = std::string_view::npos;
  // Same scan as MnemonicOf, but it needs the position. The loop stops one short of the end, so a
  // trailing "&" with no letter after it is not a marker.
  for (size_t i = 0; i + 1 < label.size(); ++i) {
    if (label[i] != '&') continue;
    if (label[i + 1] == '&') {
      ++i;
      continue;
    }
    marker = i;
    break;
  }
  if (marker == std::string_view::npos) return;
  // Measured without markers, as the text is drawn. For "Show &images" the marker is at 5, so the
  // line starts after the width of "Show " and is as wide as "i".
  const std::string before = StripMnemonic(label.substr(0, marker));
  const std::string letter(1, label[marker + 1]);
  const float x0 = textPos.x + ImGui::CalcTextSize(before.c_str()).x;
  const float x1 = x0 + ImGui::CalcTextSize(letter.c_str()).x;
  // The half pixel centres the one-pixel line on a pixel row: text at 20 with a 15-pixel font
  // gives 35.5.
  const float y = std::floor(textPos.y + ImGui::GetFontSize()) + 0.5f;
  ImGui::GetWindowDrawList()->AddLine(ImVec2(x0, y), ImVec2(x1, y),
                                      ImGui::GetColorU32(enabled ? ImGuiCol_Text : ImGuiCol_TextDisabled));
}

// Draw lists use screen coordinates while controls are placed relative to their window.
// DialogCanvas puts the dialog window at 0, 0, where both agree; inside a window placed elsewhere
// they differ.
ImVec2 ToScreen(ImVec2 pos) {
  ImVec2 origin = ImGui::GetWindowPos();
  return ImVec2(origin.x + pos.x, origin.y + pos.y);
}

ControlRect ToControlRect(ImVec2 min, ImVec2 max) { return ControlRect{min.x, min.y, max.x, max.y}; }

ControlRect LastItemRect() { return ToControlRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()); }

void Record(ControlMap& controls, int id, int item, ControlRect rect, bool enabled, bool checked, std::string text,
            bool focused = false) {
  // An id of 0 or less means the control is drawn but cannot be looked up. Two controls recorded
  // with the same id and item in one frame leave only the later one.
  if (id <= 0) return;
  controls.Record({id, item}, ControlInfo{rect, enabled, checked, std::move(text), focused});
}

// The keyboard focus is on the last item and shown (the user is navigating with keys, not the mouse).
bool LastItemHasVisibleFocus() { return ImGui::IsItemFocused() && !GImGui->NavDisableHighlight; }

// Goes through KeyMap to the DialogKey index. With repeat on, a held key reports again at ImGui's
// repeat rate; with it off, only the first press counts.
bool KeyPressed(ImGuiKey key, bool repeat = true) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key), repeat); }

}  // namespace

// Gives the text as shown: "&&" becomes "&" and any other "&" is dropped, so "Show &images"
// becomes "Show images" and "A && B" becomes "A & B".
std::string StripMnemonic(std::string_view label) {
  std::string text;
  text.reserve(label.size());
  for (size_t i = 0; i < label.size(); ++i) {
    if (label[i] == '&') {
      if (i + 1 < label.size() && label[i + 1] == '&') {
        text += '&';
        ++i;
      }
      continue;
    }
    text += label[i];
  }
  return text;
}

// The first single "&" decides. Letters A to Z come back in lower case and other characters
// unchanged, so "&Help" gives 'h'; 0 means the label has no mnemonic.
char MnemonicOf(std::string_view label) {
  for (size_t i = 0; i + 1 < label.size(); ++i) {
    if (label[i] != '&') continue;
    if (label[i + 1] == '&') {
      ++i;
      continue;
    }
    const char c = label[i + 1];
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return 0;
}

// Lower case on both sides makes the comparison in MnemonicHit independent of case.
// BeginWidgetFrame does not reset the letter, so it has to be set anew for each frame.
void SetWidgetMnemonic(char letter) {
  frameMnemonic = (letter >= 'A' && letter <= 'Z') ? static_cast<char>(letter - 'A' + 'a') : letter;
}

float DialogLineHeight() { return ImGui::GetTextLineHeight(); }

float DialogControlHeight() { return ImGui::GetFrameHeight(); }

void BeginWidgetFrame() {
  enterTakenThisFrame = false;
  tabStops.clear();
  // A label with no enabled control after it would otherwise pass the focus to the first control
  // of the next frame.
  focusNextTabStop = false;
}

// Moves the focus through tabStops and returns true when it did. It must run after the last
// control, so that the list is complete, and while the dialog window is still the current ImGui
// window.
bool EndWidgetFrame(bool popupOpen) {
  const ImGuiIO& io = ImGui::GetIO();
  // An open list keeps Tab for itself, and Ctrl+Tab is not treated as a move. Holding Tab goes on
  // stepping, since KeyPressed repeats by default.
  if (popupOpen || tabStops.empty() || io.KeyCtrl || !KeyPressed(ImGuiKey_Tab)) return false;
  ImGuiContext& g = *GImGui;
  const auto current = std::find(tabStops.begin(), tabStops.end(), g.NavId);
  const size_t count = tabStops.size();
  // Used when the focus is on none of the stops: Tab then starts at the first and Shift+Tab at the
  // last.
  size_t next = io.KeyShift ? count - 1 : 0;
  if (current != tabStops.end()) {
    const auto index = static_cast<size_t>(current - tabStops.begin());
    // Wraps at both ends. With 4 stops, Tab from index 3 gives 0 and Shift+Tab from index 0 gives
    // (0 + 3) % 4 = 3. Adding count - 1 keeps the unsigned value from going below zero.
    next = io.KeyShift ? (index + count - 1) % count : (index + 1) % count;
  }
  // A text field being edited lets go, or it would keep the keys.
  if (g.ActiveId != 0 && g.ActiveId != tabStops[next]) ImGui::ClearActiveID();
  ImGui::SetFocusID(tabStops[next], ImGui::GetCurrentWindow());
  // Shown as keyboard focus, as arrow-key navigation shows it.
  g.NavDisableHighlight = false;
  // Hover highlighting stays off until the mouse moves again, so a resting pointer does not
  // compete with the focus.
  g.NavDisableMouseHover = true;
  return true;
}

bool EnterTakenByButton() { return enterTakenThisFrame; }

// Drawn straight into the window's draw list, not as an ImGui item, so it takes no input and no
// Tab stop. BeginDisabled is not used either, which is why the disabled text colour is chosen by
// hand.
void GroupBox(ControlMap& controls, int id, std::string_view label, ImVec2 pos, ImVec2 size, bool enabled) {
  std::string text = StripMnemonic(label);
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ImGuiStyle& style = ImGui::GetStyle();
  ImVec2 topLeft = ToScreen(pos);
  ImVec2 bottomRight(topLeft.x + size.x, topLeft.y + size.y);
  // The frame's top edge runs through the middle of the title: a box at y 10 with a 15-pixel font
  // has its line at 17.5.
  float lineY = std::floor(topLeft.y + ImGui::GetFontSize() * 0.5f) + 0.5f;
  draw->AddRect(ImVec2(topLeft.x + 0.5f, lineY), ImVec2(bottomRight.x - 0.5f, bottomRight.y - 0.5f),
                ImGui::GetColorU32(ImGuiCol_Border), 2.0f);
  if (!text.empty()) {
    ImVec2 textSize = ImGui::CalcTextSize(text.c_str());
    ImVec2 textPos(topLeft.x + 9.0f, topLeft.y);
    // The label interrupts the frame line.
    draw->AddRectFilled(ImVec2(textPos.x - 3.0f, lineY - 1.0f), ImVec2(textPos.x + textSize.x + 3.0f, lineY + 1.5f),
                        ImGui::GetColorU32(ImGuiCol_WindowBg));
    // Text is added after the background patch, because later entries in the draw list cover
    // earlier ones.
    ImU32 color = ImGui::GetColorU32(enabled ? style.Colors[ImGuiCol_Text] : style.Colors[ImGuiCol_TextDisabled]);
    draw->AddText(textPos, color, text.c_str());
    UnderlineMnemonic(label, textPos, enabled);
  }
  if (MnemonicHit(label, enabled)) focusNextTabStop = true;  // a group's title labels its first control
  Record(controls, id, -1, ToControlRect(topLeft, bottomRight), enabled, false, text);
}

// The text is shown and recorded exactly as given, so an "&" in it stays visible; Label is the
// variant that handles mnemonics. A wrapWidth of 0 or less means one line per line of text.
void StaticText(ControlMap& controls, int id, std::string_view text, ImVec2 pos, float wrapWidth, bool enabled) {
  ImGui::SetCursorPos(pos);
  ImGui::BeginDisabled(!enabled);
  // ImGui expects the wrap limit as an x position in the window, not as a width.
  if (wrapWidth > 0) ImGui::PushTextWrapPos(pos.x + wrapWidth);
  // Passing the end pointer is needed because a string_view need not end in a zero byte.
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  if (wrapWidth > 0) ImGui::PopTextWrapPos();
  ImGui::EndDisabled();
  Record(controls, id, -1, LastItemRect(), enabled, false, std::string(text));
}

void Label(ControlMap& controls, int id, std::string_view label, ImVec2 pos, bool enabled) {
  const std::string text = StripMnemonic(label);
  StaticText(controls, id, text, pos, 0, enabled);
  // StaticText leaves the text as the last ImGui item, so its rectangle gives the place where the
  // text begins.
  UnderlineMnemonic(label, ImGui::GetItemRectMin(), enabled);
  if (MnemonicHit(label, enabled)) focusNextTabStop = true;
}

// Returns true in the frame the button is used, by mouse, by ImGui's own keyboard activation, by
// Alt and its letter, or by Enter while it visibly has the focus. isDefault only changes the
// border colour; Enter as OK is handled in Dialog::DrawFrame.
bool PushButton(ControlMap& controls, int id, std::string_view label, ImVec2 pos, ImVec2 size, bool enabled,
                bool isDefault) {
  std::string text = StripMnemonic(label);
  ImGui::SetCursorPos(pos);
  ImGui::BeginDisabled(!enabled);
  if (isDefault) {
    ImGui::PushStyleColor(ImGuiCol_Border, ImGui::GetStyleColorVec4(ImGuiCol_NavHighlight));
  }
  // ImGui derives an item's id from its label, so the control id is mixed in to keep buttons with
  // equal captions apart.
  ImGui::PushID(id);
  bool pressed = ImGui::Button(text.c_str(), size);
  ImGui::PopID();
  AddTabStop(enabled);
  {
    const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    const ImVec2 textSize = ImGui::CalcTextSize(text.c_str());
    // Repeats the way ImGui centres a caption, so the underline falls under the right letter.
    UnderlineMnemonic(label, ImVec2(std::floor(min.x + (max.x - min.x - textSize.x) * 0.5f),
                                    std::floor(min.y + (max.y - min.y - textSize.y) * 0.5f)), enabled);
  }
  if (MnemonicHit(label, enabled)) {
    pressed = true;
    ImGui::SetFocusID(ImGui::GetItemID(), ImGui::GetCurrentWindow());
  }
  if (isDefault) ImGui::PopStyleColor();
  // Visible focus is required: after a mouse click the button may still hold the focus with the
  // highlight hidden, and Enter should then mean OK. When the button does take Enter, the flag
  // stops DrawFrame from calling OnOk as well.
  if (enabled && !pressed && LastItemHasVisibleFocus() &&
      (KeyPressed(ImGuiKey_Enter, false) || KeyPressed(ImGuiKey_KeyPadEnter, false))) {
    pressed = true;
    enterTakenThisFrame = true;
  }
  ImGui::EndDisabled();
  Record(controls, id, -1, LastItemRect(), enabled, false, text, ImGui::IsItemFocused());
  return pressed;
}

// Check boxes and radio buttons use a smaller box than the frame height of
// buttons and lists, centred on the same row.
constexpr float kSmallFramePaddingY = 1.0f;

// Returns the position for the smaller box and leaves the smaller padding pushed, so the caller
// must call PopStyleVar once. With a 15-pixel font and padding 4 a row is 23 high and the box 15 +
// 2 = 17, which moves it down by 3.
ImVec2 PushSmallBox(ImVec2 pos) {
  const float rowHeight = ImGui::GetFrameHeight();
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(ImGui::GetStyle().FramePadding.x, kSmallFramePaddingY));
  return ImVec2(pos.x, pos.y + std::floor((rowHeight - ImGui::GetFrameHeight()) * 0.5f));
}

// Changes *checked itself, whether through ImGui or through the mnemonic, and returns true in that
// frame. The state is recorded last, so the map already holds the new value.
bool CheckBox(ControlMap& controls, int id, std::string_view label, ImVec2 pos, bool* checked, bool enabled) {
  std::string text = StripMnemonic(label);
  ImGui::SetCursorPos(PushSmallBox(pos));
  ImGui::BeginDisabled(!enabled);
  ImGui::PushID(id);
  bool changed = ImGui::Checkbox(text.c_str(), checked);
  ImGui::PopID();
  AddTabStop(enabled);
  const ImVec2 boxMin = ImGui::GetItemRectMin();
  // The caption starts after the square box and the inner spacing. The small padding is still
  // pushed here, so GetFrameHeight gives the box's size.
  UnderlineMnemonic(label, ImVec2(boxMin.x + ImGui::GetFrameHeight() + ImGui::GetStyle().ItemInnerSpacing.x,
                                  boxMin.y + ImGui::GetStyle().FramePadding.y), enabled);
  if (MnemonicHit(label, enabled)) {
    *checked = !*checked;
    changed = true;
    ImGui::SetFocusID(ImGui::GetItemID(), ImGui::GetCurrentWindow());
  }
  ImGui::EndDisabled();
  ImGui::PopStyleVar();
  Record(controls, id, -1, LastItemRect(), enabled, *checked, text, ImGui::IsItemFocused());
  return changed;
}

// Unlike CheckBox it does not change any state: it reports the press, even on a button already
// checked, and the caller decides which button of the group is checked. The drawn and recorded
// state is the one passed in, so a new choice shows once the caller passes it.
bool RadioButton(ControlMap& controls, int id, std::string_view label, ImVec2 pos, bool checked, bool enabled) {
  std::string text = StripMnemonic(label);
  ImGui::SetCursorPos(PushSmallBox(pos));
  // Read after PushSmallBox, so this is the circle's reduced size and not the row height.
  const float box = ImGui::GetFrameHeight();
  ImGui::BeginDisabled(!enabled);
  // ImGui's own dot nearly fills the circle; a smaller one is drawn instead.
  ImGui::PushStyleColor(ImGuiCol_CheckMark, ImVec4(0, 0, 0, 0));
  ImGui::PushID(id);
  bool pressed = ImGui::RadioButton(text.c_str(), checked);
  ImGui::PopID();
  AddTabStop(enabled);
  const ImVec2 boxMin = ImGui::GetItemRectMin();
  UnderlineMnemonic(label, ImVec2(boxMin.x + box + ImGui::GetStyle().ItemInnerSpacing.x,
                                  boxMin.y + ImGui::GetStyle().FramePadding.y), enabled);
  if (MnemonicHit(label, enabled)) {
    pressed = true;
    ImGui::SetFocusID(ImGui::GetItemID(), ImGui::GetCurrentWindow());
  }
  const bool focused = ImGui::IsItemFocused();
  ImGui::PopStyleColor();
  if (checked) {
    const ImVec2 min = ImGui::GetItemRectMin();
    // For a box of 17 the dot is centred 8.5 in from the corner with a radius of about 4.
    ImGui::GetWindowDrawList()->AddCircleFilled(ImVec2(min.x + box * 0.5f, min.y + box * 0.5f), box * 0.24f,
                                                ImGui::GetColorU32(ImGuiCol_Text), 16);
  }
  ImGui::EndDisabled();
  ImGui::PopStyleVar();
  Record(controls, id, -1, LastItemRect(), enabled, checked, text, focused);
  return pressed;
}

// Returns true only when a different entry was chosen, and writes its index to *selected. Entries
// are recorded under their index while the list is open, so looking one up in a frame with the
// list closed finds nothing.
bool DropDownList(ControlMap& controls, int id, ImVec2 pos, float width, const std::vector<std::string>& items,
                  int* selected, bool enabled) {
  // An index outside the list, such as -1 or any index into an empty list, shows a blank field and
  // marks no entry.
  const bool valid = *selected >= 0 && static_cast<size_t>(*selected) < items.size();
  const std::string shown = valid ? items[static_cast<size_t>(*selected)] : std::string();
  ImGui::SetCursorPos(pos);
  ImVec2 topLeft = ImGui::GetCursorScreenPos();
  // Worked out by hand because the last item's rectangle belongs to the pop-up while the list is
  // open.
  ControlRect rect{topLeft.x, topLeft.y, topLeft.x + width, topLeft.y + ImGui::GetFrameHeight()};

  bool changed = false;
  ImGui::BeginDisabled(!enabled);
  ImGui::PushID(id);
  ImGui::SetNextItemWidth(width);
  const bool open = ImGui::BeginCombo("##list", shown.c_str(), ImGuiComboFlags_HeightLarge);
  if (!open) {  // while open, the last item is the pop-up's
    AddTabStop(enabled);
    Record(controls, id, -1, rect, enabled, false, shown, ImGui::IsItemFocused());
  } else {
    Record(controls, id, -1, rect, enabled, false, shown, true);
  }
  if (open) {
    for (size_t i = 0; i < items.size(); ++i) {
      const bool isSelected = valid && static_cast<size_t>(*selected) == i;
      // Entries with the same text would share an ImGui id without their index.
      ImGui::PushID(static_cast<int>(i));
      if (ImGui::Selectable(items[i].c_str(), isSelected)) {
        // Picking the current entry again closes the list but is not reported as a change.
        changed = !isSelected;
        *selected = static_cast<int>(i);
      }
      ImGui::PopID();
      // Opens the list with the keyboard position on the current entry, so the arrow keys start
      // from there.
      if (isSelected) ImGui::SetItemDefaultFocus();
      Record(controls, id, static_cast<int>(i), LastItemRect(), true, isSelected, items[i]);
    }
    ImGui::EndCombo();
  }
  ImGui::PopID();
  ImGui::EndDisabled();
  return changed;
}

// maxLength counts bytes of UTF-8, and the buffer has one more for the closing zero. A longer text
// is shown cut to that length, but *text itself stays whole until the user edits it.
bool TextField(ControlMap& controls, int id, ImVec2 pos, float width, std::string* text, size_t maxLength,
               bool enabled) {
  // ImGui edits a fixed buffer in place; the text goes back only when it changed.
  std::vector<char> buffer(maxLength + 1, '\0');
  std::copy_n(text->data(), std::min(text->size(), maxLength), buffer.data());
  ImGui::SetCursorPos(pos);
  ImGui::BeginDisabled(!enabled);
  ImGui::PushID(id);
  ImGui::SetNextItemWidth(width);
  // Tab moves through our own focus ring (EndWidgetFrame), not ImGui's ring of text fields.
  ImGui::PushAllowKeyboardFocus(false);
  const bool changed = ImGui::InputText("##text", buffer.data(), buffer.size());
  ImGui::PopAllowKeyboardFocus();
  ImGui::PopID();
  AddTabStop(enabled);
  const bool focused = ImGui::IsItemFocused();
  ImGui::EndDisabled();
  // Assigning from the char pointer stops at the first zero, so the unused rest of the buffer does
  // not end up in the string.
  if (changed) *text = buffer.data();
  Record(controls, id, -1, LastItemRect(), enabled, false, *text, focused);
  return changed;
}

// Turns a height on the screen into a position, with min at the top. Heights beyond either end
// give that end, and an empty travel or range gives min, which also avoids dividing by zero.
int TrackbarPositionAt(float y, float top, float bottom, int min, int max) {
  if (bottom <= top || max <= min) return min;
  float t = std::clamp((y - top) / (bottom - top), 0.0f, 1.0f);
  // Rounds to the nearest position: y 37 between 10 and 110 is 0.27 of the way, which for a range
  // of 0 to 10 is 2.7 and gives 3.
  return min + static_cast<int>(std::lround(t * static_cast<float>(max - min)));
}

// An invisible ImGui button collects mouse and focus while the channel, ticks and thumb are drawn
// by hand over its area. Input is handled before drawing, so the thumb shows the new position in
// the same frame. min must not be greater than max, as std::clamp requires.
bool VerticalTrackbar(ControlMap& controls, int id, ImVec2 pos, ImVec2 size, int* position, int min, int max,
                      int tickFrequency) {
  constexpr float kThumbWidth = 22.0f;
  constexpr float kThumbHeight = 11.0f;
  // Taken before the clamp further down, so a position passed in from outside the range is
  // corrected and reported as a change.
  const int before = *position;
  ImGui::SetCursorPos(pos);
  ImVec2 topLeft = ImGui::GetCursorScreenPos();
  ImGui::PushID(id);
  ImGui::InvisibleButton("##trackbar", size);
  ImGui::PopID();
  AddTabStop(true);
  const ImGuiID itemId = ImGui::GetItemID();
  const bool active = ImGui::IsItemActive();
  const bool hovered = ImGui::IsItemHovered();

  // Insetting the travel by half a thumb and 2 pixels keeps the thumb inside the control at both
  // ends: a control 100 high has its travel from 7.5 to 92.5.
  const float travelTop = topLeft.y + kThumbHeight * 0.5f + 2.0f;
  const float travelBottom = topLeft.y + size.y - kThumbHeight * 0.5f - 2.0f;
  // Shifted 6 pixels left of the middle to leave room for the tick marks.
  const float channelX = std::floor(topLeft.x + size.x * 0.5f - 6.0f);

  // The button stays active until the mouse button is released, so a drag goes on when the pointer
  // leaves the control.
  if (active) {
    *position = TrackbarPositionAt(ImGui::GetIO().MousePos.y, travelTop, travelBottom, min, max);
  }
  // Steps may go past the range here; the clamp after this block brings them back. A page is a
  // fifth of the range but at least 1, so 0 to 100 moves by 20 and 0 to 3 by 1.
  if (ImGui::IsItemFocused()) {
    // The arrow keys move the thumb instead of the keyboard focus.
    const int page = std::max(1, (max - min) / 5);
    bool moved = true;
    if (KeyPressed(ImGuiKey_UpArrow) || KeyPressed(ImGuiKey_LeftArrow)) {
      *position -= 1;
    } else if (KeyPressed(ImGuiKey_DownArrow) || KeyPressed(ImGuiKey_RightArrow)) {
      *position += 1;
    } else if (KeyPressed(ImGuiKey_PageUp)) {
      *position -= page;
    } else if (KeyPressed(ImGuiKey_PageDown)) {
      *position += page;
    } else if (KeyPressed(ImGuiKey_Home, false)) {
      *position = min;
    } else if (KeyPressed(ImGuiKey_End, false)) {
      *position = max;
    } else {
      moved = false;
    }
    if (moved) {
      // ImGui has already queued a focus move for the same key; without cancelling it the focus
      // would leave the trackbar while the thumb moves.
      ImGui::NavMoveRequestCancel();
      GImGui->NavDisableHighlight = false;
    }
  }
  *position = std::clamp(*position, min, max);

  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ImGuiStyle& style = ImGui::GetStyle();
  // Channel: a sunken groove along the travel.
  draw->AddRectFilled(ImVec2(channelX - 2.0f, travelTop - 2.0f), ImVec2(channelX + 2.0f, travelBottom + 2.0f),
                      ImGui::GetColorU32(ImGuiCol_FrameBg));
  draw->AddRect(ImVec2(channelX - 2.0f, travelTop - 2.0f), ImVec2(channelX + 2.0f, travelBottom + 2.0f),
                ImGui::GetColorU32(ImGuiCol_Border));
  // Tick marks on the right.
  const float tickX = channelX + kThumbWidth * 0.5f + 5.0f;
  // A tick frequency of 0 would never end the loop, and an empty range would divide by zero.
  if (tickFrequency > 0 && max > min) {
    // Ticks count up from min, so max gets one only when the range is a multiple of the frequency:
    // 0 to 10 in steps of 4 marks 0, 4 and 8.
    for (int p = min; p <= max; p += tickFrequency) {
      float y = std::floor(travelTop + (travelBottom - travelTop) * static_cast<float>(p - min) /
                                           static_cast<float>(max - min)) + 0.5f;
      draw->AddLine(ImVec2(tickX, y), ImVec2(tickX + 4.0f, y), ImGui::GetColorU32(ImGuiCol_Text));
    }
  }
  // Thumb.
  float thumbY = travelTop;
  // The reverse of TrackbarPositionAt. With an empty range the thumb stays at the top.
  if (max > min) {
    thumbY += (travelBottom - travelTop) * static_cast<float>(*position - min) / static_cast<float>(max - min);
  }
  thumbY = std::floor(thumbY);
  ImVec2 thumbMin(channelX - kThumbWidth * 0.5f, thumbY - kThumbHeight * 0.5f);
  ImVec2 thumbMax(channelX + kThumbWidth * 0.5f, thumbY + kThumbHeight * 0.5f);
  ImGuiCol thumbColor = active ? ImGuiCol_SliderGrabActive : (hovered ? ImGuiCol_ButtonHovered : ImGuiCol_SliderGrab);
  draw->AddRectFilled(thumbMin, thumbMax, ImGui::GetColorU32(thumbColor), style.GrabRounding);
  draw->AddRect(thumbMin, thumbMax, ImGui::GetColorU32(ImGuiCol_Border), style.GrabRounding);
  ImGui::RenderNavHighlight(ImRect(topLeft, ImVec2(topLeft.x + size.x, topLeft.y + size.y)), itemId);

  // The recorded height is the travel, not the whole control, so a point at a given fraction of
  // the rectangle stands for the same fraction of the range. The text is the position as a number.
  Record(controls, id, -1, ControlRect{topLeft.x, travelTop, topLeft.x + size.x, travelBottom}, true, false,
         std::to_string(*position), GImGui->NavId == itemId);
  return *position != before;
}

// The measures are fractions of size, so the icon scales, and the stem is never thinner than 2
// pixels. At size 32 the stem is 4 wide. Like the other icons it is not recorded and takes no
// input.
void InformationIcon(ImVec2 pos, float size) {
  ImDrawList* draw = ImGui::GetWindowDrawList();
  ImVec2 topLeft = ToScreen(pos);
  ImVec2 center(topLeft.x + size * 0.5f, topLeft.y + size * 0.5f);
  const ImU32 blue = IM_COL32(0, 103, 192, 255);
  const ImU32 white = IM_COL32(255, 255, 255, 255);
  draw->AddCircleFilled(center, size * 0.5f, blue, 48);
  const float stemWidth = std::max(2.0f, std::round(size * 0.12f));
  draw->AddCircleFilled(ImVec2(center.x, topLeft.y + size * 0.28f), stemWidth * 0.62f, white, 16);
  draw->AddRectFilled(ImVec2(center.x - stemWidth * 0.5f, topLeft.y + size * 0.41f),
                      ImVec2(center.x + stemWidth * 0.5f, topLeft.y + size * 0.76f), white);
}

void ErrorIcon(ImVec2 pos, float size) {
  ImDrawList* draw = ImGui::GetWindowDrawList();
  ImVec2 topLeft = ToScreen(pos);
  ImVec2 center(topLeft.x + size * 0.5f, topLeft.y + size * 0.5f);
  draw->AddCircleFilled(center, size * 0.5f, IM_COL32(232, 17, 35, 255), 48);
  // Half the extent of the cross: at size 32 each stroke reaches about 6 pixels from the centre in
  // both directions and is 3 thick.
  const float arm = size * 0.19f;
  const float thickness = std::max(2.0f, std::round(size * 0.09f));
  const ImU32 white = IM_COL32(255, 255, 255, 255);
  draw->AddLine(ImVec2(center.x - arm, center.y - arm), ImVec2(center.x + arm, center.y + arm), white, thickness);
  draw->AddLine(ImVec2(center.x + arm, center.y - arm), ImVec2(center.x - arm, center.y + arm), white, thickness);
}

void WarningIcon(ImVec2 pos, float size) {
  ImDrawList* draw = ImGui::GetWindowDrawList();
  ImVec2 topLeft = ToScreen(pos);
  const ImU32 yellow = IM_COL32(255, 196, 0, 255);
  const ImU32 edge = IM_COL32(168, 120, 0, 255);
  const ImU32 black = IM_COL32(0, 0, 0, 255);
  ImVec2 apex(topLeft.x + size * 0.5f, topLeft.y + size * 0.06f);
  ImVec2 left(topLeft.x + size * 0.02f, topLeft.y + size * 0.92f);
  ImVec2 right(topLeft.x + size * 0.98f, topLeft.y + size * 0.92f);
  // Corners go clockwise on the screen, as ImGui expects for the smoothed edges of filled shapes.
  draw->AddTriangleFilled(apex, right, left, yellow);
  draw->AddTriangle(apex, right, left, edge, 1.0f);
  const float stemWidth = std::max(2.0f, std::round(size * 0.1f));
  const float x = topLeft.x + size * 0.5f;
  draw->AddRectFilled(ImVec2(x - stemWidth * 0.5f, topLeft.y + size * 0.34f),
                      ImVec2(x + stemWidth * 0.5f, topLeft.y + size * 0.66f), black);
  // The point under the stem is a square, as high as the stem is wide.
  draw->AddRectFilled(ImVec2(x - stemWidth * 0.5f, topLeft.y + size * 0.72f),
                      ImVec2(x + stemWidth * 0.5f, topLeft.y + size * 0.72f + stemWidth), black);
}

}  // namespace lumen
