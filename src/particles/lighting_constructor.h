// Lightning flashes: each particle is a flash that appears at a random place
// inside the bounds, slightly tilted and randomly mirrored, flickers for a
// moment, fades, and waits a random hidden time of the timeline before the
// next strike.
#pragma once

#include "particles/particle_system.h"

namespace lumen {

class QV_LightingConstructor final : public QV_ParticleSystemCtrl {
 public:
  QV_LightingConstructor();
  SectionTag& HeadTag() override { return tag_; }
  void Persist(FieldVisitor& v) override { PersistSpriteProp(v); }
  std::unique_ptr<QV_ParticleSystemCtrl> Clone() const override {
    return std::make_unique<QV_LightingConstructor>(*this);
  }

  void InitParticle(Particle& p) override;
  void MoveParticle(Particle& p) override;
  // Flashes ignore the timeline's opacity.
  uint32_t SpriteColor(uint32_t argb) const override { return argb; }

 private:
  SectionTag tag_{u"QV_LightingConstructor", 1};
};

}  // namespace lumen
