#include "scene/scene_document.h"

#include "document/document_head.h"
#include "document/stream_visitors.h"
#include "scene/scene_registries.h"

namespace lumen {

void VisitSceneDocument(FieldVisitor& v, SceneDocument& document) {
  v.String("versionString", document.versionString);
  VisitFixedRecord(v, "root", *document.root);
  VisitFixedRecord(v, "store", *document.store);
}

SceneDocument LoadSceneDocument(const ByteBlock& bytes, Device* device) {
  if (bytes.empty()) throw LoadError("the document is empty");
  // The block's owner keeps the buffer alive for every embedded file that points into it.
  auto keep = std::make_shared<ByteBlock>(bytes);
  QV_IOF_R in(bytes.span(), keep);
  ReadVisitor reader(in);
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
