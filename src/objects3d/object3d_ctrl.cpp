/*
 * Turns the description of a placed 3D object into a running one. The live object works on its own
 * clone of the description, which fills the mesh nodes first; the count observer then makes the
 * instances and hands them out to the nodes. An update advances the motion clock, lets the
 * description prepare the frame and only then recomputes the instances' matrices. Rendering goes
 * through the nodes, which hold bare pointers to frames that the instance list owns.
 */
#include "objects3d/object3d_ctrl.h"

#include "document/doc_res_manager.h"
#include "scene/slide_layer.h"

namespace lumen {

void LoadMeshNode(QV_DocResManager& store, const QV_ImageFileLink& textureLink, MeshNode& node,
                  const QV_MeshFile& meshLink) {
  const TextureSet& set = store.GetTextures(textureLink.Key());
  // A set without textures leaves the node untextured rather than reading past it.
  node.texture = set.currentFrame < set.textures.size() ? set.textures[set.currentFrame] : nullptr;
  node.TakeMesh(store.GetMesh(meshLink.Key(), sizeof(MeshVertex)));
}

QV_3D_Obj_Ctrl::QV_3D_Obj_Ctrl() { motionSpeed.SetValue(50); }

// Both links are rebuilt from path and stamp alone, so nothing else a link holds carries over to
// the copy.
QV_3D_Obj_Ctrl::QV_3D_Obj_Ctrl(const QV_3D_Obj_Ctrl& other)
    : QV_ViewObjCtrl(other), instanceCount(other.instanceCount), sizePercent(other.sizePercent),
      objectTexture(other.objectTexture.Path(), other.objectTexture.Stamp()),
      objectMesh(other.objectMesh.Path(), other.objectMesh.Stamp()), object3dTag_(other.object3dTag_) {}

float QV_3D_Obj_Ctrl::PictureWidth() const {
  const PictureMetrics* m = PictureMetricsInUse();
  return m ? m->pictureWidth : 0.0f;
}

float QV_3D_Obj_Ctrl::PictureHeight() const {
  const PictureMetrics* m = PictureMetricsInUse();
  return m ? m->pictureHeight : 0.0f;
}

void QV_3D_Obj_Ctrl::PersistObject3D(FieldVisitor& v) {
  // The version is kept for writing back; no reader branches on it.
  VisitSection(v, "object3d", object3dTag_, [&] {
    VisitParam(v, "instanceCount", instanceCount);
    VisitParam(v, "sizePercent", sizePercent);
    VisitParam(v, "objectTexture", objectTexture);
    VisitParam(v, "objectMesh", objectMesh);
    PersistView(v);
  });
}

void QV_3D_Obj_Ctrl::AssignRootsAndChildren(const std::vector<std::unique_ptr<QV_Frame>>& instances,
                                            std::vector<MeshNode>& nodes) {
  if (nodes.size() < 2) return;
  nodes[0].instances.clear();
  nodes[1].instances.clear();
  std::vector<QV_Frame*> children;
  for (const auto& root : instances) {
    children.clear();
    for (const auto& child : root->children) children.push_back(child.get());
    // Inserting at the front reverses the order of the groups but not the order inside them: roots
    // A (a1, a2) and B (b1) give b1, a1, a2 here, while node 0 gets A, B.
    nodes[1].instances.insert(nodes[1].instances.begin(), children.begin(), children.end());
    nodes[0].instances.push_back(root.get());
  }
}

std::unique_ptr<QV_ABObj> QV_3D_Obj_Ctrl::CreateLiveObject(SceneContext& scene) const {
  return std::make_unique<QV_3DObjArray>(scene, Clone(scene));
}

QV_3DObjArray::QV_3DObjArray(SceneContext& scene, std::unique_ptr<QV_3D_Obj_Ctrl> description)
    : QV_ABObj(std::move(description)), description_(static_cast<QV_3D_Obj_Ctrl*>(&Description())) {
  // The nodes must exist before the observer is bound, because its first call already fills their
  // instance lists.
  description_->BuildMeshNodes(scene, nodes_);
  // Binding runs the observer once, which makes the first instances.
  countObserver_ = std::make_unique<QV_FunLightCtrl<uint32_t, QV_3DObjArray>>(
      &description_->instanceCount, this, &QV_3DObjArray::OnCountChanged);
}

void QV_3DObjArray::OnCountChanged(const uint32_t& n) {
  while (instances_.size() < n) instances_.push_back(description_->CreateInstance());
  // The oldest stand at the front: with five instances and n = 3 the first two are erased. The
  // nodes still point to the erased frames at this moment, so the reassignment below has to follow
  // before anything is drawn.
  if (instances_.size() > n) instances_.erase(instances_.begin(), instances_.end() - n);
  description_->AssignInstances(instances_, nodes_);
}

void QV_3DObjArray::Update(SceneContext& scene, float objectTime) {
  description_->AdvanceMotionClock(objectTime);
  description_->BeginFrame(scene);
  for (const auto& root : instances_) root->UpdateWorld();
}

void QV_3DObjArray::Render(SceneContext& scene, QV_2D_Light& layer) {
  for (const MeshNode& node : nodes_) layer.DrawFrameMesh(scene, node);
}

}  // namespace lumen
