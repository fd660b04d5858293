// Particle systems drawn through an effect: the electric arc (a glow
// system), the explosion and the text (effect systems).
#pragma once

#include <vector>

#include "document/render_target_pair.h"
#include "particles/particle_system.h"

namespace lumen {

class Effect;
class Font;
class Texture;
class QV_2D_Light;

class QV_FXParticleSystemCtrl : public QV_ParticleSystemCtrl {
 public:
  QV_HLSLEffectFile effect;
  std::shared_ptr<Effect> effectObject;  // resolved on the live clone

 protected:
  void PersistFxSystem(FieldVisitor& v);

 private:
  SectionTag fxTag_{u"QV_FXParticleSystemCtrl", 1};
};

class QV_GlowEffectCtrl : public QV_FXParticleSystemCtrl {
 public:
  // Builds a QV_GlowingObj around a clone.
  std::unique_ptr<QV_ABObj> CreateLiveObject(SceneContext& scene) const override;
  // The picture link the sprites are drawn with (the arc picks it by variant).
  virtual void ChoosePicture() {}
  // Runs every frame before the particles move.
  virtual void PrepareGlow() {}

  MediaParamT<uint32_t> glowColor{0};
  UINTSclaleTo<float> glowStrength{100, 0.01f, 0.0f};

 protected:
  void PersistGlow(FieldVisitor& v);

 private:
  SectionTag glowTag_{u"QV_GlowEffectCtrl", 1};
};

struct ArcSegment {
  D3DXVECTOR3 centre, direction, normal;
  float length = 0;
};

class QV_DischargeFXConstructor final : public QV_GlowEffectCtrl {
 public:
  QV_DischargeFXConstructor();
  SectionTag& HeadTag() override { return tag_; }
  void Persist(FieldVisitor& v) override;
  std::unique_ptr<QV_ParticleSystemCtrl> Clone() const override {
    return std::make_unique<QV_DischargeFXConstructor>(*this);
  }
  void InitParticle(Particle& p) override;
  void MoveParticle(Particle& p) override;
  // Picture 95 of the library for variant 1, otherwise 98.
  void ChoosePicture() override;
  // Before the particles move: a new shape every 0.1 s of motion time.
  void PrepareGlow() override;
  // `count` segments from start to end, each turned aside by up to jitter.
  std::vector<ArcSegment> NewShape(size_t count) const;

  MediaParamT<D3DXVECTOR3> start, end;
  UINTSclaleTo<float> jitter{50, 0.01f, 0.0f};
  MediaParamT<int32_t> variant{1};
  UINTSclaleTo<float> flickerTime{100, -0.001f, 0.1f};
  UINTSclaleTo<float> morphSpeed{50, 0.1f, 0.0f};
  std::vector<ArcSegment> oldArc, newArc;
  uint32_t segmentIndex = 0;
  float lastShapeTime = 0;
  bool newShape = true;

 private:
  SectionTag tag_{u"QV_DischargeFXConstructor", 1};
};

class QV_StatBaseFXCtrl : public QV_FXParticleSystemCtrl {
 public:
  // Builds a QV_FXObj around a clone.
  std::unique_ptr<QV_ABObj> CreateLiveObject(SceneContext& scene) const override;
  // Resolves the effect (our own of `FallbackEffectId` when the link names
  // none the store can give) and the textures; runs once on the live clone.
  virtual void ReloadEffect(SceneContext& scene);
  // Sets the effect's parameters before the quad is drawn; false: nothing to draw.
  virtual bool PrepareEffect(SceneContext& scene, QV_2D_Light& layer) = 0;
  virtual uint32_t FallbackEffectId() const = 0;
  // Device loss on the live clone: the effect (ours when it is a fallback,
  // which the store does not look after) lets go of its bound textures;
  // members drop and remake targets of their own.
  virtual void ReleaseDeviceObjects();
  virtual void RestoreDeviceObjects(SceneContext& scene);

  MediaParamT<D3DXVECTOR3> position;
  MediaParamT<uint32_t> boxHeight{0}, boxWidth{0};

 protected:
  void PersistStatBase(FieldVisitor& v);

 private:
  SectionTag baseFxTag_{u"QV_BaseFXCtrl", 1};
  SectionTag statTag_{u"QV_StatBaseFXCtrl", 2};
};

class QV_ExplosionConstructor final : public QV_StatBaseFXCtrl {
 public:
  QV_ExplosionConstructor();
  SectionTag& HeadTag() override { return tag_; }
  void Persist(FieldVisitor& v) override;
  std::unique_ptr<QV_ParticleSystemCtrl> Clone() const override { return std::make_unique<QV_ExplosionConstructor>(*this); }
  void MoveParticle(Particle& p) override;
  void ResetTime() override;
  void ReloadEffect(SceneContext& scene) override;
  bool PrepareEffect(SceneContext& scene, QV_2D_Light& layer) override;
  uint32_t FallbackEffectId() const override;
  // The next noise offset: drawn freely, or the shiftCounter-th of the seeded sequence.
  void NextShift();

  UINTSclaleTo<float> noiseA{21, -0.01f, 1.0f}, noiseB{15, 0.01f, 0.0f}, noiseC{42, 0.01f, 0.0f};
  MediaDirection driftDirection{0};
  MediaSpeedParam driftSpeed{50, 0.005f, 0.0f};
  MediaParamT<uint32_t> seed;
  MediaParamT<int32_t> randomShifts;
  MediaParamT<uint32_t> color2;
  std::shared_ptr<Texture> gradientTexture, noiseTexture;
  uint32_t oldTimeline[5] = {};  // version 1: a … e, kept to be written back
  float shift[2] = {0, 0}, nextShift[2] = {0, 0};
  float lastWholeSecond = 0;
  int32_t shiftCounter = 1;

 private:
  OldTimelineRecord oldRecord_;
  SectionTag tag_{u"QV_ExplosionConstructor", 2};
};

class QV_StaticTextConstructor final : public QV_StatBaseFXCtrl {
 public:
  QV_StaticTextConstructor();
  SectionTag& HeadTag() override { return tag_; }
  void Persist(FieldVisitor& v) override;
  std::unique_ptr<QV_ParticleSystemCtrl> Clone() const override { return std::make_unique<QV_StaticTextConstructor>(*this); }
  void MoveParticle(Particle& p) override;
  // The text layout flags of the alignments.
  uint32_t DrawTextFlags() const;
  // The box's target and the font, made anew (none for an empty box).
  void ReloadEffect(SceneContext& scene) override;
  // The text drawn white into the box's target, which the quad then shows.
  bool PrepareEffect(SceneContext& scene, QV_2D_Light& layer) override;
  uint32_t FallbackEffectId() const override;
  void ReleaseDeviceObjects() override;
  void RestoreDeviceObjects(SceneContext& scene) override;

  MediaParamT<int32_t> verticalAlign, horizontalAlign;
  MediaParamT<qv_string> text;
  FontMediaParam font;
  uint32_t oldTimeline[4] = {};  // version 1: a … d, kept to be written back
  std::shared_ptr<Font> fontObject;
  RenderTargetPair textTarget;

 private:
  OldTimelineRecord oldRecord_;
  SectionTag tag_{u"QV_StaticTextConstructor", 2};
};

}  // namespace lumen
