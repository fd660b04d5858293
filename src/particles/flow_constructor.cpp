/*
 * Moves particles in a stream along an angle, with a sideways drift of their own, and settles what
 * happens to them at the edges of their bounds. MoveParticle moves a particle, then offers it to
 * the edges in turn; the edge that claims it through p.edge keeps it over the following frames
 * until its fade, wait or bounce is done. An observer on flowAngle derives the direction vectors
 * the movement uses. Rain reuses the same step with a separate alpha for the edges.
 */
#include "particles/flow_constructor.h"

#include <cmath>

#include "platform/crt_rand.h"
#include "platform/d3dx_math.h"

namespace lumen {

namespace {

// Entry i names the section of edges[i], and BindDirection gives that edge the index i, so the
// order here must match the edge constants.
const char* const kEdgeNames[4] = {"topEdge", "bottomEdge", "leftEdge", "rightEdge"};

// The step that fades alpha over `milliseconds`; 0 fades at once.
float FadeStep(float motionStep, uint32_t milliseconds, float whole) {
  // A step of 0.02 s over 500 ms gives 0.04, so a full fade takes 25 frames.
  return milliseconds == 0 ? whole : motionStep * 1000.0f / static_cast<float>(milliseconds);
}

}  // namespace

void QV_BoundControl::Persist(FieldVisitor& v) {
  VisitParam(v, "mode", mode);
  VisitParam(v, "fadeOutTime", fadeOutTime);
  VisitParam(v, "fadeInTime", fadeInTime);
  VisitParam(v, "delayMin", delayMin);
  VisitParam(v, "delayMax", delayMax);
}

bool QV_BoundControl::Outside(const QV_FlowConstructor& flow, const Particle& p) const {
  switch (edgeIndex) {
    case kTop: return flow.BeyondTop(p);
    case kBottom: return flow.BeyondBottom(p);
    case kLeft: return flow.BeyondLeft(p);
    case kRight: return flow.BeyondRight(p);
    default: return false;
  }
}

bool QV_BoundControl::Touching(const QV_FlowConstructor& flow, const Particle& p) const {
  switch (edgeIndex) {
    case kTop: return flow.TouchingTop(p);
    case kBottom: return flow.TouchingBottom(p);
    case kLeft: return flow.TouchingLeft(p);
    case kRight: return flow.TouchingRight(p);
    default: return false;
  }
}

void QV_BoundControl::Pause(const QV_FlowConstructor& flow, Particle& p) const {
  // Delays are in milliseconds, the motion clock in seconds: 500 and 1500 resume the particle 0.5
  // to 1.5 s from now. EdgeStep then advances the timer from the current time until it passes
  // resumeTime.
  p.resumeTime = flow.motionTime + RandomRange(static_cast<float>(delayMin.Value()) * 0.001f,
                                               static_cast<float>(delayMax.Value()) * 0.001f);
  p.paused = true;
  p.timer = flow.motionTime;
}

// Returns true when this edge dealt with the particle in this frame, which ends the caller's loop.
// An edge of -1 means no edge holds it; otherwise only the edge with that index acts on it.
bool QV_BoundControl::EdgeStep(QV_FlowConstructor& flow, Particle& p) const {
  const float l = flow.LeftEdge(), r = flow.RightEdge(), t = flow.TopEdge(), b = flow.BottomEdge();
  const float step = flow.motionStep;
  float& along = Vertical() ? p.position.y : p.position.x;  // the coordinate across this edge
  const float half = Vertical() ? p.halfHeight : p.halfWidth;
  const float low = Vertical() ? t : l, high = Vertical() ? b : r;
  float& sign = Vertical() ? p.directionSigns.y : p.directionSigns.x;

  if (p.edge == -1) {
    switch (mode.Value()) {
      case kWrap:
        if (!Outside(flow, p)) return false;
        if (p.alpha <= 0) {
          // Faded out: over to the opposite edge, overlapping it by a pixel.
          switch (edgeIndex) {
            case kTop: p.position.y = b + p.halfHeight - 1; p.position.x = RandomRange(l, r); break;
            case kBottom: p.position.y = t - p.halfHeight + 1; p.position.x = RandomRange(l, r); break;
            case kLeft: p.position.x = r + p.halfWidth - 1; p.position.y = RandomRange(t, b); break;
            case kRight: p.position.x = l - p.halfWidth + 1; p.position.y = RandomRange(t, b); break;
            default: break;
          }
          p.respawned = 1;
        }
        p.edge = edgeIndex;  // with alpha left, the fade-out starts
        return true;
      case kBounce:
        if (!Touching(flow, p)) return false;
        sign = -sign;
        p.edge = edgeIndex;
        return true;
      case kReturn:
        if (!Outside(flow, p)) return false;
        sign = -sign;
        Pause(flow, p);
        p.edge = edgeIndex;
        return true;
      default:
        return false;
    }
  }
  if (p.edge != edgeIndex) return false;

  switch (mode.Value()) {
    case kWrap:
      if (p.respawned) {
        // This is the last stage of a wrap: the particle waits at the opposite edge, then fades in
        // and is let go at full alpha. Until then respawned keeps it out of the fade-out branch
        // below.
        p.timer += step;
        if (p.resumeTime < p.timer) {
          p.paused = false;
          if (p.alpha < 1) p.alpha = std::min(1.0f, p.alpha + FadeStep(step, fadeInTime.Value(), 1));
          if (p.alpha >= 1) {
            p.edge = -1;
            p.respawned = 0;
          }
        }
      } else if (p.alpha > 0) {
        p.alpha = std::max(0.0f, p.alpha - FadeStep(step, fadeOutTime.Value(), p.alpha));
      } else {
        // Letting go at zero alpha is what leads to the move: paused, the particle stays outside,
        // so the next frame enters the unclaimed branch above and carries it to the opposite edge.
        p.edge = -1;
        Pause(flow, p);
      }
      break;
    case kBounce:
      // The sign was flipped once, on claiming, and is not flipped again while the edge holds the
      // particle. The clamp brings it a pixel inside: with high 600 and half 10, a position of 595
      // becomes 589.
      if (high - half < along) along = high - half - 1;
      if (low + half > along) along = low + half + 1;
      if (!Touching(flow, p)) p.edge = -1;
      break;
    case kReturn:
      // A particle that went far out is brought back to overlap the bounds by one pixel, so it
      // need not travel the whole way back after its wait.
      if (along > high + half) along = high + half - 1;
      if (low - half > along) along = low - half + 1;
      p.timer += step;
      if (p.resumeTime < p.timer) {
        p.paused = false;
        if (!Outside(flow, p)) p.edge = -1;
      }
      break;
    default:
      break;
  }
  return true;
}

QV_FlowConstructor::QV_FlowConstructor() {
  timeline->clockMode.SetValue(0);
  BindDirection();
}

// Fields are copied by hand, so a new one must be added to this list. The observer is made anew
// because it points at its owner; sharing it would send the copy's angle changes to the original.
QV_FlowConstructor::QV_FlowConstructor(const QV_FlowConstructor& other)
    : QV_ParticleSystemCtrl(other), flowAngle(other.flowAngle), spread(other.spread),
      changeRate(other.changeRate), speed(other.speed), orientation(other.orientation), edges(other.edges),
      legacyTurnFlag(other.legacyTurnFlag), flowTag_(other.flowTag_) {
  BindDirection();
}

void QV_FlowConstructor::BindDirection() {
  for (int32_t i = 0; i < 4; ++i) edges[static_cast<size_t>(i)].edgeIndex = i;
  angleObserver_ = std::make_unique<QV_FunLightCtrl<uint32_t, QV_FlowConstructor>>(
      &flowAngle, this, &QV_FlowConstructor::OnFlowAngle);
}

void QV_FlowConstructor::OnFlowAngle(const uint32_t& degrees) {
  // Screen y grows downwards, so the angle is negated to count counter-clockwise: 270 gives a turn
  // of 90 degrees and a direction of (0, speed), straight down. The speed is taken in here, so a
  // later change to it needs another call, while across keeps length one.
  D3DXMatrixRotationZ(&rotation, (360.0f - static_cast<float>(degrees)) * D3DX_PI / 180.0f);
  const D3DXVECTOR4 along{speed, 0, 0, 0}, side{0, 1, 0, 0};
  D3DXVec4Transform(&direction, &along, &rotation);
  D3DXVec4Transform(&across, &side, &rotation);
}

void QV_FlowConstructor::PersistFlow(FieldVisitor& v) {
  const int32_t version = flowTag_.version;
  VisitParam(v, "flowAngle", flowAngle);
  VisitParam(v, "spread", spread);
  VisitParam(v, "changeRate", changeRate);
  v.Float("speed", speed);
  // Version 2 knew only turned or not, which maps onto orientation; version 1 has neither field
  // and leaves orientation as it was.
  if (version == 2) {
    v.Int("legacyTurnFlag", legacyTurnFlag);
    if (v.IntoObject()) orientation.SetValue(legacyTurnFlag != 0 ? kTurned : kFixed);
  } else if (version > 2) {
    VisitParam(v, "orientation", orientation);
  }
  if (version > 3) {
    for (size_t i = 0; i < edges.size(); ++i)
      VisitSection(v, kEdgeNames[i], edges[i].HeadTag(), [&] { edges[i].Persist(v); });
  }
  PersistSpriteProp(v);
}

void QV_FlowConstructor::InitParticle(Particle& p) {
  const float r = static_cast<float>(CrtRand());
  p.position = RandomPointInBounds();
  p.directionSigns = {1, 1, 0};
  // The z component holds the sideways drift, from -1 to 1, not a depth; x and y stay zero because
  // MoveParticle works out the speed from the flow.
  p.velocity = {0, 0, r / 32767.0f * 2 - 1};
  ShapeParticle(p);
}

void QV_FlowConstructor::ShapeParticle(Particle& p) const {
  SetSize(particleSize.Value(), p);
  UpdateColor(p);
  if (orientation.Value() == kTurned) {
    const D3DXVECTOR3 u{1, 0, 0}, v{0, 1, 0};
    D3DXVec3TransformCoord(&p.axisU, &u, &rotation);
    D3DXVec3TransformCoord(&p.axisV, &v, &rotation);
  } else if (orientation.Value() == kFixed) {
    p.axisU = {1, 0, 0};
    p.axisV = {0, 1, 0};
  }
}

void QV_FlowConstructor::MoveParticle(Particle& p) {
  const float lateral = p.velocity.z, side = spread.ScaledValue();
  // Larger particles move faster, which reads as depth.
  const float vx = (across.x * lateral * side + direction.x * p.directionSigns.x) * p.sizeFactor;
  // With direction (0, 100), across (-1, 0), a side of 20, a lateral of 0.5 and size factor 1, the
  // particle moves at (-10, 100).
  const float vy = (direction.y * p.directionSigns.y + side * lateral * across.y) * p.sizeFactor;
  // A pause stops only the movement; the edges below still run, as they count down the wait.
  if (!p.paused) {
    p.position.x += motionStep * vx;
    p.position.y += motionStep * vy;
  }
  for (const QV_BoundControl& edge : edges)
    if (edge.EdgeStep(*this, p)) break;
  if (orientation.Value() == kMirroredByX) {
    p.axisU = {std::copysign(1.0f, vx), 0, 0};
    p.axisV = {0, 1, 0};
  } else if (orientation.Value() == kFlippedByY) {
    p.axisU = {1, 0, 0};
    p.axisV = {0, std::copysign(1.0f, vy), 0};
  }
  // A scaled rate of 2 allows a change every half second, and the coin toss then keeps the old
  // drift about half the time.
  if (1.0f / changeRate.ScaledValue() < motionTime - p.lastEventTime) {
    p.lastEventTime = motionTime;
    if (CrtRand() & 1) p.velocity.z = RandomRange(-1, 1);
  }
  UpdateColor(p);
}

uint32_t QV_FlowConstructor::VisibleCount() const {
  const uint32_t n = particleCount.Value();
  // The stream fades by thinning out: 200 particles at opacity 0.25 show 50. A lone particle is
  // exempt, since rounding down would hide it at any opacity below 1.
  if (n < 2) return n;
  return static_cast<uint32_t>(timeline->CurrentOpacity() * static_cast<float>(n));
}

QV_RainConstructor::QV_RainConstructor() {
  speed = 2000;
  sizeMin = 0.5f;
  sizeMax = 1;
  orientation.SetValue(kTurned);
  flowAngle.SetValue(270);  // the direction is made now, with the rain's speed
}

void QV_RainConstructor::Persist(FieldVisitor& v) {
  VisitSection(v, "flow", flowTag_, [&] { PersistFlow(v); });
}

void QV_RainConstructor::InitParticle(Particle& p) {
  QV_FlowConstructor::InitParticle(p);
  p.alpha = RandomUnit();
  // Shaping again brings the colour in line with the new alpha and resets the axes before the
  // extra turn below.
  ShapeParticle(p);
  if (orientation.Value() == kTurned) {
    // A drop picture that points down stays upright in a fall at 270 degrees.
    D3DXMATRIX fall;
    // This adds 270 degrees to the flow's turn: an angle of 270 gives 90 + 270 = 360, upright, and
    // 240 gives a tilt of 30. Turned axes are not rewritten in MoveParticle, so doing it once is
    // enough.
    D3DXMatrixRotationZ(&fall, 4.712389f);
    D3DXVec3TransformCoord(&p.axisU, &p.axisU, &fall);
    D3DXVec3TransformCoord(&p.axisV, &p.axisV, &fall);
  }
}

void QV_RainConstructor::MoveParticle(Particle& p) {
  // A drop shows its twinkle, never the edge fades: the flow step runs on
  // the drop's own edge alpha, kept apart, so a drop that leaves the bounds
  // still fades out there (unseen), waits and comes back at the other side.
  const float twinkle = p.alpha;
  p.alpha = p.edgeAlpha;
  QV_FlowConstructor::MoveParticle(p);
  p.edgeAlpha = p.alpha;
  p.alpha = twinkle;
  Twinkle(p, true);
  // The flow step coloured the drop by its edge alpha, so the colour has to be made again from the
  // twinkle.
  UpdateColor(p);
}

}  // namespace lumen
