/*
 * Starts each glint at a random point with a flat random drift, then on each move derives its half
 * sizes from its alpha, so Twinkle has to run first.
 */
#include "particles/sparkle_constructor.h"

#include "platform/crt_rand.h"

namespace lumen {

QV_SparkleConstructor::QV_SparkleConstructor() {
  viewFlag = 1;
  timeline->clockMode.SetValue(0);
}

void QV_SparkleConstructor::InitParticle(Particle& p) {
  p.velocity.x = RandomUnit() * 50 - 25;
  p.velocity.y = RandomUnit() * 50 - 25;
  p.velocity.z = 0;
  p.position = RandomPointInBounds();
  p.alpha = RandomUnit();
}

void QV_SparkleConstructor::MoveParticle(Particle& p) {
  p.position.x += p.velocity.x * motionStep;
  p.position.y += p.velocity.y * motionStep;
  p.position.z += p.velocity.z * motionStep;
  Twinkle(p, true);
  UpdateColor(p);
  const float b = static_cast<float>(particleSize.Value()) * p.sizeFactor * 0.5f;
  // With b = 8, alpha 0 gives 4 by 4 and alpha 1 gives 8 by 8.
  p.halfWidth = b / 2 + b / 2 * p.alpha;
  p.halfHeight = b / 2 + p.alpha * p.halfWidth / 2;
}

}  // namespace lumen
