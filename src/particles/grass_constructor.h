// Grass: blades standing on the bottom edge of the bounds, each swaying
// about its root with a phase of its own and a wave running across the
// picture.
#pragma once

#include "particles/particle_system.h"

namespace lumen {

class QV_GrassConstructor final : public QV_ParticleSystemCtrl {
 public:
  QV_GrassConstructor();
  SectionTag& HeadTag() override { return tag_; }
  void Persist(FieldVisitor& v) override;
  std::unique_ptr<QV_ParticleSystemCtrl> Clone() const override { return std::make_unique<QV_GrassConstructor>(*this); }

  void InitParticle(Particle& p) override;
  void MoveParticle(Particle& p) override;
  uint32_t SpriteColor(uint32_t argb) const override { return PlantSpriteColor(*this, argb); }

  float swingAmplitude = 3.0f;  // degrees

 private:
  SectionTag tag_{u"QV_GrassConstructor", 1};
};

}  // namespace lumen
