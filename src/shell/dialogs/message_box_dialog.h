// A message box: a symbol, a wrapped text and an OK button. Its size
// follows the text.
#pragma once

#include <string>

#include "shell/dialogs/dialog.h"

namespace lumen {

enum class MessageIcon { None, Information, Warning, Error };

// Control ids of the message box.
inline constexpr int kIdMessageText = 0xFFFF;  // the static text (the id message boxes give their text)

class MessageBoxDialog final : public Dialog {
 public:
  MessageBoxDialog(std::string title, std::string text, MessageIcon icon = MessageIcon::Information);

  std::string Title() const override { return title_; }
  DialogSize Size() const override;
  void Draw() override;

  const std::string& Text() const { return text_; }
  MessageIcon Icon() const { return icon_; }

 private:
  std::string title_;
  std::string text_;
  MessageIcon icon_;
};

}  // namespace lumen
