// A branching lightning bolt between two points: a jagged stroke made by
// midpoint displacement and one pass of corner cutting, with up to three
// levels of branches, drawn as a narrow core and a wide glow with caps. It
// flickers while shown, strikes outwards while fading in and dims while
// fading out; every appearance after a hidden period is a new strike (the
// same one again when seeded).
#pragma once

#include <memory>
#include <vector>

#include "particles/tex_generator.h"

namespace lumen {

class QV_StringGenerator : public QV_TexParticleGenerator {
 public:
  MediaParamT<D3DXVECTOR3> startPoint;
  MediaParamT<D3DXVECTOR3> endPoint;

 protected:
  void PersistString(FieldVisitor& v);

 private:
  SectionTag stringTag_{u"QV_StringGenerator", 1};
};

struct BoltStroke;

struct BoltPoint {
  D3DXVECTOR3 position;
  float width = 1;
  float reach = 0;
  std::unique_ptr<BoltStroke> branch;  // forks here; null when none

  BoltPoint() = default;
  BoltPoint(const BoltPoint& other);
  BoltPoint& operator=(const BoltPoint& other);
  BoltPoint(BoltPoint&&) = default;
  BoltPoint& operator=(BoltPoint&&) = default;
};

struct BoltStroke {
  std::vector<BoltPoint> points;
};

class QV_LightningGN final : public QV_StringGenerator {
 public:
  QV_LightningGN();
  SectionTag& HeadTag() override { return tag_; }
  void Persist(FieldVisitor& v) override;
  std::unique_ptr<QV_TexParticleGenerator> Clone() const override { return std::make_unique<QV_LightningGN>(*this); }

  void InitBrush(SceneContext& scene, QV_ParticlesObj& object) override;
  void UpdateBrush(SceneContext& scene, float time, QV_ParticlesObj& object) override;
  void RenderBrush(SceneContext& scene, QV_2D_Light& layer, QV_ParticlesObj& object) override;
  void ResetTime() override;

  // A new shape (seeded when randomShape is 0).
  void GenerateBolt();
  // Writes the three meshes from the current shape and brightness.
  void BuildBolt(SceneContext& scene);
  // Brightness of a point at `reach` along the strike, by the timeline state.
  float BoltBrightness(float reach) const;

  MediaParamT<uint32_t> coreWidth;
  MediaParamT<uint32_t> levels;
  UINTSclaleTo<float> jaggedness{0, 0.004f, 0.0f};
  MediaParamT<uint32_t> seed;
  UINTSclaleTo<float> branchLength{0, 0.01f, 0.0f};
  UINTSclaleTo<float> branchAngle{0, 0.015707964f, 0.0f};
  UINTSclaleTo<float> taper{0, -0.01f, 1.0f};  // the end width factor
  MediaParamT<uint32_t> branches1, branches2, branches3;
  UINTSclaleTo<float> flicker{0, 0.01f, 0.0f};
  MediaParamT<uint32_t> glowWidth;
  MediaParamT<int32_t> randomShape;
  // The seven timeline values of a version-1 record (a … g), kept to be written back.
  uint32_t oldTimeline[7] = {};

  BoltStroke bolt;
  float lastUpdateTime = 0;
  bool shapeMade = false;
  // Height / width of picture 0 (the core texture's aspect).
  float coreAspect = 1;

 private:
  struct BranchDesc {
    int32_t forkIndex = -1;
    std::vector<BranchDesc> children;
  };
  void BuildStroke(const D3DXVECTOR3& s, const D3DXVECTOR3& e, BoltStroke& stroke, uint32_t passes, float w,
                   std::vector<BranchDesc>& descriptions, float r);
  struct Writer;
  void WriteStroke(Writer& out, const BoltStroke& stroke) const;

  OldTimelineRecord oldRecord_;
  SectionTag tag_{u"QV_LightningGN", 2};
};

// Strokes and segments of a bolt (each branch a stroke of its own).
struct BoltCounts {
  uint32_t strokes = 0, segments = 0;
};
BoltCounts CountBolt(const BoltStroke& stroke);

}  // namespace lumen
