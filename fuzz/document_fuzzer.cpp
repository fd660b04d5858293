// Feeds arbitrary bytes to the whole document loader: the PE-or-raw source
// decision, the reader, and the JSON dump of the same bytes.
#include <cstddef>
#include <cstdint>

#include "document/document_source.h"
#include "document/load_error.h"
#include "scene/scene_document.h"
#include "catalog/class_catalog.h"
#include "shell/tools/doc_tool.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = (lumen::RegisterAllClasses(), true);
  (void)registered;
  try {
    lumen::ByteBlock bytes = lumen::DocumentBytesFromMemory(lumen::ByteBlock::Copy({data, size}));
    lumen::SceneDocument document = lumen::LoadSceneDocument(bytes);
    // A document that loads must write back and dump without trouble.
    auto written = lumen::WriteSceneDocument(document);
    (void)written;
    auto json = lumen::DumpDocument(bytes, std::nullopt);
    (void)json;
  } catch (const lumen::LoadError&) {
  }
  return 0;
}
