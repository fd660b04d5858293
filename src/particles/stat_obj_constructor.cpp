/*
 * Places one sprite from a rectangle and an angle and then writes the sprite's bounding box back
 * into the rectangle. InitParticle takes only the centre from the rectangle and must run first,
 * since it makes the rotation with which the flower's MoveParticle turns its leaning axis. The
 * discharge changes only how the next sheet frame is picked.
 */
#include "particles/stat_obj_constructor.h"

#include <cmath>

#include "particles/sprite_array_obj.h"
#include "platform/crt_rand.h"
#include "platform/d3dx_math.h"

namespace lumen {

void QV_StatObjConstructor::PersistStatObj(FieldVisitor& v) {
  VisitParam(v, "rectangle", rectangle);
  VisitParam(v, "angle", angle);
  if (statTag_.version == 1) {
    v.Int("legacyMirrorVertical", legacyMirrorVertical);
    v.Int("legacyMirrorHorizontal", legacyMirrorHorizontal);
    // The mirror parameters take the old flags only when the visitor fills the object; otherwise
    // the flags are just passed on unchanged.
    if (v.IntoObject()) {
      mirrorVertical.SetValue(legacyMirrorVertical);
      mirrorHorizontal.SetValue(legacyMirrorHorizontal);
    }
  }
  PersistSpriteProp(v);
}

std::unique_ptr<QV_ABObj> QV_StatObjConstructor::CreateLiveObject(SceneContext& scene) const {
  std::unique_ptr<QV_ABObj> object = QV_ParticleSystemCtrl::CreateLiveObject(scene);
  static_cast<QV_SpriteArrayObj&>(*object).staticFlag = true;
  return object;
}

float QV_StatObjConstructor::CentreX() const {
  return static_cast<float>(rectangle.left.Value() + rectangle.right.Value()) / 2;
}
float QV_StatObjConstructor::CentreY() const {
  return static_cast<float>(rectangle.top.Value() + rectangle.bottom.Value()) / 2;
}

void QV_StatObjConstructor::InitParticle(Particle& p) {
  p.position = {CentreX(), CentreY(), 0};
  SetSize(particleSize.Value(), p);
  UpdateColor(p);
  D3DXMatrixRotationZ(&rotation, -static_cast<float>(angle.Value()) * D3DX_PI / 180);
  const D3DXVECTOR3 u{1, 0, 0}, v{0, 1, 0};
  D3DXVec3TransformCoord(&p.axisU, &u, &rotation);
  D3DXVec3TransformCoord(&p.axisV, &v, &rotation);
  // The rectangle becomes the turned sprite's bounding box.
  const float dx = std::fabs(p.axisU.x * p.halfWidth) + std::fabs(p.axisV.x * p.halfHeight);
  // At a quarter turn with half sizes 40 and 10, axisU is (0, -1) and axisV (1, 0), so dx is 10
  // and dy 40.
  const float dy = std::fabs(p.halfHeight * p.axisV.y) + std::fabs(p.axisU.y * p.halfWidth);
  rectangle.left.SetValue(static_cast<int32_t>(p.position.x - dx));
  rectangle.right.SetValue(static_cast<int32_t>(p.position.x + dx));
  rectangle.top.SetValue(static_cast<int32_t>(p.position.y - dy));
  rectangle.bottom.SetValue(static_cast<int32_t>(p.position.y + dy));
}

void QV_StatObjConstructor::GetViewQuad(const PictureMetrics&, ViewCorner out[4]) const {
  const auto l = static_cast<float>(rectangle.left.Value()), r = static_cast<float>(rectangle.right.Value());
  const auto t = static_cast<float>(rectangle.top.Value()), b = static_cast<float>(rectangle.bottom.Value());
  out[0] = {l, b, 1, 0, 1};
  out[1] = {l, t, 1, 0, 0};
  out[2] = {r, b, 1, 1, 1};
  out[3] = {r, t, 1, 1, 0};
}

QV_FlowerConstructor::QV_FlowerConstructor() { timeline->clockMode.SetValue(2); }

void QV_FlowerConstructor::Persist(FieldVisitor& v) {
  v.Float("swingAmplitude", swingAmplitude);
  VisitSection(v, "statObj", statTag_, [&] { PersistStatObj(v); });
}

void QV_FlowerConstructor::MoveParticle(Particle& p) {
  const float w = std::sin(motionTime + p.velocity.y);
  const float s = Shear(w, swingAmplitude);
  const D3DXVECTOR3 lean{s, 1, 0};
  // The turned lean is the upright axisV plus s times axisU, so the edge at plus halfHeight would
  // move by s times halfHeight. Moving the centre back by the same amount holds it: with s = 0.1
  // and halfHeight 50 that edge stays, the centre moves 5 and the far edge 10.
  D3DXVec3TransformCoord(&p.axisV, &lean, &rotation);
  // The flower sways about its base: the centre moves against the lean.
  p.position.x = CentreX() - p.axisU.x * p.halfHeight * s;
  p.position.y = CentreY() - s * p.halfHeight * p.axisU.y;
}

void QV_DischargeConstructor::Persist(FieldVisitor& v) {
  VisitSection(v, "statObj", statTag_, [&] { PersistStatObj(v); });
}

uint32_t QV_DischargeConstructor::NextFrame(uint32_t frame) const {
  // With a single frame every draw below gives 0 and the loop would not end; with none the
  // remainder would divide by 0.
  if (frameCount < 2) return frame;
  uint32_t next = frame;
  while (next == frame) next = static_cast<uint32_t>(CrtRand()) % frameCount;
  return next;
}

}  // namespace lumen
