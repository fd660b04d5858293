// Butterflies: a body with two flapping wings per instance, flying about the
// view rectangle. A flight controller takes a random decision every quarter
// second (climb, glide, change speed, turn round), banks into its turns and
// is sent back when it leaves the rectangle.
#pragma once

#include <memory>

#include "objects3d/object3d_ctrl.h"

namespace lumen {

// A value that runs towards a target at a signed rate and stops exactly on it.
struct Approach {
  float current = 0, target = 0, rate = 0;

  // A rate of 0 keeps the stored one; the sign always points to the target.
  void SetTarget(float newTarget, float newRate);
  void Advance(float step);
};

class QV_ButterflyConstructor : public QV_3D_Obj_Ctrl {
 public:
  QV_ButterflyConstructor();
  QV_ButterflyConstructor(const QV_ButterflyConstructor& other);

  SectionTag& HeadTag() override { return tag_; }
  void Persist(FieldVisitor& v) override;

  void BuildMeshNodes(SceneContext& scene, std::vector<MeshNode>& nodes) override;
  // Node 0 draws the bodies (the roots), node 1 both wings of every butterfly.
  void AssignInstances(const std::vector<std::unique_ptr<QV_Frame>>& instances,
                       std::vector<MeshNode>& nodes) override {
    AssignRootsAndChildren(instances, nodes);
  }
  std::unique_ptr<QV_Frame> CreateInstance() override;
  std::unique_ptr<QV_3D_Obj_Ctrl> Clone(SceneContext& scene) const override { return PlacedClone(*this, scene); }

  QV_ImageFileLink bodyTexture{u"common_res.dll", 6};
  QV_MeshFile bodyMesh{u"common_res.dll", 68};
  UINTSclaleTo<float> auxValue1{50};  // stored and copied only
  UINTSclaleTo<float> auxValue2{50};  // stored and copied only
  float wingScale = 1.0f;

 private:
  SectionTag tag_{u"QV_ButterflyConstructor", 2};
};

// Turns a wing by the matrix its butterfly computes; the flag sets the wing
// frame's cull order, so the wing that mirrors its mesh is still drawn
// front first.
class AC_ButterflyWing : public QV_AnimationBase {
 public:
  void Animate(QV_Frame& frame) override;

  D3DXMATRIX wingMatrix;
  uint8_t flag = 0;
};

// The flight model of one butterfly; owned by its root frame.
class AC_Butterfly : public QV_AnimationBase {
 public:
  explicit AC_Butterfly(QV_ButterflyConstructor* description);

  void Animate(QV_Frame& frame) override;
  // The wing controllers, handed to the wing frames that own them from then on.
  std::unique_ptr<AC_ButterflyWing> TakeWing(int i) { return std::move(ownedWings_[i]); }

  AC_ButterflyWing* wings[2];
  float flapAngle = 0, flapSpeed = 100, flapMax = 55, flapMin = -55;  // degrees
  D3DXVECTOR3 position;
  Approach climb{50, 50, 250};
  Approach heading;  // degrees
  Approach bank{0, 0, 50};
  Approach flightSpeed{50, 50, 350};
  D3DXMATRIX tiltMatrix, mirrorMatrix, sizeMatrix;
  int32_t flightMode = 0;     // 0 flapping, 1 gliding
  int32_t requestedMode = 0;  // the mode the last decision or boundary asked for
  float lastDecision = 0;     // motion time

 private:
  void OnSizeChanged(const uint32_t& percent);
  // The boundary rules and the random decisions of step 14 and 15.
  void Steer(float motionTime);

  QV_ButterflyConstructor* description_;
  std::unique_ptr<AC_ButterflyWing> ownedWings_[2];
  QV_FunLightCtrl<uint32_t, AC_Butterfly> sizeObserver_;
};

}  // namespace lumen
