// The document tools: a document dumped to JSON and composed back. The
// classes must be registered (RegisterAllClasses) before any of these run.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

#include "document/byte_block.h"
#include "document/json_visitors.h"
#include "scene/living_slides.h"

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
// `errors` and left out; none left throws std::runtime_error. With living
// families each slide also gets the descriptions of the family `livingSeed`
// picks for it, sized for its picture, so the document plays as the living
// folder show does and its objects can be edited like any other.
std::vector<uint8_t> NewPictureDocument(const std::vector<std::filesystem::path>& files,
                                        const PictureFolderOptions& options,
                                        const std::vector<std::filesystem::path>& music, std::ostream& errors,
                                        const LivingSlides* living = nullptr, uint32_t livingSeed = 0);

// `lumen-scene doc ...`; returns the process exit code.
// `livingFamilies` gives the families for `doc new --living` (the program's
// resources; the build-time composer has none).
int RunDocTool(int argc, char** argv,
               const std::function<std::shared_ptr<const LivingSlides>()>& livingFamilies = {});

}  // namespace lumen
