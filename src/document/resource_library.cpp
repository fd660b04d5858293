/*
 * Maps case-folded names to lookup functions in one process-wide table; registering and finding
 * fold alike, so "A.DLL" and "a.dll" meet.
 */
#include "document/resource_library.h"

#include <map>
#include <string>

namespace lumen {
namespace {

std::u16string Fold(std::u16string_view name) {
  std::u16string folded(name);
  for (auto& c : folded)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return folded;
}

std::map<std::u16string, ResourceLibrary>& Libraries() {
  // Built on first use, so registration does not depend on static initialization order.
  static std::map<std::u16string, ResourceLibrary> libraries;
  return libraries;
}

}  // namespace

void RegisterResourceLibrary(std::u16string_view name, ResourceLibrary library) {
  // Registering a name again replaces its library.
  Libraries()[Fold(name)] = std::move(library);
}

void UnregisterResourceLibrary(std::u16string_view name) { Libraries().erase(Fold(name)); }

const ResourceLibrary* FindResourceLibrary(std::u16string_view name) {
  auto it = Libraries().find(Fold(name));
  // The pointer survives insertions of other names, but not the erasure of this one.
  return it == Libraries().end() ? nullptr : &it->second;
}

}  // namespace lumen
