// Sparkles: small glints drifting slowly, twinkling between alphaMin and
// alphaMax and stretching as they brighten; a glint that fades out appears
// again somewhere else.
#pragma once

#include "particles/particle_system.h"

namespace lumen {

class QV_SparkleConstructor final : public QV_ParticleSystemCtrl {
 public:
  QV_SparkleConstructor();
  SectionTag& HeadTag() override { return tag_; }
  void Persist(FieldVisitor& v) override { PersistSpriteProp(v); }
  std::unique_ptr<QV_ParticleSystemCtrl> Clone() const override {
    return std::make_unique<QV_SparkleConstructor>(*this);
  }

  void InitParticle(Particle& p) override;
  void MoveParticle(Particle& p) override;

 private:
  SectionTag tag_{u"QV_SparkleConstructor", 1};
};

}  // namespace lumen
