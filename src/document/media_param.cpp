#include "document/media_param.h"

#include <cmath>

#include "platform/crt_rand.h"

namespace lumen {

void MediaParam::DetachControls() {
  // The observers live on. The list itself goes with the parameter: nothing
  // is unlinked one by one.
  for (MediaControl* c = first_; c;) {
    MediaControl* next = c->next_;
    c->next_ = nullptr;
    c->Detach();
    c = next;
  }
}

void MediaParam::Attach(MediaControl* control) {
  // Lists are a handful of controls long, so the end is found by walking
  // rather than kept in every parameter of the document.
  control->next_ = nullptr;
  MediaControl** end = &first_;
  while (*end) end = &(*end)->next_;
  *end = control;
}

void MediaParam::Remove(MediaControl* control) {
  // Lists are short: a parameter's own mirror and derived-value controls are
  // its first observers and leave within a step or two of the front.
  MediaControl* before = nullptr;
  for (MediaControl* c = first_; c; before = c, c = c->next_) {
    if (c != control) continue;
    if (before) before->next_ = c->next_;
    else first_ = c->next_;
    c->next_ = nullptr;
    return;
  }
}

size_t MediaParam::ControlCount() const {
  size_t n = 0;
  for (const MediaControl* c = first_; c; c = c->next_) ++n;
  return n;
}

void MediaParam::NotifyControls(MediaControl* source) {
  // Work on a snapshot: an observer may attach or detach others while being told.
  MediaControl* small[8];
  std::vector<MediaControl*> large;
  MediaControl** list = small;
  size_t n = 0;
  for (MediaControl* c = first_; c; c = c->next_) {
    if (n == 8 && large.empty()) large.assign(small, small + 8);
    if (large.empty()) small[n] = c;
    else large.push_back(c);
    ++n;
  }
  if (!large.empty()) list = large.data();
  for (size_t i = 0; i < n; ++i)
    if (list[i] != source) list[i]->OnChanged(source);
}

void MediaSpeedParam::AdvanceClock(float time) {
  if (lastTime_ > time) lastTime_ = time;  // the clock went backwards (a slide restarted it)
  float step = time - lastTime_;
  if (step > 0.2f) step = 0.2f;  // a long pause counts as at most 0.2 s
  step = ScaledValue() * step;
  lastStep_ = step;
  clock_ += step;
  lastTime_ = time;
}

void MediaDirection::UpdateAxes() {
  const float theta = static_cast<float>(Value()) * 3.1415927f / 180.0f;
  const float c = std::cos(theta), s = std::sin(theta);
  xAxis_ = {c, s, 0.0f, 1.0f};
  yAxis_ = {-s, c, 0.0f, 1.0f};
}

D3DXVECTOR3 MediaSector::RandomDirection() const {
  const float w = static_cast<float>(halfWidth.Value());
  const float r = RandomRange(-w, w);
  const float a = static_cast<float>(Value()) + r;
  const float phi = (360.0f - a) * 3.1415927f / 180.0f;
  return {std::cos(phi), std::sin(phi), 0.0f};
}

bool MediaRectangle::Contains(float x, float y, const PicturePointMapping& mapping) const {
  const float sx = x * mapping.scaleX, sy = y * mapping.scaleY;
  const auto& m = mapping.transform.m;
  const float w = sx * m[0][3] + sy * m[1][3] + m[3][3];
  float px = sx * m[0][0] + sy * m[1][0] + m[3][0];
  float py = sx * m[0][1] + sy * m[1][1] + m[3][1];
  if (w != 0.0f && w != 1.0f) {
    px /= w;
    py /= w;
  }
  return static_cast<float>(left.Value()) <= px && px <= static_cast<float>(right.Value()) &&
         static_cast<float>(top.Value()) <= py && py <= static_cast<float>(bottom.Value());
}

void VisitParam(FieldVisitor& v, const char* name, MediaParamTB<D3DXVECTOR3>& p) {
  VisitParamWith(v, p, [&](D3DXVECTOR3& x) {
    v.BeginObject(name);
    v.Float("x", x.x);
    v.Float("y", x.y);
    v.Float("z", x.z);
    v.EndObject();
  });
}

void VisitParam(FieldVisitor& v, const char* name, MediaRectangle& p) {
  v.BeginObject(name);
  VisitParam(v, "left", p.left);
  VisitParam(v, "right", p.right);
  VisitParam(v, "top", p.top);
  VisitParam(v, "bottom", p.bottom);
  VisitParam(v, "fifth", p.fifth);
  VisitParam(v, "sixth", p.sixth);
  v.EndObject();
}

void VisitParam(FieldVisitor& v, const char* name, MediaQuad& p) {
  v.BeginObject(name);
  static const char* const kCorners[4] = {"corner1", "corner2", "corner3", "corner4"};
  for (int i = 0; i < 4; ++i) VisitParam(v, kCorners[i], p.corners[i]);
  v.EndObject();
}

void VisitParam(FieldVisitor& v, const char* name, FontMediaParam& p) {
  v.BeginObject(name);
  v.ULong("height", p.height);
  v.UInt("weight", p.weight);
  v.ULong("italic", p.italic);
  v.String("faceName", p.faceName);
  v.EndObject();
}

}  // namespace lumen
