#include "particles/fish_constructor.h"

#include <cmath>

#include "platform/crt_rand.h"

namespace lumen {

void QV_FishConstructor::PersistFish(FieldVisitor& v) {
  v.Float("maxSpeedX", maxSpeedX);
  v.Float("maxSpeedY", maxSpeedY);
  PersistSpriteProp(v);
}

void QV_FishConstructor::InitParticle(Particle& p) {
  const float r1 = static_cast<float>(CrtRand());
  const float r2 = static_cast<float>(CrtRand());
  const D3DXVECTOR3 at = RandomPointInBounds();
  p.directionSigns = {};
  p.velocity = {-maxSpeedX + r1 / 32767.0f * 2.0f * maxSpeedX, -maxSpeedY + r2 / 32767.0f * 2.0f * maxSpeedY, 0};
  p.position = at;
  SetSize(particleSize.Value(), p);
  UpdateColor(p);
  // The picture faces right; a fish swimming left is mirrored.
  if (p.velocity.x < 0) p.halfWidth = -p.halfWidth;
}

void QV_FishConstructor::MoveParticle(Particle& p) {
  p.position.x += p.velocity.x * motionStep;
  p.position.y += p.velocity.y * motionStep;
  // A fish turns only once it is out of sight, so it swims off and comes back.
  if (BeyondLeft(p)) {
    p.velocity.x = std::fabs(p.velocity.x);
    p.halfWidth = std::fabs(p.halfWidth);
  } else if (BeyondRight(p)) {
    p.velocity.x = -std::fabs(p.velocity.x);
    p.halfWidth = -std::fabs(p.halfWidth);
  }
  if (TouchingTop(p)) {
    p.velocity.y = std::fabs(p.velocity.y);
  } else if (TouchingBottom(p)) {
    p.velocity.y = -std::fabs(p.velocity.y);
  }
  // About every other second a fish picks a new speed, keeping its heading.
  // This runs on the unscaled clock, so it goes on while motion is paused.
  if (lastMotionClock - p.lastEventTime > 1.0f) {
    p.lastEventTime = lastMotionClock;
    if (CrtRand() & 1) {
      p.velocity.x = std::copysign(RandomRange(-maxSpeedX, maxSpeedX), p.velocity.x);
      p.velocity.y = RandomRange(-maxSpeedY, maxSpeedY);
      p.velocity.z = 0;
    }
  }
}

void QV_BirdConstructor::Persist(FieldVisitor& v) {
  VisitSection(v, "fish", fishTag_, [&] { PersistFish(v); });
}

void QV_BirdConstructor::MoveParticle(Particle& p) {
  QV_FishConstructor::MoveParticle(p);
  const float fast = 0.7f;
  if (std::fabs(p.velocity.y) < fast * maxSpeedY) p.velocity.y = fast * maxSpeedY + p.velocity.y * 0.3f / fast;
  if (std::fabs(p.velocity.x) < fast * maxSpeedX)
    p.velocity.x = std::copysign(RandomRange(fast * maxSpeedX, maxSpeedX), p.velocity.x);
}

QV_GhostConstructor::QV_GhostConstructor() {
  maxSpeedX = maxSpeedY = 50;
  alphaRate = 0.66f;
  transparency.SetValue(50);
  timeline->clockMode.SetValue(1);
}

void QV_GhostConstructor::Persist(FieldVisitor& v) {
  VisitSection(v, "fish", fishTag_, [&] { PersistFish(v); });
}

std::unique_ptr<QV_ParticleSystemCtrl> QV_GhostConstructor::Clone() const {
  auto clone = std::make_unique<QV_GhostConstructor>(*this);
  if (ghostTag_.version == 1) {
    QV_TimeLineControl& t = *clone->timeline;
    t.appearanceMode.SetValue(1);
    t.minHiddenTime.SetValue(0);
    t.maxHiddenTime.SetValue(0);
    t.minShownTime.SetValue(0);
    t.maxShownTime.SetValue(0);
    t.objectFadeIn.SetValue(150);
    t.objectFadeOut.SetValue(150);
  }
  return clone;
}

void QV_GhostConstructor::InitParticle(Particle& p) {
  QV_FishConstructor::InitParticle(p);
  p.alpha = RandomUnit();
}

void QV_GhostConstructor::MoveParticle(Particle& p) {
  QV_FishConstructor::MoveParticle(p);
  // While the object is hidden its ghosts are placed anew every frame, so
  // they fade in somewhere else.
  if (timeline->CurrentStateCode() == 1) InitParticle(p);
  p.alpha = timeline->CurrentOpacity();
  UpdateColor(p);
}

}  // namespace lumen
