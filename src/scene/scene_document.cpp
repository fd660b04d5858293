#include "scene/scene_document.h"

#include <algorithm>

#include "document/document_head.h"
#include "document/object_arena.h"
#include "document/stream_visitors.h"
#include "scene/scene_registries.h"

namespace lumen {

void VisitSceneDocument(FieldVisitor& v, SceneDocument& document) {
  v.String("versionString", document.versionString);
  VisitFixedRecord(v, "root", *document.root);
  VisitFixedRecord(v, "store", *document.store);
}

namespace {

// A first chunk in proportion to the document, capped so a document made
// mostly of pictures does not reserve for them; later chunks grow by half.
size_t ArenaBytesFor(size_t documentBytes) {
  return std::clamp<size_t>(documentBytes / 4, 16 * 1024, 8 * 1024 * 1024);
}

}  // namespace

SceneDocument LoadSceneDocument(const ByteBlock& bytes, Device* device) {
  if (bytes.empty()) throw LoadError("the document is empty");
  // The block's owner keeps the buffer alive for every embedded file that points into it.
  auto keep = std::make_shared<ByteBlock>(bytes);
  QV_IOF_R in(bytes.span(), keep);
  ReadVisitor reader(in);
  // Slides and layers share a few large blocks, released together when the
  // last of them is gone, instead of one heap block each.
  reader.SetArena(std::make_shared<ObjectArena>(ArenaBytesFor(bytes.size())));
  SceneDocument document;
  document.versionString.clear();  // a zero-length string leaves the field as it is
  VisitSceneDocument(reader, document);
  CheckDocumentHead(document.versionString, document.root->slides.size());
  document.store->Prepare(device);
  return document;
}

std::vector<uint8_t> WriteSceneDocument(SceneDocument& document) {
  QV_IOF_W out;
  WriteVisitor writer(out);
  VisitSceneDocument(writer, document);
  return out.Take();
}

}  // namespace lumen
