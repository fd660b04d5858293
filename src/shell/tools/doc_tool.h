// The document tools: a document dumped to JSON and composed back. The
// classes must be registered (RegisterAllClasses) before any of these run.
#pragma once

#include <filesystem>
#include <optional>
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

// `lumen-scene doc ...`; returns the process exit code.
int RunDocTool(int argc, char** argv);

}  // namespace lumen
