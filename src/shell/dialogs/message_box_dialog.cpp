/*
 * Sizes and draws a message box from a single layout calculation. Both the size query and the
 * drawing run Layout on the same text and icon, so the window and its contents agree without any
 * stored geometry. Layout measures text with ImGui, so both need a current ImGui context and font.
 */
#include "shell/dialogs/message_box_dialog.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "shell/dialogs/dialog_widgets.h"

namespace lumen {
namespace {

constexpr float kMargin = 16;
constexpr float kIconSize = 32;
constexpr float kIconGap = 14;
constexpr float kMaxTextWidth = 380;
constexpr float kMinWidth = 260;
constexpr float kButtonWidth = 88;
constexpr float kBandPadding = 11;

struct MessageLayout {
  ImVec2 textPos;
  float wrapWidth = 0;
  float bandTop = 0;
  ImVec2 size;
};

// Works from the text outwards: wrap width, wrapped height, then the band and the total size. With
// an icon the text starts at 16 + 32 + 14 = 62; a text 900 wide wraps at 381, giving a width of 62
// + 381 + 16 = 459, while a short one falls back to kMinWidth.
MessageLayout Layout(const std::string& text, MessageIcon icon) {
  MessageLayout layout;
  const float textLeft = kMargin + (icon == MessageIcon::None ? 0 : kIconSize + kIconGap);
  const float natural = ImGui::CalcTextSize(text.c_str()).x;
  // The extra unit keeps rounding from wrapping a text that just fits.
  layout.wrapWidth = std::ceil(std::min(natural, kMaxTextWidth)) + 1;
  const ImVec2 textSize = ImGui::CalcTextSize(text.c_str(), nullptr, false, layout.wrapWidth);
  // The icon sets a minimum height: a text 20 high beside it gives 32, so the text moves down 6
  // and the band starts at 64.
  const float contentHeight = std::max(textSize.y, icon == MessageIcon::None ? 0.0f : kIconSize);
  // A short text sits level with the middle of the symbol.
  const float textTop = kMargin + std::max(0.0f, std::floor((contentHeight - textSize.y) * 0.5f));
  layout.textPos = ImVec2(textLeft, textTop);
  layout.bandTop = kMargin * 2 + contentHeight;
  const float width = std::max(kMinWidth, textLeft + layout.wrapWidth + kMargin);
  const float height = layout.bandTop + kBandPadding * 2 + DialogControlHeight();
  layout.size = ImVec2(std::ceil(width), std::ceil(height));
  return layout;
}

}  // namespace

MessageBoxDialog::MessageBoxDialog(std::string title, std::string text, MessageIcon icon)
    : title_(std::move(title)), text_(std::move(text)), icon_(icon) {}

DialogSize MessageBoxDialog::Size() const {
  MessageLayout layout = Layout(text_, icon_);
  return {static_cast<int>(layout.size.x), static_cast<int>(layout.size.y)};
}

void MessageBoxDialog::Draw() {
  MessageLayout layout = Layout(text_, icon_);
  // White message area over the grey button band.
  ImDrawList* draw = ImGui::GetWindowDrawList();
  // Draw list coordinates are absolute, so the window position is added for the background; the
  // icons and controls below are given positions without it.
  ImVec2 origin = ImGui::GetWindowPos();
  draw->AddRectFilled(origin, ImVec2(origin.x + layout.size.x, origin.y + layout.bandTop), IM_COL32_WHITE);
  draw->AddLine(ImVec2(origin.x, origin.y + layout.bandTop - 0.5f),
                ImVec2(origin.x + layout.size.x, origin.y + layout.bandTop - 0.5f), IM_COL32(223, 223, 223, 255));

  if (icon_ == MessageIcon::Information) InformationIcon(ImVec2(kMargin, kMargin), kIconSize);
  if (icon_ == MessageIcon::Warning) WarningIcon(ImVec2(kMargin, kMargin), kIconSize);
  if (icon_ == MessageIcon::Error) ErrorIcon(ImVec2(kMargin, kMargin), kIconSize);
  StaticText(Controls(), kIdMessageText, text_, layout.textPos, layout.wrapWidth);

  const ImVec2 buttonPos(layout.size.x - kMargin - kButtonWidth, layout.bandTop + kBandPadding);
  if (PushButton(Controls(), kIdOk, "OK", buttonPos, ImVec2(kButtonWidth, DialogControlHeight()), true, true)) {
    OnOk();
  }
}

}  // namespace lumen
