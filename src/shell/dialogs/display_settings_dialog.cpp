/*
 * Draws a dialog that edits the display settings of one monitor at a time, either with a tab per
 * monitor and a shared reverse-order box, or as a single bare page. OnOpen settles which form is
 * used, which monitor comes first and what Cancel restores; Size and Draw depend on that choice.
 * Draw rebuilds the page from tables_ on each call, and a changed control writes into tables_ at
 * once instead of waiting for OK. Cancel therefore has to undo edits, which OnCancel does from the
 * copies OnOpen took.
 */
#include "shell/dialogs/display_settings_dialog.h"

#include <imgui.h>

#include <cmath>
#include <memory>
#include <string>

#include "shell/dialogs/device_choice_dialog.h"
#include "shell/dialogs/dialog_widgets.h"
#include "shell/dialogs/message_box_dialog.h"
#include "shell/saver/string_table.h"

namespace lumen {
namespace {

// Labels of the controls whose texts belong to the dialog itself.
constexpr const char* kHelpButtonText = "&Help";
// The letters marked in this page's labels (H, D, S, N and R) differ, so Alt with a letter reaches
// one control; a new label needs a letter of its own.
constexpr const char* kDisableHardwareText = "&Disable hardware 3D rendering on this monitor";
constexpr const char* kMonitorUsageText = "Monitor Usage";
constexpr const char* kShowSaverText = "Display &screen saver on this monitor";
constexpr const char* kShowNothingText = "Display &nothing on this monitor";
constexpr const char* kDisplayModeGroupText = "Display Mode";
constexpr const char* kDisplayModeLabelText = "Screen &resolution and color depth:";
constexpr const char* kDisplayModeNoteText =
    "\"Automatic\" lets the screen saver choose a display mode that works on this monitor.";
constexpr const char* kDualMonitorText = "Dual Monitor Settings";

// Layout in pixels. The page is the part a tab shows; dialog 200 has it without a frame.
constexpr float kMargin = 12;
constexpr float kDialogWidth = 480;
// Must hold everything DrawPage places: its last group starts at 200 and is 118 high, so it ends
// at 318 and leaves a margin of 12.
constexpr float kPageHeight = 330;
constexpr float kTabHeight = 24;
constexpr float kTabPadding = 10;
constexpr float kButtonWidth = 84;
constexpr float kDualGroupHeight = 54;
constexpr float kModeListWidth = 300;

float TabbedPageTop() { return 10 + kTabHeight; }
float DualGroupTop() { return TabbedPageTop() + kPageHeight + 10; }

// The tabbed form puts the buttons below the dual monitor group: 10 + 24 + 330 + 10 = 374 for the
// group, then 374 + 54 + 12 = 440. The single page has them right at its end, at 330.
float ButtonsTop(int templateId) {
  return templateId == kDialogDisplaySettingsMulti ? DualGroupTop() + kDualGroupHeight + kMargin : kPageHeight;
}

// The adapter of a monitor, for the page to change; null when it has none.
AdapterRecord* MutableAdapterOfMonitor(DisplayTables& tables, int monitor) {
  // The indexing below has no bounds checks of its own; it relies on this lookup giving null for a
  // monitor without a usable adapter.
  if (!AdapterOfMonitor(tables, monitor)) return nullptr;
  return &tables.adapters[static_cast<size_t>(tables.monitors[static_cast<size_t>(monitor)].adapterIndex)];
}

// Tabs along the top edge of the page frame, one per monitor; returns the clicked one, or -1.
int MonitorTabs(ControlMap& controls, size_t count, int selected, ImVec2 pos, float width, float pageHeight) {
  ImDrawList* draw = ImGui::GetWindowDrawList();
  // The draw list takes screen coordinates while SetCursorPos takes window ones, so the window's
  // origin is added only to what is drawn directly.
  const ImVec2 origin = ImGui::GetWindowPos();
  const ImU32 border = ImGui::GetColorU32(ImGuiCol_Border);
  const ImU32 face = ImGui::GetColorU32(ImGuiCol_WindowBg);
  const float frameTop = origin.y + pos.y + kTabHeight;
  // The page frame first, so the selected tab can open its top edge.
  draw->AddRect(ImVec2(origin.x + pos.x + 0.5f, frameTop - 0.5f),
                ImVec2(origin.x + pos.x + width - 0.5f, frameTop + pageHeight - 0.5f), border);

  int clicked = -1;
  float x = pos.x + 2;
  for (size_t i = 0; i < count; ++i) {
    const std::string title = MonitorTabTitle(static_cast<int>(i));
    // Rounded up so that the tabs start on whole pixels: a title 60.3 wide gives 61 + 20 = 81.
    const float tabWidth = std::ceil(ImGui::CalcTextSize(title.c_str()).x) + kTabPadding * 2;
    const bool isSelected = static_cast<int>(i) == selected;
    ImGui::SetCursorPos(ImVec2(x, pos.y));
    // The buttons share the label "##tab"; the pushed index is what gives each its own ImGui id.
    ImGui::PushID(static_cast<int>(i));
    if (ImGui::InvisibleButton("##tab", ImVec2(tabWidth, kTabHeight))) clicked = static_cast<int>(i);
    ImGui::PopID();
    // Refers to the last item submitted, so no other widget may come between the button and these
    // queries.
    const bool hovered = ImGui::IsItemHovered();
    ImVec2 min = ImGui::GetItemRectMin();
    ImVec2 max = ImGui::GetItemRectMax();
    // The selected tab stands out: two pixels larger and joined to the page.
    if (isSelected) {
      min.x -= 2;
      min.y -= 2;
      max.x += 2;
      max.y += 1;
    } else {
      min.y += 1;
    }
    ImU32 fill = isSelected ? face : ImGui::GetColorU32(hovered ? ImGuiCol_TabHovered : ImGuiCol_Tab);
    draw->AddRectFilled(min, max, fill);
    // Left, top and right edges only; a bottom line would cut the selected tab off from the page.
    draw->AddLine(ImVec2(min.x + 0.5f, max.y), ImVec2(min.x + 0.5f, min.y + 0.5f), border);
    draw->AddLine(ImVec2(min.x + 0.5f, min.y + 0.5f), ImVec2(max.x - 0.5f, min.y + 0.5f), border);
    draw->AddLine(ImVec2(max.x - 0.5f, min.y + 0.5f), ImVec2(max.x - 0.5f, max.y), border);
    const ImVec2 textSize = ImGui::CalcTextSize(title.c_str());
    draw->AddText(ImVec2(std::floor((min.x + max.x - textSize.x) * 0.5f), std::floor((min.y + max.y - textSize.y) * 0.5f)),
                  ImGui::GetColorU32(ImGuiCol_Text), title.c_str());
    // Records the rectangle as drawn, including the selected tab's enlargement, with the monitor's
    // index as the item under one shared id.
    controls.Record({kIdMonitorTabs, static_cast<int>(i)},
                    ControlInfo{ControlRect{min.x, min.y, max.x, max.y}, true, isSelected, title});
    // Advances by the plain width, so selecting a tab does not shift its neighbours.
    x += tabWidth;
  }
  return clicked;
}

}  // namespace

DisplaySettingsDialog::DisplaySettingsDialog(DisplayTables& tables, const SaverOptions& options)
    : tables_(tables), options_(options) {}

std::string DisplaySettingsDialog::Title() const { return "Display Settings"; }

DialogSize DisplaySettingsDialog::Size() const {
  const float height = ButtonsTop(templateId_) + DialogControlHeight() + kMargin;
  return {static_cast<int>(kDialogWidth), static_cast<int>(std::ceil(height))};
}

void DisplaySettingsDialog::OnOpen() {
  // Size, Draw and DrawPage all lay themselves out by this value, so it stays fixed while the
  // dialog is open.
  templateId_ = DisplaySettingsDialogId(tables_, options_);
  monitor_ = InitialDisplaySettingsMonitor(tables_, options_);
  savedAdapters_ = tables_.adapters;
  savedReverseOrder_ = tables_.reverseOrder;
}

void DisplaySettingsDialog::Draw() {
  ControlMap& controls = Controls();
  if (templateId_ == kDialogDisplaySettingsMulti) {
    const ImVec2 tabsPos(kMargin, 10);
    const float width = kDialogWidth - kMargin * 2;
    int clicked = MonitorTabs(controls, tables_.monitors.size(), monitor_, tabsPos, width, kPageHeight);
    // A tab change fills the page for the newly selected monitor (from the next frame on).
    if (clicked >= 0) monitor_ = clicked;
    // monitor_ is already updated here, so a click shows the new page in this same frame; the tab
    // highlight, drawn before, follows one frame later.
    DrawPage(kMargin, TabbedPageTop());

    // Id 0 keeps this frame out of the control map.
    GroupBox(controls, 0, kDualMonitorText, ImVec2(kMargin, DualGroupTop()), ImVec2(width, kDualGroupHeight));
    CheckBox(controls, kIdReverseOrderCheck, kReverseOrderText, ImVec2(kMargin + 14, DualGroupTop() + 24),
             &tables_.reverseOrder);
  } else {
    DrawPage(0, 0);
  }

  const float height = DialogControlHeight();
  const float top = ButtonsTop(templateId_);
  // Placed from the right edge: Cancel at 480 - 12 - 84 = 384, OK at 384 - 8 - 84 = 292.
  const float cancelX = kDialogWidth - kMargin - kButtonWidth;
  if (PushButton(controls, kIdOk, "OK", ImVec2(cancelX - 8 - kButtonWidth, top), ImVec2(kButtonWidth, height), true,
                 true)) {
    OnOk();
  }
  // Handled last, when DrawPage has finished with its pointer into the adapters that OnCancel
  // replaces.
  if (PushButton(controls, kIdCancel, "Cancel", ImVec2(cancelX, top), ImVec2(kButtonWidth, height))) OnCancel();
}

void DisplaySettingsDialog::DrawPage(float left, float top) {
  ControlMap& controls = Controls();
  const float pageWidth = templateId_ == kDialogDisplaySettingsMulti ? kDialogWidth - kMargin * 2 : kDialogWidth;
  const float inner = left + kMargin;
  const float innerWidth = pageWidth - kMargin * 2;
  const float height = DialogControlHeight();
  // A named local, so the reference below stays valid to the end of the function when no monitor
  // matches.
  const std::string emptyName;
  const std::string& name = (monitor_ >= 0 && static_cast<size_t>(monitor_) < tables_.monitors.size())
                                ? tables_.monitors[static_cast<size_t>(monitor_)].adapterDescription
                                : emptyName;
  AdapterRecord* adapter = MutableAdapterOfMonitor(tables_, monitor_);
  // A snapshot taken before the controls run: a change made below affects the checks and enabled
  // states from the next frame on.
  const DisplayPageState page = DisplayPage(adapter);

  // Name and rendering line, with "Help" beside them.
  const float helpX = left + pageWidth - kMargin - kButtonWidth;
  const float textWidth = helpX - inner - 12;
  StaticText(controls, kIdAdapterName, name, ImVec2(inner, top + 12), textWidth);
  StaticText(controls, kIdRenderingText, LoadStringText(RenderingTextId(adapter)),
             ImVec2(inner, top + 12 + DialogLineHeight() + 5), textWidth);
  if (PushButton(controls, kIdHelpButton, kHelpButtonText, ImVec2(helpX, top + 10), ImVec2(kButtonWidth, height))) {
    OpenChild(std::make_unique<MessageBoxDialog>(name, std::string(LoadStringText(HelpTextId(adapter))),
                                                 MessageIcon::Information));
  }

  bool disableHardware = page.disableHardwareChecked;
  // The control comes before the adapter test so that it is drawn even without an adapter; the
  // other way round it would vanish. The radio buttons and the list follow the same order.
  if (CheckBox(controls, kIdDisableHardwareCheck, kDisableHardwareText, ImVec2(inner, top + 78), &disableHardware,
               page.disableHardwareEnabled) &&
      adapter) {
    adapter->disableHardware = disableHardware;
  }

  const float usageTop = top + 110;
  GroupBox(controls, kIdMonitorUsageGroup, kMonitorUsageText, ImVec2(inner, usageTop), ImVec2(innerWidth, 80),
           page.usageEnabled);
  // Both radio buttons read the one nothingChecked flag, inverted here, so exactly one of them
  // shows as picked.
  if (RadioButton(controls, kIdShowSaverRadio, kShowSaverText, ImVec2(inner + 14, usageTop + 24),
                  !page.nothingChecked, page.usageEnabled) &&
      adapter) {
    adapter->leaveBlack = false;
  }
  if (RadioButton(controls, kIdShowNothingRadio, kShowNothingText, ImVec2(inner + 14, usageTop + 50),
                  page.nothingChecked, page.usageEnabled) &&
      adapter) {
    adapter->leaveBlack = true;
  }

  const float modeTop = top + 200;
  const bool modeEnabled = page.modeControlsEnabled;
  GroupBox(controls, kIdDisplayModeGroup, kDisplayModeGroupText, ImVec2(inner, modeTop), ImVec2(innerWidth, 118),
           modeEnabled);
  // Must stay directly before the list: Alt+R moves the focus to whichever control is drawn next.
  Label(controls, kIdDisplayModeLabel, kDisplayModeLabelText, ImVec2(inner + 14, modeTop + 24), modeEnabled);
  // Without an adapter the list still shows one entry, the automatic mode, and index 0 selects it.
  std::vector<ModeListItem> items = adapter ? ModeListItems(*adapter) : std::vector<ModeListItem>{{kAutomaticModeText, -1}};
  std::vector<std::string> texts;
  texts.reserve(items.size());
  // Keeps the order of items, so the index the list returns fits both vectors.
  for (const ModeListItem& item : items) texts.push_back(item.text);
  int selected = adapter ? SelectedModeItem(*adapter, items) : 0;
  if (DropDownList(controls, kIdDisplayModeList, ImVec2(inner + 14, modeTop + 46), kModeListWidth, texts, &selected,
                   modeEnabled) &&
      adapter) {
    // Passes on the entry's data value, not its row in the list; the automatic entry above, for
    // example, carries -1.
    ApplyModeSelection(*adapter, items[static_cast<size_t>(selected)].data);
  }
  StaticText(controls, kIdDisplayModeNote, kDisplayModeNoteText, ImVec2(inner + 14, modeTop + 80), innerWidth - 28,
             modeEnabled);
}

// Restores all adapters, not just the shown monitor's, since edits may have been made on several
// tabs.
void DisplaySettingsDialog::OnCancel() {
  tables_.adapters = savedAdapters_;
  tables_.reverseOrder = savedReverseOrder_;
  End(DialogResult::Cancel);
}

}  // namespace lumen
