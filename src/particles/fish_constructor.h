// Swimmers: fish wander through their bounds, turning only once they have
// left it completely; birds do the same but never slow down to a hover;
// ghosts drift like fish and fade with their timeline, re-appearing at fresh
// places after each hidden period.
#pragma once

#include "particles/particle_system.h"

namespace lumen {

class QV_FishConstructor : public QV_ParticleSystemCtrl {
 public:
  QV_FishConstructor() = default;
  QV_FishConstructor(const QV_FishConstructor&) = default;
  SectionTag& HeadTag() override { return fishTag_; }
  void Persist(FieldVisitor& v) override { PersistFish(v); }
  std::unique_ptr<QV_ParticleSystemCtrl> Clone() const override { return std::make_unique<QV_FishConstructor>(*this); }

  void InitParticle(Particle& p) override;
  void MoveParticle(Particle& p) override;

  float maxSpeedX = 80, maxSpeedY = 50;  // pixels per motion second

 protected:
  // The fish's own fields, then the sprite section.
  void PersistFish(FieldVisitor& v);
  SectionTag fishTag_{u"QV_FishConstructor", 1};
};

class QV_BirdConstructor final : public QV_FishConstructor {
 public:
  SectionTag& HeadTag() override { return birdTag_; }
  void Persist(FieldVisitor& v) override;
  std::unique_ptr<QV_ParticleSystemCtrl> Clone() const override { return std::make_unique<QV_BirdConstructor>(*this); }

  void MoveParticle(Particle& p) override;

 private:
  SectionTag birdTag_{u"QV_BirdConstructor", 1};
};

class QV_GhostConstructor final : public QV_FishConstructor {
 public:
  QV_GhostConstructor();
  SectionTag& HeadTag() override { return ghostTag_; }
  void Persist(FieldVisitor& v) override;
  // Ghosts of the first version fade in and out on a cycle of their own;
  // the clone gets that timeline, the stored description keeps its values.
  std::unique_ptr<QV_ParticleSystemCtrl> Clone() const override;

  void InitParticle(Particle& p) override;
  void MoveParticle(Particle& p) override;

 private:
  SectionTag ghostTag_{u"QV_GhostConstructor", 2};
};

}  // namespace lumen
