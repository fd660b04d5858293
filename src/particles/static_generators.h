// Generators placed at one position of the slide: a smoke emitter, a single
// picture in a four-corner frame that sways (plant) or plays its frames
// (static animation), and a ring of rays turning about a centre.
#pragma once

#include <array>
#include <initializer_list>
#include <vector>

#include "particles/tex_generator.h"

namespace lumen {

class QV_StaticGenerator : public QV_TexParticleGenerator {
 public:
  MediaParamT<D3DXVECTOR3> position;

 protected:
  void PersistStatic(FieldVisitor& v);

 private:
  SectionTag staticTag_{u"QV_StaticGenerator", 1};
};

// One puff of an emitter and what changes it every step.
struct EmittedParticle {
  enum class Op { kMove, kGrow, kFadeIn, kFadeOut, kSpin };
  struct Modifier {
    Op op;
    float a = 0, b = 0;
  };
  // The modifiers in the order they apply, held in the puff itself: an
  // emitter makes and drops thousands of puffs a second, and a list on the
  // heap would cost an allocation for each and a pointer chase every step.
  class Modifiers {
   public:
    static constexpr size_t kCapacity = 5;
    Modifiers() = default;
    Modifiers(std::initializer_list<Modifier> list) { *this = list; }
    Modifiers& operator=(std::initializer_list<Modifier> list) {
      count_ = 0;
      for (const Modifier& m : list)
        if (count_ < kCapacity) items_[count_++] = m;
      return *this;
    }
    const Modifier* begin() const { return items_.data(); }
    const Modifier* end() const { return items_.data() + count_; }
    size_t size() const { return count_; }

   private:
    std::array<Modifier, kCapacity> items_{};
    size_t count_ = 0;
  };
  float lifeLeft = -1;
  D3DXVECTOR3 position, velocity{0, -200, 0}, acceleration;
  D3DXVECTOR3 axisU{1, 0, 0}, axisV{0, 1, 0};
  float size = 100;
  float alpha = 1;
  Modifiers modifiers;
  void Step(float dt);
};

// An emitter: particles at a rate, each living lifeTime seconds. It keeps
// the generator position itself (its record has no static-generator record).
class QV_ParticleOriginGenerator : public QV_TexParticleGenerator {
 public:
  QV_ParticleOriginGenerator();
  QV_ParticleOriginGenerator(const QV_ParticleOriginGenerator&) = default;
  UINTSclaleTo<float> lifeTime{0, 0.04f, 0.0f};
  MediaParamT<uint32_t> rate;
  MediaParamT<uint32_t> emitSize;
  MediaSector emitSector;
  MediaSpeedParam emitSpeed{0, 0.02f, 0.0f};
  MediaParamT<D3DXVECTOR3> position;
  std::vector<EmittedParticle> particles;
  float emitDebt = 0;

  virtual void Emit();
  void StepEmitter(float dt);

 protected:
  void PersistEmitterFields(FieldVisitor& v);
};

class QV_Smoke final : public QV_ParticleOriginGenerator {
 public:
  QV_Smoke();
  SectionTag& HeadTag() override { return tag_; }
  void Persist(FieldVisitor& v) override;
  std::unique_ptr<QV_TexParticleGenerator> Clone() const override { return std::make_unique<QV_Smoke>(*this); }
  void Emit() override;
  void InitBrush(SceneContext& scene, QV_ParticlesObj& object) override;
  void UpdateBrush(SceneContext& scene, float time, QV_ParticlesObj& object) override;
  void RenderBrush(SceneContext& scene, QV_2D_Light& layer, QV_ParticlesObj& object) override;

  UINTSclaleTo<float> wind{50, 2.0f, -100.0f};

 private:
  SectionTag tag_{u"QV_Smoke", 1};
};

class QV_SingleRectGN : public QV_StaticGenerator {
 public:
  MediaQuad frame;
  float oldFloats[2] = {0, 0};  // version 1 only: read, kept, written back
  void InitBrush(SceneContext& scene, QV_ParticlesObj& object) override;

 protected:
  void PersistRect(FieldVisitor& v);

 private:
  SectionTag rectTag_{u"QV_SingleRectGN", 2};
};

class QV_Plant final : public QV_SingleRectGN {
 public:
  SectionTag& HeadTag() override { return tag_; }
  void Persist(FieldVisitor& v) override;
  std::unique_ptr<QV_TexParticleGenerator> Clone() const override { return std::make_unique<QV_Plant>(*this); }
  // A plant that names no effect (or one we cannot resolve) sways with ours.
  void InitBrush(SceneContext& scene, QV_ParticlesObj& object) override;
  void UpdateBrush(SceneContext& scene, float time, QV_ParticlesObj& object) override;
  void RenderBrush(SceneContext& scene, QV_2D_Light& layer, QV_ParticlesObj& object) override;

  MediaSpeedParam swaySpeed{0, 0.02f, 0.0f};
  UINTSclaleTo<float> frequency{0, 0.1f, 0.0f};
  UINTSclaleTo<float> windMagnitude{0, 0.002f, 0.0f};
  UINTSclaleTo<float> bendMagnitude{0, 0.002f, 0.0f};

 private:
  SectionTag tag_{u"QV_Plant", 1};
};

class QV_StaticAnimation final : public QV_SingleRectGN {
 public:
  QV_StaticAnimation();
  SectionTag& HeadTag() override { return tag_; }
  void Persist(FieldVisitor& v) override;
  std::unique_ptr<QV_TexParticleGenerator> Clone() const override { return std::make_unique<QV_StaticAnimation>(*this); }
  void UpdateBrush(SceneContext& scene, float time, QV_ParticlesObj& object) override;
  void RenderBrush(SceneContext& scene, QV_2D_Light& layer, QV_ParticlesObj& object) override;

  MediaSpeedParam playSpeed{0, 0.01f, 0.0f};
  MediaParamT<int32_t> reverse;
  float lastSwitch = 0;

 private:
  SectionTag tag_{u"QV_StaticAnimation", 1};
};

class QV_RadialRays final : public QV_StaticGenerator {
 public:
  SectionTag& HeadTag() override { return tag_; }
  void Persist(FieldVisitor& v) override;
  std::unique_ptr<QV_TexParticleGenerator> Clone() const override { return std::make_unique<QV_RadialRays>(*this); }
  void InitBrush(SceneContext& scene, QV_ParticlesObj& object) override;
  void UpdateBrush(SceneContext& scene, float time, QV_ParticlesObj& object) override;
  void RenderBrush(SceneContext& scene, QV_2D_Light& layer, QV_ParticlesObj& object) override;
  void BuildRays(SceneContext& scene);

  MediaParamT<uint32_t> rayLength, rayWidth, rayCount;
  MediaParamT<int32_t> pictureIndex, irregular;
  MediaParamT<uint32_t> seed;
  UINTSclaleTo<float> lengthSpread{0, -0.01f, 1.0f};
  MediaSpeedParam turnSpeed{0, 0.02f, 0.0f};
  MediaParamT<int32_t> turnMode;
  UINTSclaleTo<float> minScale{0, -0.01f, 1.0f};
  UINTSclaleTo<float> swingAmplitude{0, 0.02f, 0.0f};
  D3DXMATRIX rotation;
  float turnAngle = 0;  // the angle of `rotation`, radians

 private:
  SectionTag tag_{u"QV_RadialRays", 1};
};

}  // namespace lumen
