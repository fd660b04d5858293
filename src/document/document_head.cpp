/*
 * Throws LoadError for a document without slides or whose version text fails a one-pass character
 * scan.
 */
#include "document/document_head.h"

#include "document/load_error.h"

namespace lumen {

bool IsDocumentVersionString(std::u16string_view text) {
  constexpr std::u16string_view kPrefix = u"ORV v ";
  if (!text.starts_with(kPrefix)) return false;
  const std::u16string_view number = text.substr(kPrefix.size());
  // Digits in dot-separated groups: no empty group, nothing else.
  bool digitBefore = false;
  for (char16_t c : number) {
    if (c >= u'0' && c <= u'9') {
      digitBefore = true;
    } else if (c == u'.' && digitBefore) {
      // Needs a new digit next, so "4..0" fails at its second dot.
      digitBefore = false;
    } else {
      return false;
    }
  }
  // False for the bare prefix and for a trailing dot, as in "4.0.".
  return digitBefore;
}

void CheckDocumentHead(std::u16string_view versionString, size_t slideCount) {
  // Tested first, so input lacking both reports the missing slides.
  if (slideCount == 0) throw LoadError("the document holds no slides");
  if (!IsDocumentVersionString(versionString)) throw LoadError("the document does not start with a version string");
}

}  // namespace lumen
