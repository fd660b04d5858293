// Fog: large soft puffs drifting inside their bounds, bouncing back at the
// edges, each turning slowly by a small angle of its own every frame and
// breathing between alphaMin and alphaMax.
#pragma once

#include "particles/particle_system.h"

namespace lumen {

class QV_FogConstructor final : public QV_ParticleSystemCtrl {
 public:
  QV_FogConstructor();
  SectionTag& HeadTag() override { return tag_; }
  void Persist(FieldVisitor& v) override;
  std::unique_ptr<QV_ParticleSystemCtrl> Clone() const override { return std::make_unique<QV_FogConstructor>(*this); }

  void InitParticle(Particle& p) override;
  void MoveParticle(Particle& p) override;

  float maxSpeedX = 40, maxSpeedY = 40;

 private:
  SectionTag tag_{u"QV_FogConstructor", 1};
};

}  // namespace lumen
