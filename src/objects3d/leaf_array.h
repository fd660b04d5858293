// Drifting mesh copies (falling leaves): one small textured mesh, embedded in
// the description, drawn many times over the whole picture. Each copy drifts
// in the chosen direction, tumbles about three axes, sways sideways and
// re-enters at the opposite edge when it leaves.
#pragma once

#include <memory>

#include "geometry/mesh_node.h"
#include "scene/scene_context.h"
#include "scene/scene_object.h"

namespace lumen {

// A drift angle in degrees (0 right, 90 up, 180 left, 270 down) with the two
// unit vectors it gives in picture coordinates, where y grows downwards.
class DriftDirection : public MediaParamT<uint32_t> {
 public:
  DriftDirection() {
    ctrl_.Bind(this);
    UpdateVectors();
  }
  DriftDirection(const DriftDirection& other);
  DriftDirection& operator=(const DriftDirection&) = delete;

  D3DXVECTOR4 forward, side;

 private:
  class AngleCtrl final : public MediaControlT<MediaParamTB<uint32_t>> {
   public:
    explicit AngleCtrl(DriftDirection* owner) : owner_(owner) {}
    void OnChanged(MediaControl*) override { owner_->UpdateVectors(); }

   private:
    DriftDirection* owner_;
  };
  void UpdateVectors();
  AngleCtrl ctrl_{this};
};

// The settings every copy of one array shares.
struct LeafParams {
  MediaParamT<uint32_t> leafSize{0};  // pixels across a copy's bounding sphere
  DriftDirection direction;
  MediaParamT<uint32_t> driftSpeed{50};
  MediaParamT<uint32_t> driftSpread{0};  // sideways drift, and the sway
  MediaParamT<uint32_t> wobbleRate{0};   // how often the sideways factor may change; 0 never
  MediaParamT<uint32_t> spinSpeed{100};
};

class QV_3D_in_2D_array_Constructor : public QV_ABObj_Constructor {
 public:
  QV_3D_in_2D_array_Constructor() = default;
  QV_3D_in_2D_array_Constructor(const QV_3D_in_2D_array_Constructor&) = default;

  SectionTag& HeadTag() override { return tag_; }
  void Persist(FieldVisitor& v) override;
  std::unique_ptr<QV_ABObj> CreateLiveObject(SceneContext& scene) const override;

  // The record begins with a copy of the name; the one in the base section wins.
  qv_string leadingName;
  MediaParamT<uint32_t> leafCount{0};
  ResourceRecord meshRecord;     // a DirectX .x file
  ResourceRecord textureRecord;  // a picture
  LeafParams parameters;

 private:
  SectionTag tag_{u"QV_3D_in_2D_array_Constructor", 1};
};

// What the copies of one array read while they move: its parameters, the
// picture size and the array's object time of this update.
struct LeafField {
  const LeafParams* params = nullptr;
  const PictureMetrics* metrics = nullptr;
  float clock = 0;

  float Width() const { return metrics ? metrics->pictureWidth : 0.0f; }
  float Height() const { return metrics ? metrics->pictureHeight : 0.0f; }
};

// The drift of one copy: it moves driftMatrix, never the frame.
class QV_SreamAnim : public QV_AnimationBase {
 public:
  // Starts at a random place on the picture with a random sideways factor and drift rate.
  explicit QV_SreamAnim(const LeafField* field);
  void Animate(QV_Frame& frame) override;

  // One step of the drift, measured from the last one (at most 0.2 s).
  void DriftStep();

  D3DXMATRIX driftMatrix;  // its translation is the copy's place
  float sideFactor;
  float lastSideChange = 0;
  float driftRate;
  float lastClock = 0;
  float step = 0;

 protected:
  const LeafField* field_;
};

// A drifting copy that also tumbles and sways around its drift position.
class QV_LeafFallAnim : public QV_SreamAnim {
 public:
  explicit QV_LeafFallAnim(const LeafField* field);
  void Animate(QV_Frame& frame) override;

  struct Spin {
    float speed, angle;  // degrees
  };
  Spin tumble[3];  // about x, y and z
  Spin sway[2];    // turn the 50-pixel offset about y, then x
};

// The live array: one mesh node whose child frames are the copies.
class QV_3D_in_2D_array : public QV_ABObj {
 public:
  QV_3D_in_2D_array(SceneContext& scene, std::unique_ptr<QV_3D_in_2D_array_Constructor> description);

  void Update(SceneContext& scene, float objectTime) override;
  void Render(SceneContext& scene, QV_2D_Light& layer) override;

  const MeshNode& Node() const { return node_; }

 private:
  MeshNode node_;
  LeafField field_;
};

}  // namespace lumen
