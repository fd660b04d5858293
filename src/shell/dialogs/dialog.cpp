#include "shell/dialogs/dialog.h"

#include <imgui.h>

#include "shell/dialogs/dialog_widgets.h"

namespace lumen {

const ControlInfo* ControlMap::Find(ControlKey key) const {
  auto it = controls_.find(key);
  return it == controls_.end() ? nullptr : &it->second;
}

void Dialog::DrawFrame() {
  // A key that closes an open drop-down list must not also close the dialog.
  // ImGui closes the list while it starts the frame, so what counts is
  // whether a pop-up was open at the end of the previous frame.
  const bool popupWasOpen = popupOpen_;
  controls_.Clear();
  BeginWidgetFrame();
  Draw();
  popupOpen_ = ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopup);
  EndWidgetFrame(popupOpen_ || popupWasOpen);
  if (popupWasOpen || Ended() || childRequest_) return;
  auto pressed = [](ImGuiKey key) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key), false); };
  if (pressed(ImGuiKey_Escape)) {
    OnCancel();
  } else if (!EnterTakenByButton() && (pressed(ImGuiKey_Enter) || pressed(ImGuiKey_KeyPadEnter))) {
    OnOk();
  }
}

DialogStack::DialogStack(std::unique_ptr<Dialog> root) {
  dialogs_.push_back(std::move(root));
  dialogs_.back()->OnOpen();
}

DialogStack::Change DialogStack::Update() {
  Dialog& top = *dialogs_.back();
  if (top.Ended()) {
    if (dialogs_.size() == 1) return Change::None;
    std::unique_ptr<Dialog> child = std::move(dialogs_.back());
    dialogs_.pop_back();
    dialogs_.back()->OnChildEnded(*child, child->Result());
    return Change::Closed;
  }
  if (std::unique_ptr<Dialog> child = top.TakeChildRequest()) {
    dialogs_.push_back(std::move(child));
    dialogs_.back()->OnOpen();
    return Change::Opened;
  }
  return Change::None;
}

}  // namespace lumen
