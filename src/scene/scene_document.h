// A whole scene document: the version string, the root slide show and the
// resource store.
#pragma once

#include <memory>
#include <vector>

#include "document/byte_block.h"
#include "document/doc_res_manager.h"
#include "scene/slide_show.h"

namespace lumen {

struct SceneDocument {
  qv_string versionString = u"ORV v 4.0.0";
  std::shared_ptr<QV_SlideShow_Light> root = std::make_shared<QV_SlideShow_Light>();
  std::unique_ptr<QV_DocResManager> store = std::make_unique<QV_DocResManager>();
};

// Visits the document in stored order: version string, root record, store record.
void VisitSceneDocument(FieldVisitor& v, SceneDocument& document);

class Device;

// Reads a document from its bytes; blocks inside it share `bytes`. The
// classes it names must be registered first (RegisterAllClasses). Throws
// LoadError (0x8200000B) for anything cut, malformed or foreign. With a
// device, the store creates the document's pictures on it.
SceneDocument LoadSceneDocument(const ByteBlock& bytes, Device* device = nullptr);

// Writes the document back with the versions its records carry.
std::vector<uint8_t> WriteSceneDocument(SceneDocument& document);

}  // namespace lumen
