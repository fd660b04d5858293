// God rays: tall beams of light spanning the scene's height, leaning by the
// ray angle, drifting slowly sideways and twinkling; a ray that fades out
// comes back at another place.
#pragma once

#include "particles/particle_system.h"

namespace lumen {

class QV_GodRayConstructor final : public QV_ParticleSystemCtrl {
 public:
  SectionTag& HeadTag() override { return tag_; }
  void Persist(FieldVisitor& v) override;
  std::unique_ptr<QV_ParticleSystemCtrl> Clone() const override { return std::make_unique<QV_GodRayConstructor>(*this); }

  void InitParticle(Particle& p) override;
  void MoveParticle(Particle& p) override;

  MediaParamT<uint32_t> rayAngle{80};  // degrees; 90 is upright

 private:
  SectionTag tag_{u"QV_GodRayConstructor", 1};
};

}  // namespace lumen
