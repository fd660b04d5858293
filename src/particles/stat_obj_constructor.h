// Still pictures placed on the slide: one sprite in a rectangle, turned by
// an angle (its rectangle becomes the turned sprite's bounding box), drawn
// with the picture's frames or its sheet animation. Flowers sway about their
// base; discharges jump between random sheet frames.
#pragma once

#include "particles/particle_system.h"

namespace lumen {

class QV_StatObjConstructor : public QV_ParticleSystemCtrl {
 public:
  QV_StatObjConstructor() = default;
  QV_StatObjConstructor(const QV_StatObjConstructor&) = default;
  SectionTag& HeadTag() override { return statTag_; }
  void Persist(FieldVisitor& v) override { PersistStatObj(v); }
  std::unique_ptr<QV_ParticleSystemCtrl> Clone() const override {
    return std::make_unique<QV_StatObjConstructor>(*this);
  }
  // As every particle system, and the live object is marked static.
  std::unique_ptr<QV_ABObj> CreateLiveObject(SceneContext& scene) const override;

  void InitParticle(Particle& p) override;
  // The four corners of the rectangle.
  void GetViewQuad(const PictureMetrics& metrics, ViewCorner out[4]) const override;

  MediaRectangle rectangle;
  MediaParamT<uint32_t> angle{0};  // degrees, clockwise on screen
  D3DXMATRIX rotation;             // of the angle, made by InitParticle

  // Version-1 records keep the two mirror flags here; kept as read so the
  // record is written back as it was.
  int32_t legacyMirrorVertical = 0, legacyMirrorHorizontal = 0;

 protected:
  // The still picture's own fields, then the sprite section.
  void PersistStatObj(FieldVisitor& v);
  float CentreX() const;
  float CentreY() const;
  SectionTag statTag_{u"QV_StatObjConstructor", 2};
};

class QV_FlowerConstructor final : public QV_StatObjConstructor {
 public:
  QV_FlowerConstructor();
  SectionTag& HeadTag() override { return flowerTag_; }
  void Persist(FieldVisitor& v) override;
  std::unique_ptr<QV_ParticleSystemCtrl> Clone() const override {
    return std::make_unique<QV_FlowerConstructor>(*this);
  }

  void MoveParticle(Particle& p) override;
  uint32_t SpriteColor(uint32_t argb) const override { return PlantSpriteColor(*this, argb); }

  float swingAmplitude = 1.5f;  // degrees

 private:
  SectionTag flowerTag_{u"QV_FlowerConstructor", 1};
};

class QV_DischargeConstructor final : public QV_StatObjConstructor {
 public:
  SectionTag& HeadTag() override { return dischargeTag_; }
  void Persist(FieldVisitor& v) override;
  std::unique_ptr<QV_ParticleSystemCtrl> Clone() const override {
    return std::make_unique<QV_DischargeConstructor>(*this);
  }

  // A random sheet frame other than `frame`; with fewer than two frames there
  // is no other, and the frame stays.
  uint32_t NextFrame(uint32_t frame) const override;

 private:
  SectionTag dischargeTag_{u"QV_DischargeConstructor", 1};
};

}  // namespace lumen
