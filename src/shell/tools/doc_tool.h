// The document tools: a document dumped to JSON and composed back. The
// classes must be registered (RegisterAllClasses) before any of these run.
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <vector>

#include "document/byte_block.h"
#include "document/json_visitors.h"

namespace lumen {

// The JSON form of a document. With `extractDir`, embedded files are written
// there under generated names and referenced from the JSON.
// The "file" references are relative to `jsonDir`, the folder the JSON is
// written to (the current folder when empty).
Json DumpDocument(const ByteBlock& bytes, const std::optional<std::filesystem::path>& extractDir,
                  const std::filesystem::path& jsonDir = {});

// The document a JSON form describes; "file" references are read relative
// to `baseDir`. Throws ComposeError naming the JSON path of the fault.
std::vector<uint8_t> ComposeDocument(const Json& json, const std::filesystem::path& baseDir);

struct PictureFolderOptions;

// A document of one slide per readable picture in `files` (embedded, in
// that order) with the camera on and fades through black, and the music
// files embedded as its background music. Fade and show times are whole
// seconds in a document, so the timings are rounded (a fade of at least 1
// second when asked for one). Files that do not decode are named on
// `errors` and left out; none left throws std::runtime_error.
std::vector<uint8_t> NewPictureDocument(const std::vector<std::filesystem::path>& files,
                                        const PictureFolderOptions& options,
                                        const std::vector<std::filesystem::path>& music, std::ostream& errors);

// `lumen-scene doc ...`; returns the process exit code.
int RunDocTool(int argc, char** argv);

}  // namespace lumen
