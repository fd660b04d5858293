// What makes bytes that read without error a scene document. The reader
// accepts any text as the version string and any slide count, so a file of
// zeros, or an executable's header, reads as an empty show without a
// version; those are refused here, with the media error.
#pragma once

#include <cstddef>
#include <string_view>

namespace lumen {

// The version strings the authoring tool writes: "ORV v " and a dotted
// version number ("ORV v 4.0.0").
bool IsDocumentVersionString(std::u16string_view text);

// Throws LoadError when the document holds no slides, or when its version
// string is not one of those.
void CheckDocumentHead(std::u16string_view versionString, size_t slideCount);

}  // namespace lumen
