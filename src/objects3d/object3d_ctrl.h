// The base of the placed 3D objects (butterflies, clocks): a number of
// instances, each a tree of frames whose controllers compute its matrices,
// drawn through a few mesh nodes. The description builds the nodes and the
// instances; the live array owns them, keeps their number in step with
// instanceCount, moves them every frame and draws every node once.
#pragma once

#include <memory>
#include <vector>

#include "document/file_link.h"
#include "geometry/mesh_node.h"
#include "platform/d3dx_math.h"
#include "scene/view_obj_ctrl.h"

namespace lumen {

class QV_DocResManager;

// The controllers' angles are degrees, turned into radians in single precision.
inline float DegreesToRadians(float degrees) { return degrees * (2.0f * D3DX_PI) / 360.0f; }

// Matrices by value, so the controllers' products read in the order they apply.
inline D3DXMATRIX Scaling(float x, float y, float z) {
  D3DXMATRIX m;
  D3DXMatrixScaling(&m, x, y, z);
  return m;
}
inline D3DXMATRIX Translation(float x, float y, float z) {
  D3DXMATRIX m;
  D3DXMatrixTranslation(&m, x, y, z);
  return m;
}
inline D3DXMATRIX RotationX(float radians) {
  D3DXMATRIX m;
  D3DXMatrixRotationX(&m, radians);
  return m;
}
inline D3DXMATRIX RotationY(float radians) {
  D3DXMATRIX m;
  D3DXMatrixRotationY(&m, radians);
  return m;
}
inline D3DXMATRIX RotationZ(float radians) {
  D3DXMATRIX m;
  D3DXMatrixRotationZ(&m, radians);
  return m;
}

// node.texture = the picture's texture at its current frame (none when the
// set is empty); node's buffers, counts and bounding sphere = the mesh's.
void LoadMeshNode(QV_DocResManager& store, const QV_ImageFileLink& textureLink, MeshNode& node,
                  const QV_MeshFile& meshLink);

class QV_3D_Obj_Ctrl : public QV_ViewObjCtrl {
 public:
  QV_3D_Obj_Ctrl();
  QV_3D_Obj_Ctrl(const QV_3D_Obj_Ctrl& other);

  std::unique_ptr<QV_ABObj> CreateLiveObject(SceneContext& scene) const override;

  // Fills the node vector (size, textures, meshes, transparency) from the store.
  virtual void BuildMeshNodes(SceneContext& scene, std::vector<MeshNode>& nodes) = 0;
  // Refills every node's instance list from the instance roots (oldest first).
  virtual void AssignInstances(const std::vector<std::unique_ptr<QV_Frame>>& instances,
                               std::vector<MeshNode>& nodes) {
    (void)instances;
    (void)nodes;
  }
  // One new instance: a root frame with its child frames and controllers.
  virtual std::unique_ptr<QV_Frame> CreateInstance() = 0;
  // A copy of the description with every level's fields, placed on the unit's picture.
  virtual std::unique_ptr<QV_3D_Obj_Ctrl> Clone(SceneContext& scene) const = 0;
  // Once a frame before the instances move: what every controller of the
  // frame reads from the unit (the clock's local time).
  virtual void BeginFrame(SceneContext& scene) { (void)scene; }
  // Whether the picture point (x, y) hits the object; only the clock is hit.
  virtual bool HitTest(float x, float y) const {
    (void)x;
    (void)y;
    return false;
  }

  // The size of the picture the clone is placed on (0 before it is placed).
  float PictureWidth() const;
  float PictureHeight() const;

  MediaParamT<uint32_t> instanceCount{1};
  MediaParamT<uint32_t> sizePercent{50};
  QV_ImageFileLink objectTexture;
  QV_MeshFile objectMesh;

 protected:
  // The "QV_3D_Obj_Ctrl" section, which ends with the view section.
  void PersistObject3D(FieldVisitor& v);
  // The instance lists of a body and its parts: node 0 draws every root in
  // order; node 1 every root's child frames, each root's children put in
  // front of those of the roots before it.
  static void AssignRootsAndChildren(const std::vector<std::unique_ptr<QV_Frame>>& instances,
                                     std::vector<MeshNode>& nodes);

 private:
  SectionTag object3dTag_{u"QV_3D_Obj_Ctrl", 1};
};

// The live object of every QV_3D_Obj_Ctrl description.
class QV_3DObjArray : public QV_ABObj {
 public:
  QV_3DObjArray(SceneContext& scene, std::unique_ptr<QV_3D_Obj_Ctrl> description);

  void Update(SceneContext& scene, float objectTime) override;
  void Render(SceneContext& scene, QV_2D_Light& layer) override;
  bool HitTest(float x, float y) const { return description_->HitTest(x, y); }

  const std::vector<std::unique_ptr<QV_Frame>>& Instances() const { return instances_; }
  const std::vector<MeshNode>& Nodes() const { return nodes_; }
  QV_3D_Obj_Ctrl& Object() { return *description_; }

 private:
  // Adds new instances at the end or drops the oldest until there are n,
  // then lets the description refill the node lists.
  void OnCountChanged(const uint32_t& n);

  QV_3D_Obj_Ctrl* description_;  // owned by the QV_ABObj base
  std::vector<std::unique_ptr<QV_Frame>> instances_;
  std::vector<MeshNode> nodes_;
  std::unique_ptr<QV_FunLightCtrl<uint32_t, QV_3DObjArray>> countObserver_;
};

}  // namespace lumen
