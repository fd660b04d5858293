/*
 * Scatters tall sprites across the bounds, slants each once in InitParticle by shearing axisV, and
 * then moves them sideways and varies their brightness.
 */
#include "particles/god_ray_constructor.h"

#include <cmath>

#include "platform/crt_rand.h"
#include "platform/d3dx_math.h"

namespace lumen {

void QV_GodRayConstructor::Persist(FieldVisitor& v) {
  VisitParam(v, "rayAngle", rayAngle);
  PersistSpriteProp(v);
}

void QV_GodRayConstructor::InitParticle(Particle& p) {
  p.position.x = RandomRange(LeftEdge(), RightEdge());
  p.velocity = {RandomUnit() * 20 - 10, 0, 0};
  p.position.y = (BottomEdge() - TopEdge()) * 0.5f;
  p.position.z = 0;
  p.halfWidth = static_cast<float>(particleSize.Value()) * 0.5f;
  p.halfHeight = sceneHeight * 0.5f;  // a ray spans the scene's height
  const auto angle = static_cast<float>(rayAngle.Value());
  // 90 stays 90 and gives x = 0, upright; 80 becomes 100 and gives x = -0.18. The y part stays 1,
  // so a slant never lowers the ray.
  const float theta = rayAngle.Value() <= 179 ? 180 - angle : 360 - angle;
  p.axisV = {1.0f / std::tan(D3DXToRadian(theta)), 1, 0};
  p.alpha = RandomUnit();
}

void QV_GodRayConstructor::MoveParticle(Particle& p) {
  if (motionTime - p.lastEventTime > 0.25f) {
    p.lastEventTime = motionTime;
    if (CrtRand() & 1) p.velocity = {RandomRange(-10, 10), 0, 0};
  }
  p.position.x += p.velocity.x * motionStep;
  p.position.y += p.velocity.y * motionStep;
  Twinkle(p, true);
  UpdateColor(p);
}

}  // namespace lumen
