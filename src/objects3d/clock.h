// The clock: a dial with an hour hand and a minute hand showing the local
// time, centred in the clock's square. The dial and the hands are the same
// square mesh, the hands squeezed to thin strips.
#pragma once

#include <ctime>
#include <memory>

#include "objects3d/object3d_ctrl.h"

namespace lumen {

class QV_ClockConstructor : public QV_3D_Obj_Ctrl {
 public:
  QV_ClockConstructor();
  QV_ClockConstructor(const QV_ClockConstructor& other);

  SectionTag& HeadTag() override { return tag_; }
  void Persist(FieldVisitor& v) override;

  void BuildMeshNodes(SceneContext& scene, std::vector<MeshNode>& nodes) override;
  // Node 0 draws the dials, node 1 the hands.
  void AssignInstances(const std::vector<std::unique_ptr<QV_Frame>>& instances,
                       std::vector<MeshNode>& nodes) override {
    AssignRootsAndChildren(instances, nodes);
  }
  std::unique_ptr<QV_Frame> CreateInstance() override;
  std::unique_ptr<QV_3D_Obj_Ctrl> Clone(SceneContext& scene) const override { return PlacedClone(*this, scene); }
  // Reads the unit's local time once, so both hands show the same moment.
  void BeginFrame(SceneContext& scene) override { localTimeValid_ = scene.LocalTime(localTime_); }
  // The clock's square: (left, bottom), (left, top), (right, bottom), (right, top).
  void GetViewQuad(const PictureMetrics& metrics, ViewCorner out[4]) const override;
  // Inside the clock's square, edges included.
  bool HitTest(float x, float y) const override;

  // The local time of this frame; null when it could not be read.
  const std::tm* LocalTime() const { return localTimeValid_ ? &localTime_ : nullptr; }

  // Edges and centre (fifth, sixth) in picture pixels; the edges follow the
  // centre and sizePercent once a clock is made.
  MediaRectangle clockRect;
  QV_ImageFileLink handsTexture{u"common_res.dll", 72};

 private:
  // A new dial picture reloads the dial's node.
  void OnObjectTextureChanged();

  SectionTag tag_{u"QV_ClockConstructor", 1};
  std::tm localTime_{};
  bool localTimeValid_ = false;
  std::vector<MeshNode>* nodes_ = nullptr;  // the live array's, once built
  QV_DocResManager* store_ = nullptr;
  std::unique_ptr<QV_FunLightCtrl2<QV_ClockConstructor>> textureObserver_;
};

// Places the dial: scaled by sizePercent and moved to the centre of the
// clock's square, whose edges it keeps at centre ± sizePercent / 2.
class AC_Static : public QV_AnimationBase {
 public:
  explicit AC_Static(QV_ClockConstructor* description);
  void Animate(QV_Frame& frame) override { frame.world = sizeMatrix * frame.local * centreMatrix; }

  D3DXMATRIX sizeMatrix, centreMatrix;

 private:
  void OnSizeChanged(const uint32_t& percent);
  void OnCentreChanged();
  void SetEdges();

  QV_ClockConstructor* description_;
  QV_FunLightCtrl<uint32_t, AC_Static> sizeObserver_;
  QV_FunLightCtrl2<AC_Static> centreXObserver_, centreYObserver_;
};

// Turns a hand to the clock's local time: angle 0 at 12 o'clock, clockwise.
class AC_ClockArrow : public QV_AnimationBase {
 public:
  AC_ClockArrow(const QV_ClockConstructor* clock, bool hour) : isHour(hour ? 1 : 0), clock_(clock) {}
  void Animate(QV_Frame& frame) override;

  // Degrees of the hand for a local time.
  static float HandAngle(const std::tm& time, bool hour);

  uint8_t isHour;
  float angle = 0;  // degrees; kept when the time cannot be read

 private:
  const QV_ClockConstructor* clock_;
};

}  // namespace lumen
