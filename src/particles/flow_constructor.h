// Flows: particles drifting in one common direction at one speed, wandering
// sideways, and handled at each edge of the bounds by an edge behaviour of
// their own: wrap to the opposite edge with a fade, bounce, or wait outside
// and come back. Rain is a flow of twinkling drops falling straight down.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "particles/particle_system.h"

namespace lumen {

class QV_FlowConstructor;

// One edge of a flow's bounds and what happens to particles that reach it.
class QV_BoundControl : public QV_IOF_Item {
 public:
  enum Edge : int32_t { kTop = 0, kBottom = 1, kLeft = 2, kRight = 3 };
  enum Mode : int32_t { kWrap = 0, kBounce = 1, kReturn = 2 };

  SectionTag& HeadTag() override { return tag_; }
  void Persist(FieldVisitor& v) override;

  // Handles a particle at this edge; true when this edge took it this frame
  // (the later edges are skipped).
  bool EdgeStep(QV_FlowConstructor& flow, Particle& p) const;

  int32_t edgeIndex = -1;  // assigned by the owning flow
  MediaParamT<int32_t> mode{kWrap};
  MediaParamT<uint32_t> fadeOutTime{0};  // milliseconds
  MediaParamT<uint32_t> fadeInTime{0};
  MediaParamT<uint32_t> delayMin{0};
  MediaParamT<uint32_t> delayMax{0};

 private:
  bool Outside(const QV_FlowConstructor& flow, const Particle& p) const;
  bool Touching(const QV_FlowConstructor& flow, const Particle& p) const;
  bool Vertical() const { return edgeIndex == kTop || edgeIndex == kBottom; }
  // A random pause of delayMin..delayMax from now; the particle stops.
  void Pause(const QV_FlowConstructor& flow, Particle& p) const;
  SectionTag tag_{u"QV_BoundControl", 1};
};

class QV_FlowConstructor : public QV_ParticleSystemCtrl {
 public:
  enum Orientation : int32_t { kFixed = 0, kTurned = 1, kMirroredByX = 2, kFlippedByY = 3 };

  QV_FlowConstructor();
  QV_FlowConstructor(const QV_FlowConstructor& other);
  SectionTag& HeadTag() override { return flowTag_; }
  void Persist(FieldVisitor& v) override { PersistFlow(v); }
  std::unique_ptr<QV_ParticleSystemCtrl> Clone() const override { return std::make_unique<QV_FlowConstructor>(*this); }

  void InitParticle(Particle& p) override;
  void MoveParticle(Particle& p) override;
  // While the timeline fades, fewer particles are drawn rather than all dimmed.
  uint32_t VisibleCount() const override;
  // Size, colour and (by orientation) the axes of a particle.
  void ShapeParticle(Particle& p) const;

  MediaParamT<uint32_t> flowAngle{0};  // degrees, counter-clockwise on screen from +x
  MediaFloat<uint32_t> spread{0, 3.0f, 0.0f};
  MediaFloat<uint32_t> changeRate{0, 0.25f, 0.0f};
  float speed = 0;  // pixels per motion second
  MediaParamT<int32_t> orientation{kFixed};
  std::array<QV_BoundControl, 4> edges;  // top, bottom, left, right

  // Made from flowAngle (and speed, read only then).
  D3DXMATRIX rotation;
  D3DXVECTOR4 direction, across;

  // Version-2 records store a turn flag in place of the orientation; kept as read.
  int32_t legacyTurnFlag = 0;

 protected:
  // The flow's own fields, the edges, then the sprite section.
  void PersistFlow(FieldVisitor& v);
  SectionTag flowTag_{u"QV_FlowConstructor", 4};

 private:
  void BindDirection();
  void OnFlowAngle(const uint32_t& degrees);
  std::unique_ptr<QV_FunLightCtrl<uint32_t, QV_FlowConstructor>> angleObserver_;
};

class QV_RainConstructor final : public QV_FlowConstructor {
 public:
  QV_RainConstructor();
  SectionTag& HeadTag() override { return rainTag_; }
  void Persist(FieldVisitor& v) override;
  std::unique_ptr<QV_ParticleSystemCtrl> Clone() const override { return std::make_unique<QV_RainConstructor>(*this); }

  void InitParticle(Particle& p) override;
  void MoveParticle(Particle& p) override;

 private:
  SectionTag rainTag_{u"QV_RainConstructor", 1};
};

}  // namespace lumen
