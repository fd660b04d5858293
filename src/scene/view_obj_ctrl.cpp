/*
 * Keeps a view rectangle in picture pixels and the matching fractions of the picture size
 * together, and turns them into a textured quad. A changed edge reaches its handler through an
 * observer, and the handler divides the pixels by the size in the metrics in use. GetViewQuad goes
 * the other way and multiplies the fractions by the size it is given. The motion clock is
 * separate: it adds up capped steps between clock times.
 */
#include "scene/view_obj_ctrl.h"

#include <cmath>


namespace lumen {

QV_ViewObjCtrl::QV_ViewObjCtrl() { BindFractions(); }

QV_ViewObjCtrl::QV_ViewObjCtrl(const QV_ViewObjCtrl& other)
    : QV_ABObj_Constructor(other), viewRect(other.viewRect), motionSpeed(other.motionSpeed),
      viewFlag(other.viewFlag), leftFraction(other.leftFraction), rightFraction(other.rightFraction),
      topFraction(other.topFraction), bottomFraction(other.bottomFraction), motionStep(other.motionStep),
      motionTime(other.motionTime), shortStep(other.shortStep), lastMotionClock(other.lastMotionClock),
      metrics_(other.metrics_), viewTag_(other.viewTag_) {
  // The edges are set before BindFractions, so these calls cannot run this object's own handlers.
  viewRect.left.SetValue(other.viewRect.left.Value());
  viewRect.right.SetValue(other.viewRect.right.Value());
  viewRect.top.SetValue(other.viewRect.top.Value());
  viewRect.bottom.SetValue(other.viewRect.bottom.Value());
  viewRect.fifth.SetValue(other.viewRect.fifth.Value());
  viewRect.sixth.SetValue(other.viewRect.sixth.Value());
  // The observer list is not copied, because the source's observers call the source's handlers;
  // the copy makes its own.
  BindFractions();
}

void QV_ViewObjCtrl::UsePictureMetrics(const PictureMetrics* metrics) {
  metrics_ = metrics;
  // Drops the old observers first, or each edge would have two. The metrics are already replaced,
  // since the handlers read them.
  fractionObservers_.clear();
  BindFractions();
}

void QV_ViewObjCtrl::BindFractions() {
  using Ctrl = QV_FunLightCtrl<int32_t, QV_ViewObjCtrl>;
  fractionObservers_.push_back(std::make_unique<Ctrl>(&viewRect.left, this, &QV_ViewObjCtrl::OnLeft));
  fractionObservers_.push_back(std::make_unique<Ctrl>(&viewRect.right, this, &QV_ViewObjCtrl::OnRight));
  fractionObservers_.push_back(std::make_unique<Ctrl>(&viewRect.top, this, &QV_ViewObjCtrl::OnTop));
  fractionObservers_.push_back(std::make_unique<Ctrl>(&viewRect.bottom, this, &QV_ViewObjCtrl::OnBottom));
}

// Fractions follow the pixels once a layer has published its picture size.
void QV_ViewObjCtrl::OnLeft(const int32_t& pixels) {
  // 160 pixels of a 640 pixel wide picture give 0.25. Without metrics or with a zero width the
  // fraction stays, which also avoids dividing by zero.
  if (float w = metrics_ ? metrics_->pictureWidth : 0; w > 0) leftFraction = static_cast<float>(pixels) / w;
}
void QV_ViewObjCtrl::OnRight(const int32_t& pixels) {
  if (float w = metrics_ ? metrics_->pictureWidth : 0; w > 0) rightFraction = static_cast<float>(pixels) / w;
}
void QV_ViewObjCtrl::OnTop(const int32_t& pixels) {
  if (float h = metrics_ ? metrics_->pictureHeight : 0; h > 0) topFraction = static_cast<float>(pixels) / h;
}
void QV_ViewObjCtrl::OnBottom(const int32_t& pixels) {
  if (float h = metrics_ ? metrics_->pictureHeight : 0; h > 0) bottomFraction = static_cast<float>(pixels) / h;
}

void QV_ViewObjCtrl::AdvanceMotionClock(float t) {
  // The absolute difference makes a clock that jumps back still step forward.
  const double d = std::fabs(static_cast<double>(t) - lastMotionClock);
  shortStep = static_cast<float>(d < 0.1 ? d : 0.1);
  // The default speed of 50 times 0.02 is 1, so motion runs in real time: 0.05 s steps 0.05, and a
  // 3 s gap steps only 0.2.
  motionStep = static_cast<float>((d < 0.2 ? d : 0.2) * motionSpeed.Value() * 0.02);
  motionTime += motionStep;
  lastMotionClock = t;
}

void QV_ViewObjCtrl::ResetTime() {
  QV_ABObj_Constructor::ResetTime();
  motionStep = motionTime = shortStep = lastMotionClock = 0;
}

void QV_ViewObjCtrl::GetViewQuad(const PictureMetrics& m, ViewCorner out[4]) const {
  const float l = leftFraction * m.pictureWidth, r = rightFraction * m.pictureWidth;
  const float t = topFraction * m.pictureHeight, b = bottomFraction * m.pictureHeight;
  // The left pair precedes the right pair, an order a triangle strip can use. Texture v is 0 at
  // the top and 1 at the bottom.
  out[0] = {l, b, 1, 0, 1};
  out[1] = {l, t, 1, 0, 0};
  out[2] = {r, b, 1, 1, 1};
  out[3] = {r, t, 1, 1, 0};
}

void QV_ViewObjCtrl::PersistView(FieldVisitor& v) {
  VisitSection(v, "view", viewTag_, [&] {
    VisitParam(v, "viewRect", viewRect);
    v.Float("leftFraction", leftFraction);
    v.Float("rightFraction", rightFraction);
    v.Float("topFraction", topFraction);
    v.Float("bottomFraction", bottomFraction);
    v.Byte("viewFlag", viewFlag);
    // A version 1 section has no speed field, so motionSpeed keeps its value there.
    if (viewTag_.version > 1) VisitParam(v, "motionSpeed", motionSpeed);
    PersistDescription(v);
  });
}

}  // namespace lumen
