/*
 * Draws a place, velocity, alpha and turning step for each sprite once in InitParticle;
 * MoveParticle then applies them every frame. An edge changes only the sign of a velocity
 * component, so a puff keeps its speed.
 */
#include "particles/fog_constructor.h"

#include <cmath>

#include "platform/crt_rand.h"
#include "platform/d3dx_math.h"

namespace lumen {

QV_FogConstructor::QV_FogConstructor() {
  alphaMin = 0.2f;
  alphaMax = 1;
  transparency.SetValue(50);
  timeline->clockMode.SetValue(1);
}

void QV_FogConstructor::Persist(FieldVisitor& v) {
  v.Float("maxSpeedX", maxSpeedX);
  v.Float("maxSpeedY", maxSpeedY);
  PersistSpriteProp(v);
}

void QV_FogConstructor::InitParticle(Particle& p) {
  p.position = RandomPointInBounds();
  p.velocity.x = RandomRange(-maxSpeedX, maxSpeedX);
  p.velocity.y = RandomRange(-maxSpeedY, maxSpeedY);
  p.alpha = RandomUnit();
  // Between -0.004 and 0.004 radians: a draw of 0.75 gives 0.002.
  D3DXMatrixRotationZ(&p.rotationStep, RandomUnit() * 0.008f - 0.004f);
}

void QV_FogConstructor::MoveParticle(Particle& p) {
  p.position.x += p.velocity.x * motionStep;
  p.position.y += p.velocity.y * motionStep;
  p.position.z += p.velocity.z * motionStep;
  Twinkle(p, false);
  // The centre bounces off the edges, so a puff may hang half outside.
  if (BottomEdge() < p.position.y) p.velocity.y = -std::fabs(p.velocity.y);
  // Setting the sign, where a plain negation would flip it, keeps a puff that is still outside on
  // the next frame heading inwards.
  if (TopEdge() > p.position.y) p.velocity.y = std::fabs(p.velocity.y);
  if (LeftEdge() > p.position.x) p.velocity.x = std::fabs(p.velocity.x);
  if (RightEdge() < p.position.x) p.velocity.x = -std::fabs(p.velocity.x);
  // A fixed angle per frame, whatever the frame time.
  D3DXVec3TransformCoord(&p.axisU, &p.axisU, &p.rotationStep);
  D3DXVec3TransformCoord(&p.axisV, &p.axisV, &p.rotationStep);
  UpdateColor(p);
}

}  // namespace lumen
