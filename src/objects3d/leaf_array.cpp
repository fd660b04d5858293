#include "objects3d/leaf_array.h"

#include <cmath>

#include "document/doc_res_manager.h"
#include "objects3d/object3d_ctrl.h"
#include "platform/crt_rand.h"
#include "scene/slide_layer.h"

namespace lumen {

DriftDirection::DriftDirection(const DriftDirection& other)
    : MediaParamT<uint32_t>(other), forward(other.forward), side(other.side) {
  ctrl_.Bind(this);
}

void DriftDirection::UpdateVectors() {
  const D3DXVECTOR3 unitX{1, 0, 0};
  const uint32_t angle = Value();
  const D3DXMATRIX forwardTurn = RotationZ(DegreesToRadians(static_cast<float>(angle)));
  const D3DXMATRIX sideTurn = RotationZ(DegreesToRadians(static_cast<float>(angle + 90)));
  D3DXVec3Transform(&forward, &unitX, &forwardTurn);
  D3DXVec3Transform(&side, &unitX, &sideTurn);
  // Angles count anticlockwise on the screen, where y grows downwards.
  forward.y = -forward.y;
  side.y = -side.y;
}

void QV_3D_in_2D_array_Constructor::Persist(FieldVisitor& v) {
  v.String("leadingName", leadingName);
  VisitParam(v, "leafCount", leafCount);
  v.Resource("meshRecord", meshRecord);
  v.Resource("textureRecord", textureRecord);
  VisitParam(v, "leafSize", parameters.leafSize);
  VisitParam(v, "driftSpeed", parameters.driftSpeed);
  VisitParam(v, "driftSpread", parameters.driftSpread);
  VisitParam(v, "wobbleRate", parameters.wobbleRate);
  VisitParam(v, "spinSpeed", parameters.spinSpeed);
  VisitParam(v, "driftAngle", parameters.direction);
  PersistDescription(v);
}

std::unique_ptr<QV_ABObj> QV_3D_in_2D_array_Constructor::CreateLiveObject(SceneContext& scene) const {
  return std::make_unique<QV_3D_in_2D_array>(scene, std::make_unique<QV_3D_in_2D_array_Constructor>(*this));
}

QV_3D_in_2D_array::QV_3D_in_2D_array(SceneContext& scene, std::unique_ptr<QV_3D_in_2D_array_Constructor> description)
    : QV_ABObj(std::move(description)) {
  const auto& d = static_cast<const QV_3D_in_2D_array_Constructor&>(Description());
  field_.params = &d.parameters;
  field_.metrics = &scene.metrics;
  if (scene.store && scene.store->GetDevice()) {
    node_.texture = scene.store->CreateTexture(d.textureRecord).texture;
    // A record that is no mesh leaves the node without buffers: it draws nothing.
    node_.TakeMesh(scene.store->MeshOfBytes(d.meshRecord.data.span()));
  }
  while (node_.children.size() < d.leafCount.Value()) {
    auto copy = std::make_unique<QV_Frame>();
    copy->boundingRadius = node_.boundingRadius;
    copy->boundingCenter = node_.boundingCenter;
    copy->controller = std::make_unique<QV_LeafFallAnim>(&field_);
    // The copy turns about the centre of its bounding sphere.
    const D3DXVECTOR3& c = node_.boundingCenter;
    copy->local = Translation(-c.x, -c.y, -c.z);
    node_.children.push_back(std::move(copy));
  }
}

void QV_3D_in_2D_array::Update(SceneContext& scene, float objectTime) {
  (void)scene;
  field_.clock = objectTime;
  node_.world = node_.local;
  for (const auto& copy : node_.children) copy->UpdateWorld(&node_.world);
}

void QV_3D_in_2D_array::Render(SceneContext& scene, QV_2D_Light& layer) { layer.DrawTwoSidedMesh(scene, node_); }

QV_SreamAnim::QV_SreamAnim(const LeafField* field) : field_(field) {
  const float x = RandomUnit() * field->Width();
  const float y = RandomUnit() * field->Height();
  driftMatrix = Translation(x, y, 0);
  sideFactor = RandomUnit() * 2 - 1;
  driftRate = RandomUnit() * 0.06f + 0.07f;
}

void QV_SreamAnim::Animate(QV_Frame& frame) {
  DriftStep();
  frame.world = frame.local * driftMatrix;
}

void QV_SreamAnim::DriftStep() {
  const LeafParams& p = *field_->params;
  const float w = field_->Width(), h = field_->Height();
  const float t = field_->clock;
  step = std::fabs(t - lastClock);
  lastClock = t;
  if (step > 0.2f) step = 0.2f;

  const float half = static_cast<float>(p.leafSize.Value()) * 0.5f;
  const float s = sideFactor * static_cast<float>(p.driftSpread.Value()) * 0.02f;
  const float dirX = p.direction.forward.x + p.direction.side.x * s;
  const float dirY = p.direction.forward.y + p.direction.side.y * s;
  const float k = static_cast<float>(p.driftSpeed.Value()) * driftRate * step * 50;
  const float vx = dirX * k, vy = dirY * k;

  // A copy that has left through the edge it drifts towards comes back at
  // the opposite one, somewhere along it; it does not move in that step.
  float& x = driftMatrix.m[3][0];
  float& y = driftMatrix.m[3][1];
  if (vy > 0 && y > h + half) {
    x = RandomRange(0, w);
    y = -half;
  } else if (vy < 0 && y < -half) {
    x = RandomRange(0, w);
    y = h + half;
  } else if (vx > 0 && x > w + half) {
    x = -half;
    y = RandomRange(0, h);
  } else if (vx < 0 && x < -half) {
    x = w + half;
    y = RandomRange(0, h);
  } else {
    x = x + vx;
    y = y + vy;
  }

  // Now and then the sideways factor may change (never with wobbleRate 0).
  if (const uint32_t wobble = p.wobbleRate.Value(); wobble != 0) {
    if ((t - lastSideChange) * static_cast<float>(p.driftSpeed.Value()) * 0.1f > 100.0f / static_cast<float>(wobble)) {
      lastSideChange = t;
      if (CrtRand() % 2 == 1) sideFactor = RandomRange(-1, 1);
    }
  }
}

QV_LeafFallAnim::QV_LeafFallAnim(const LeafField* field) : QV_SreamAnim(field) {
  for (Spin& spin : tumble) {
    const float sign = CrtRand() % 2 == 1 ? -1.0f : 1.0f;
    spin.speed = (RandomUnit() * 3 + 7) * sign;
    spin.angle = spin.speed;
  }
  for (Spin& spin : sway) {
    float k = 0;
    if (CrtRand() % 2 == 1) k = CrtRand() % 2 == 1 ? -1.0f : 1.0f;
    spin.speed = (RandomUnit() * 4 + 3) * k;
    spin.angle = spin.speed;
  }
}

void QV_LeafFallAnim::Animate(QV_Frame& frame) {
  DriftStep();
  const LeafParams& p = *field_->params;
  // The bounding sphere is scaled to a radius of leafSize / 2 (a node without a mesh has none).
  const float sc = frame.boundingRadius > 0 ? static_cast<float>(p.leafSize.Value()) * 0.5f / frame.boundingRadius : 0.0f;
  const auto spin = static_cast<float>(p.spinSpeed.Value());
  const auto spread = static_cast<float>(p.driftSpread.Value());
  for (Spin& s : tumble) s.angle += s.speed * step * spin * 0.4f;
  for (Spin& s : sway) s.angle += s.speed * step * spread * 0.4f;
  const auto rad = [](const Spin& s) { return DegreesToRadians(s.angle); };
  // Tumble about the copy's own centre, then swing the copy on a 50-pixel
  // arm turned by the two sway angles; the projection drops z, so only the
  // arm's sideways part shows.
  const D3DXMATRIX m = Scaling(sc, sc, sc) * RotationX(rad(tumble[0])) * RotationZ(rad(tumble[2])) *
                       RotationY(rad(tumble[1])) * (Translation(0, 0, 50) * RotationY(rad(sway[0]))) *
                       RotationX(rad(sway[1])) * driftMatrix;
  frame.world = frame.local * m;
}

}  // namespace lumen
