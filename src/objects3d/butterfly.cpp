#include "objects3d/butterfly.h"

#include <cmath>

#include "platform/crt_rand.h"

namespace lumen {

void Approach::SetTarget(float newTarget, float newRate) {
  if (newRate != 0) rate = newRate;
  target = newTarget;
  rate = target > current ? std::fabs(rate) : -std::fabs(rate);
}

void Approach::Advance(float step) {
  if (current == target) return;
  current += step * rate;
  if ((rate > 0 && current > target) || (rate < 0 && current < target)) current = target;
}

QV_ButterflyConstructor::QV_ButterflyConstructor() {
  objectMesh.Set({u"common_res.dll", 69});
  sizePercent.SetValue(100);
  viewFlag = 1;
}

QV_ButterflyConstructor::QV_ButterflyConstructor(const QV_ButterflyConstructor& other)
    : QV_3D_Obj_Ctrl(other), bodyTexture(other.bodyTexture.Path(), other.bodyTexture.Stamp()),
      bodyMesh(other.bodyMesh.Path(), other.bodyMesh.Stamp()), auxValue1(other.auxValue1),
      auxValue2(other.auxValue2), wingScale(other.wingScale), tag_(other.tag_) {}

void QV_ButterflyConstructor::Persist(FieldVisitor& v) {
  VisitParam(v, "bodyTexture", bodyTexture);
  VisitParam(v, "bodyMesh", bodyMesh);
  VisitParam(v, "auxValue1", auxValue1);
  VisitParam(v, "auxValue2", auxValue2);
  if (tag_.version > 1) v.Float("wingScale", wingScale);
  PersistObject3D(v);
}

void QV_ButterflyConstructor::BuildMeshNodes(SceneContext& scene, std::vector<MeshNode>& nodes) {
  nodes = std::vector<MeshNode>(2);
  // The wings are drawn blended and from both sides, over the opaque body.
  nodes[1].transparent = true;
  if (!scene.store) return;
  LoadMeshNode(*scene.store, bodyTexture, nodes[0], bodyMesh);
  LoadMeshNode(*scene.store, objectTexture, nodes[1], objectMesh);
}

std::unique_ptr<QV_Frame> QV_ButterflyConstructor::CreateInstance() {
  auto root = std::make_unique<QV_Frame>();
  // The meshes lie along z, head forwards: a quarter turn points them along
  // +x, the direction of heading 0.
  root->local = Scaling(0.5f, 0.5f, 0.5f) * RotationY(D3DX_PI / 2);
  auto flight = std::make_unique<AC_Butterfly>(this);
  for (int i = 0; i < 2; ++i) {
    auto wing = std::make_unique<QV_Frame>();
    wing->local = Scaling(wingScale, wingScale, wingScale);
    wing->controller = flight->TakeWing(i);
    root->children.push_back(std::move(wing));
  }
  root->controller = std::move(flight);
  return root;
}

void AC_ButterflyWing::Animate(QV_Frame& frame) {
  frame.world = frame.local * wingMatrix;
  frame.flag = flag;
}

AC_Butterfly::AC_Butterfly(QV_ButterflyConstructor* description)
    : description_(description), sizeObserver_(&description->sizePercent, this, &AC_Butterfly::OnSizeChanged) {
  for (int i = 0; i < 2; ++i) {
    ownedWings_[i] = std::make_unique<AC_ButterflyWing>();
    wings[i] = ownedWings_[i].get();
  }
  const QV_ButterflyConstructor& d = *description;
  const float w = d.PictureWidth(), h = d.PictureHeight();
  position.x = RandomRange(d.leftFraction * w, d.rightFraction * w);
  position.y = RandomRange(d.topFraction * h, d.bottomFraction * h);
  position.z = 0;
  const float startHeading = RandomUnit() * 360;
  heading = {startHeading, startHeading, 350};
  tiltMatrix = RotationX(0.17453294f);
  mirrorMatrix = Scaling(-1, 1, 1);
}

void AC_Butterfly::OnSizeChanged(const uint32_t& percent) {
  const float s = static_cast<float>(percent) / 100.0f;
  sizeMatrix = Scaling(s, s, s);
}

void AC_Butterfly::Animate(QV_Frame& frame) {
  const float m = description_->motionStep;
  // Rotations act on the mesh before its quarter turn (the root's local matrix).
  const D3DXMATRIX headingMatrix = RotationY(DegreesToRadians(heading.current));
  D3DXMATRIX world = headingMatrix * frame.local;
  // Bank into a turn that still has more than 5 degrees to go.
  const float turnLeft = heading.current - heading.target;
  if (turnLeft < -5) {
    bank.SetTarget(25, 0);
  } else if (turnLeft > 5) {
    bank.SetTarget(-25, 0);
  }
  // A slow butterfly raises its head, up to 15 degrees at a standstill.
  if (flightSpeed.current < 100) world = RotationX(DegreesToRadians((1 - flightSpeed.current / 100) * 15)) * world;
  world = tiltMatrix * world;
  world = RotationZ(DegreesToRadians(bank.current)) * world;
  if (bank.current == bank.target) bank.SetTarget(0, 0);

  // Wing beat: up fast, down slower; the body bobs against the wings.
  flapAngle = flapAngle + m * 7 * flapSpeed;
  if (flapAngle > flapMax) flapSpeed = -160;
  if (flapAngle < flapMin) flapSpeed = 100;
  world = Translation(0, flapAngle * -3 / 45, 0) * world;
  const D3DXMATRIX beat = RotationZ(DegreesToRadians(flapAngle));
  wings[0]->wingMatrix = beat;
  wings[0]->flag = flapAngle > 0 ? 1 : 0;
  wings[1]->wingMatrix = beat * mirrorMatrix;
  wings[1]->flag = flapAngle < 0 ? 1 : 0;

  // Forward along the heading, climbing (negative: up the picture) at the climb rate.
  const D3DXVECTOR3 forward{flightSpeed.current, 0, 0};
  D3DXVECTOR3 velocity;
  D3DXVec3TransformCoord(&velocity, &forward, &headingMatrix);
  velocity.y = climb.current;
  position = position + velocity * m;
  position.z = 0;
  world = world * Translation(position.x, position.y, position.z);

  climb.Advance(m);
  bank.Advance(m);
  heading.Advance(m);
  flightSpeed.Advance(m);
  Steer(description_->motionTime);
  frame.world = sizeMatrix * world;
}

void AC_Butterfly::Steer(float motionTime) {
  const QV_ButterflyConstructor& d = *description_;
  const float w = d.PictureWidth(), h = d.PictureHeight();
  // Out of the top: glide down; out of the bottom: flap up; out of a side: turn back fast.
  if (d.topFraction * h > position.y) {
    requestedMode = 1;
    climb.SetTarget(100, 0);
  } else if (d.bottomFraction * h < position.y) {
    requestedMode = 0;
    climb.SetTarget(-190, 0);
  }
  if (d.leftFraction * w > position.x) {
    heading.SetTarget(0, 350);
    flightSpeed.SetTarget(300, 0);
  } else if (d.rightFraction * w < position.x) {
    heading.SetTarget(-180, 350);
    flightSpeed.SetTarget(300, 0);
  }

  if (requestedMode == flightMode) {
    if (motionTime - lastDecision <= 0.25f) return;
    switch (CrtRand() % 5) {
      case 0:
        requestedMode = 0;
        climb.SetTarget(RandomRange(-190, 0), 0);
        break;
      case 1:
        requestedMode = 1;
        climb.SetTarget(RandomRange(100, 150), 0);
        break;
      case 2:
        requestedMode = 0;
        flightSpeed.SetTarget(RandomRange(-25, 300), 0);
        break;
      default:
        // Turn round only while flapping and not already turning.
        if (flightMode == 0 && heading.current == heading.target) {
          const int c = CrtRand();
          const float rate = RandomRange(50, 350);
          if (c % 2 == 0) {
            heading.SetTarget(RandomRange(155, 205), rate);
          } else {
            heading.SetTarget(RandomRange(-25, 25), rate);
          }
        }
        break;
    }
    lastDecision = motionTime;
  } else if (requestedMode == 1) {
    // A glide asked for while flapping: finish the down stroke, then hold the wings.
    flapMax = 0;
    if (flapAngle < flapMin * 0.5f) {
      flightMode = 1;
      flapSpeed = -std::fabs(flapSpeed) / 100;
    }
  } else if (requestedMode == 0) {
    // Flapping asked for while gliding: beat again at a speed that suits the flight speed.
    flightMode = 0;
    flapMax = -flapMin;
    flapSpeed = flightSpeed.current > 20 ? RandomRange(-160, flightSpeed.current / 3 - 50) : 160;
  }
}

}  // namespace lumen
