// Brushes that replay points an author painted: each point a dab of a
// picture. The bling makes its points grow, shrink and turn; twinkling stars
// flicker; the custom air brush plays an animated picture as its dab. Point
// animation is done by small processes that change a point's values.
#pragma once

#include <memory>
#include <vector>

#include "particles/tex_generator.h"

namespace lumen {

struct BrushPoint;

class PProcess {
 public:
  virtual ~PProcess() = default;
  // Steps the point's values; false when the point's life is over.
  virtual bool Step(float dt, BrushPoint& point) = 0;
  virtual std::unique_ptr<PProcess> Clone() const = 0;
};

struct BrushPoint {
  D3DXVECTOR3 position;
  float values[3] = {0, 1, 1};  // life, sizeValue, alphaValue
  std::vector<std::unique_ptr<PProcess>> processes;

  BrushPoint() = default;
  BrushPoint(const BrushPoint& other);
  BrushPoint& operator=(const BrushPoint& other);
  BrushPoint(BrushPoint&&) = default;
  BrushPoint& operator=(BrushPoint&&) = default;
  float& Life() { return values[0]; }
  float& Size() { return values[1]; }
  float& Alpha() { return values[2]; }
};

// Runs every process of the point; alive while all of them are.
bool StepPoint(BrushPoint& point, float dt);

class PLifeConst final : public PProcess {
 public:
  explicit PLifeConst(float r) : rate(r) {}
  bool Step(float dt, BrushPoint& p) override;
  std::unique_ptr<PProcess> Clone() const override { return std::make_unique<PLifeConst>(*this); }
  float rate;
};

class PSteady final : public PProcess {
 public:
  PSteady(int32_t i, float s, float e, float r) : index(i), start(s), end(e), rate(r) {}
  bool Step(float dt, BrushPoint& p) override;
  std::unique_ptr<PProcess> Clone() const override { return std::make_unique<PSteady>(*this); }
  int32_t index;
  float start, end, rate;
};

class PTwinkle final : public PProcess {
 public:
  PTwinkle(int32_t i, float b) : index(i), base(b) {}
  bool Step(float dt, BrushPoint& p) override;
  std::unique_ptr<PProcess> Clone() const override { return std::make_unique<PTwinkle>(*this); }
  int32_t index;
  float timer = 0, base, nextSwitch = 0;
};

class QV_AirBrush : public QV_TexParticleGenerator {
 public:
  MediaParamT<uint32_t> brushSize;
  float dabAspect = 1;
  std::vector<BrushPoint> points;

  void InitBrush(SceneContext& scene, QV_ParticlesObj& object) override;
  void UpdateBrush(SceneContext&, float, QV_ParticlesObj&) override {}
  void RenderBrush(SceneContext& scene, QV_2D_Light& layer, QV_ParticlesObj& object) override;
  // Painting (the editor's operation): a new point.
  virtual void AddPoint(SceneContext& scene, const D3DXVECTOR3& position);
  // Mesh 0: one box dab per point.
  void BuildDabs(SceneContext& scene);

 protected:
  void PersistAirBrush(FieldVisitor& v);

 private:
  SectionTag airTag_{u"QV_AirBrush", 1};
};

class QV_Bling final : public QV_AirBrush {
 public:
  QV_Bling();
  SectionTag& HeadTag() override { return tag_; }
  void Persist(FieldVisitor& v) override;
  std::unique_ptr<QV_TexParticleGenerator> Clone() const override { return std::make_unique<QV_Bling>(*this); }
  void InitBrush(SceneContext& scene, QV_ParticlesObj& object) override;
  void UpdateBrush(SceneContext& scene, float time, QV_ParticlesObj& object) override;
  void RenderBrush(SceneContext& scene, QV_2D_Light& layer, QV_ParticlesObj& object) override;
  void AddPoint(SceneContext& scene, const D3DXVECTOR3& position) override;
  // The grow-and-shrink processes of one life; returns the life's length.
  float BuildLife(BrushPoint& p) const;
  void PreAge(BrushPoint& p, float lifeLength) const;

  MediaSpeedParam lifeSpeed{0, 0.02f, 0.0f};
  TimeParam fadeInTime, fadeOutTime;
  MediaSpeedParam turnSpeed{0, 0.02f, 0.0f};
  UINTSclaleTo<float> minSize{0, 0.01f, 0.0f};

 private:
  SectionTag tag_{u"QV_Bling", 2};
};

class QV_CustomAirBrush final : public QV_AirBrush {
 public:
  SectionTag& HeadTag() override { return tag_; }
  void Persist(FieldVisitor& v) override;
  std::unique_ptr<QV_TexParticleGenerator> Clone() const override { return std::make_unique<QV_CustomAirBrush>(*this); }
  void InitBrush(SceneContext& scene, QV_ParticlesObj& object) override;
  void UpdateBrush(SceneContext& scene, float time, QV_ParticlesObj& object) override;
  void RenderBrush(SceneContext& scene, QV_2D_Light& layer, QV_ParticlesObj& object) override;

  QV_ImageFileLink dabPicture;
  qv_string dabResolvedPath;
  MediaSpeedParam frameSpeed{0, 0.01f, 0.0f};
  PictureFrames dabFrames;
  float lastSwitch = 0;

 private:
  SectionTag tag_{u"QV_CustomAirBrush", 1};
};

class QV_TwinklingStars final : public QV_AirBrush {
 public:
  SectionTag& HeadTag() override { return tag_; }
  void Persist(FieldVisitor& v) override;
  std::unique_ptr<QV_TexParticleGenerator> Clone() const override { return std::make_unique<QV_TwinklingStars>(*this); }
  void InitBrush(SceneContext& scene, QV_ParticlesObj& object) override;
  void UpdateBrush(SceneContext& scene, float time, QV_ParticlesObj& object) override;
  void AddPoint(SceneContext& scene, const D3DXVECTOR3& position) override;

  MediaSpeedParam twinkleSpeed{0, 0.01f, 1.0f};

 private:
  SectionTag tag_{u"QV_TwinklingStars", 1};
};

}  // namespace lumen
