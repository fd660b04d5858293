#include "particles/grass_constructor.h"

#include <cmath>

#include "platform/crt_rand.h"
#include "platform/d3dx_math.h"

namespace lumen {

QV_GrassConstructor::QV_GrassConstructor() { timeline->clockMode.SetValue(2); }

void QV_GrassConstructor::Persist(FieldVisitor& v) {
  v.Float("swingAmplitude", swingAmplitude);
  PersistSpriteProp(v);
}

void QV_GrassConstructor::InitParticle(Particle& p) {
  p.position.x = RandomRange(LeftEdge(), RightEdge());
  p.position.y = BottomEdge() - p.halfHeight;  // standing on the bottom edge
  p.velocity.z = p.position.x;                 // the rest position
  p.velocity.y = RandomUnit() * D3DX_PI / 2;   // the phase
  p.axisU = {(CrtRand() & 1) ? -1.0f : 1.0f, 0, 0};
}

void QV_GrassConstructor::MoveParticle(Particle& p) {
  const float w = std::sin(motionTime + p.velocity.y + p.position.x / sceneWidth * 2 * D3DX_PI);
  const float s = Shear(w, swingAmplitude);
  p.axisV = {s, 1, 0};
  // The root stays where it is; the tip swings.
  p.position.x = p.velocity.z - s * p.halfHeight;
}

}  // namespace lumen
