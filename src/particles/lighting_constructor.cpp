#include "particles/lighting_constructor.h"

#include "platform/crt_rand.h"
#include "platform/d3dx_math.h"

namespace lumen {

QV_LightingConstructor::QV_LightingConstructor() {
  blendMode.SetValue(1);
  viewFlag = 1;
  timeline->appearanceMode.SetValue(1);
  timeline->clockMode.SetValue(0);
  timeline->minHiddenTime.SetValue(100);
  timeline->maxHiddenTime.SetValue(500);
}

void QV_LightingConstructor::InitParticle(Particle& p) {
  SetSize(particleSize.Value(), p);
  // The flash lies wholly inside the bounds.
  p.position.x = RandomRange(LeftEdge() + p.halfWidth, RightEdge() - p.halfWidth);
  p.position.y = RandomRange(TopEdge() + p.halfHeight, BottomEdge() - p.halfHeight);
  D3DXMATRIX r;
  D3DXMatrixRotationZ(&r, RandomUnit() * D3DX_PI / 4 - D3DX_PI / 8);
  const D3DXVECTOR3 u{(CrtRand() & 1) ? -1.0f : 1.0f, 0, 0};
  const D3DXVECTOR3 v{0, 1, 0};
  D3DXVec3TransformCoord(&p.axisU, &u, &r);
  D3DXVec3TransformCoord(&p.axisV, &v, &r);
  p.alpha = 0;
}

void QV_LightingConstructor::MoveParticle(Particle& p) {
  if (p.alpha != 0) {
    p.alpha -= 6 * motionStep;
    if (motionTime - p.lastEventTime > 0.15f) {
      p.lastEventTime = motionTime;
      if (CrtRand() & 1) p.alpha = 1;  // the flash flickers
    }
  } else if (p.delay < lastMotionClock - p.lastEventTime) {
    InitParticle(p);
    p.alpha = 1;
    p.lastEventTime = motionTime;
  }
  if (p.alpha < 0) {
    p.alpha = 0;
    p.lastEventTime = lastMotionClock;
    const uint32_t minHidden = timeline->minHiddenTime.Value();
    const uint32_t span = timeline->maxHiddenTime.Value() - minHidden + 1;
    // A span that wraps to 0 (the maximum one below the minimum, or the
    // whole unsigned range) waits the minimum rather than dividing by zero.
    const uint32_t wait = span == 0 ? minHidden : static_cast<uint32_t>(CrtRand()) % span + minHidden;
    p.delay = static_cast<float>(wait) * 0.01f;
  }
  UpdateColor(p);
}

}  // namespace lumen
