/*
 * Points a node at a loaded mesh by sharing its buffers, and replaces the default triangle strip
 * with a list.
 */
#include "geometry/mesh_node.h"

namespace lumen {

void MeshNode::TakeMesh(const MeshData& mesh) {
  vertexBuffer = mesh.vertexBuffer;
  indexBuffer = mesh.indexBuffer;
  vertexCount = mesh.vertexCount;
  indexedPrimitiveCount = mesh.faceCount;
  boundingRadius = mesh.radius;
  boundingCenter = mesh.center;
  primitiveType = D3DPT_TRIANGLELIST;
}

}  // namespace lumen
