/*
 * Builds a clock as a root frame for the dial with two child frames for the hands, and keeps the
 * clock's square in step with its size and centre. Changes to the size or centre reach AC_Static
 * through observers, which rewrite the square's edges and the dial's matrices. The hands take
 * their angle from the local time the constructor object holds, so BeginFrame has to run before
 * the frames are animated.
 */
#include "objects3d/clock.h"

namespace lumen {

QV_ClockConstructor::QV_ClockConstructor() {
  objectMesh.Set({u"common_res.dll", 70});
  objectTexture.Set({u"common_res.dll", 71});
  sizePercent.SetValue(400);
  textureObserver_ = std::make_unique<QV_FunLightCtrl2<QV_ClockConstructor>>(
      &objectTexture, this, &QV_ClockConstructor::OnObjectTextureChanged);
}

// The node and store pointers are not copied: they stay null until the copy builds its own nodes,
// so a texture change here cannot reload the source's dial. The observer is made anew because it
// is bound to one object.
QV_ClockConstructor::QV_ClockConstructor(const QV_ClockConstructor& other)
    : QV_3D_Obj_Ctrl(other), clockRect(other.clockRect),
      handsTexture(other.handsTexture.Path(), other.handsTexture.Stamp()), tag_(other.tag_) {
  sizePercent.Notify(nullptr);
  textureObserver_ = std::make_unique<QV_FunLightCtrl2<QV_ClockConstructor>>(
      &objectTexture, this, &QV_ClockConstructor::OnObjectTextureChanged);
}

void QV_ClockConstructor::Persist(FieldVisitor& v) {
  VisitParam(v, "clockRect", clockRect);
  VisitParam(v, "handsTexture", handsTexture);
  PersistObject3D(v);
}

void QV_ClockConstructor::BuildMeshNodes(SceneContext& scene, std::vector<MeshNode>& nodes) {
  nodes = std::vector<MeshNode>(2);
  nodes[0].transparent = nodes[1].transparent = true;
  // The vector's address is kept for later texture changes, so the vector must stay in place as
  // long as this object can be notified.
  nodes_ = &nodes;
  store_ = scene.store;
  if (!store_) return;
  LoadMeshNode(*store_, objectTexture, nodes[0], objectMesh);
  LoadMeshNode(*store_, handsTexture, nodes[1], objectMesh);
}

void QV_ClockConstructor::OnObjectTextureChanged() {
  // Both pointers are null before the nodes are built. Only node 0 is reloaded, as the hands have
  // their own texture.
  if (nodes_ && store_ && !nodes_->empty()) LoadMeshNode(*store_, objectTexture, (*nodes_)[0], objectMesh);
}

std::unique_ptr<QV_Frame> QV_ClockConstructor::CreateInstance() {
  auto root = std::make_unique<QV_Frame>();
  // The mesh lies in the xz plane, 12 o'clock towards +z: a quarter turn
  // about x stands it up with 12 at the top of the picture.
  root->local = Scaling(0.01f, 0.01f, 0.01f) * RotationX(D3DX_PI / 2);
  root->controller = std::make_unique<AC_Static>(this);
  // The hands: the dial's mesh squeezed to strips and moved up so each turns
  // about a point near its lower end.
  struct Hand {
    float length, offset;
    bool hour;
  };
  for (const Hand& hand : {Hand{0.3f, 10, true}, Hand{0.38f, 13, false}}) {
    auto frame = std::make_unique<QV_Frame>();
    // The shift follows the squeeze, so it is not shrunk by it: at size 400 the root scales by
    // 0.01 × 400 = 4, which puts the hour hand's middle 10 × 4 = 40 pixels from the centre.
    frame->local = Scaling(0.01f, 1, hand.length) * Translation(0, 0, hand.offset);
    frame->controller = std::make_unique<AC_ClockArrow>(this, hand.hour);
    root->children.push_back(std::move(frame));
  }
  return root;
}

void QV_ClockConstructor::GetViewQuad(const PictureMetrics& metrics, ViewCorner out[4]) const {
  (void)metrics;
  const auto l = static_cast<float>(clockRect.left.Value()), r = static_cast<float>(clockRect.right.Value());
  const auto t = static_cast<float>(clockRect.top.Value()), b = static_cast<float>(clockRect.bottom.Value());
  out[0] = {l, b, 1, 0, 1};
  out[1] = {l, t, 1, 0, 0};
  out[2] = {r, b, 1, 1, 1};
  out[3] = {r, t, 1, 1, 0};
}

bool QV_ClockConstructor::HitTest(float x, float y) const { return clockRect.Contains(x, y, PicturePointMapping{}); }

AC_Static::AC_Static(QV_ClockConstructor* description)
    : description_(description),
      sizeObserver_(&description->sizePercent, this, &AC_Static::OnSizeChanged),
      centreXObserver_(&description->clockRect.fifth, this, &AC_Static::OnCentreChanged),
      centreYObserver_(&description->clockRect.sixth, this, &AC_Static::OnCentreChanged) {
  const MediaRectangle& rect = description->clockRect;
  centreMatrix = Translation(static_cast<float>(rect.fifth.Value()), static_cast<float>(rect.sixth.Value()), 0);
}

void AC_Static::SetEdges() {
  MediaRectangle& rect = description_->clockRect;
  // Integer halving: 400 gives centre ± 200, and 401 gives the same edges.
  const auto half = static_cast<int32_t>(description_->sizePercent.Value() / 2);
  const int32_t cx = rect.fifth.Value(), cy = rect.sixth.Value();
  rect.left.SetValue(cx - half);
  rect.right.SetValue(cx + half);
  rect.top.SetValue(cy - half);
  rect.bottom.SetValue(cy + half);
}

void AC_Static::OnSizeChanged(const uint32_t& percent) {
  SetEdges();
  const auto s = static_cast<float>(percent);
  // Not divided by 100, because the root's local matrix already scales by 0.01.
  sizeMatrix = Scaling(s, s, s);
}

void AC_Static::OnCentreChanged() {
  SetEdges();
  const MediaRectangle& rect = description_->clockRect;
  centreMatrix = Translation(static_cast<float>(rect.fifth.Value()), static_cast<float>(rect.sixth.Value()), 0);
}

// At 15:30 the hour hand gets (3 + 0.5) × 30 = 105 degrees and the minute hand 30 × 6 = 180.
// Dividing by 60.0 keeps the fractions that integer division would drop.
float AC_ClockArrow::HandAngle(const std::tm& time, bool hour) {
  // The hands move on with the seconds and minutes.
  if (hour) return static_cast<float>(time.tm_hour % 12 + time.tm_min / 60.0) * 30;
  return static_cast<float>(time.tm_sec / 60.0 + time.tm_min) * 6;
}

void AC_ClockArrow::Animate(QV_Frame& frame) {
  // Without a readable time the hand keeps its last angle; its world matrix
  // is still made afresh, since the frame's parent is applied after this.
  if (const std::tm* now = clock_->LocalTime()) angle = HandAngle(*now, isHour != 0);
  // The turn comes after the local shift, so the hand swings about the dial's centre and not about
  // its own middle.
  frame.world = frame.local * RotationY(DegreesToRadians(angle));
}

}  // namespace lumen
