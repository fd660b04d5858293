// A mesh node: one textured triangle mesh (32-byte position, normal,
// texture vertices) drawn once for every frame of its instance list by the
// slide layer's DrawFrameMesh, or once for each of its own child frames by
// DrawTwoSidedMesh. A transparent node is drawn blended, both face
// orientations, so the far side shows through.
#pragma once

#include <memory>
#include <vector>

#include "platform/mesh.h"
#include "geometry/render_geometry.h"

namespace lumen {

static_assert(sizeof(DX_V::PNT) == sizeof(MeshVertex) && DX_V::PNT::kFvf == kMeshFvf,
              "mesh nodes draw the meshes the resource store loads");

class MeshNode : public QV_IndexedMesh<DX_V::PNT> {
 public:
  // Takes the mesh's buffers, counts and bounding sphere; a triangle list of
  // its faces. A node given an empty mesh draws nothing.
  void TakeMesh(const MeshData& mesh);

  std::shared_ptr<Texture> texture;
  bool transparent = false;
  // The frames this node is drawn with, in drawing order; not owned.
  std::vector<QV_Frame*> instances;
};

}  // namespace lumen
