// The base of every sprite particle system: the particle record, the
// per-particle protocol its live object drives (InitParticle when a particle
// is made, MoveParticle every frame) and the operations the members share:
// resets, sizes, colours, twinkling, random placement, edge tests and the
// lean of swaying sprites.
#pragma once

#include <memory>

#include "particles/base_sprite_prop.h"
#include "scene/scene_object.h"
#include "platform/d3dx_types.h"

namespace lumen {

// One particle. Members use a few fields for their own purposes (noted).
struct Particle {
  D3DXVECTOR3 directionSigns;  // flows: x and y direction signs
  D3DXVECTOR3 velocity;        // pixels per motion second; grass/flowers: y phase, z rest x; flows: z lateral
  D3DXVECTOR3 position;        // sprite centre in picture pixels
  float sizeFactor = 1;
  D3DXMATRIX rotationStep;     // turned into the axes every frame (fog)
  float vRange[2] = {0, 1};
  float uRange[2] = {0, 1};
  float halfWidth = 0, halfHeight = 0;  // a negative half-width mirrors the sprite
  float aspect = 1;                     // picture height / width (one sheet frame)
  D3DXVECTOR3 axisU{1, 0, 0}, axisV{0, 1, 0};
  float alpha = 1;
  float lastEventTime = 0;
  float delay = 0;  // seconds to the next flash (lightning)
  int32_t edge = -1;  // the edge a flow particle is attached to, -1 none
  int32_t respawned = 0;
  float resumeTime = 0, timer = 0;
  bool paused = false;
  uint32_t color = 0;  // A8R8G8B8 before SpriteColor
  float twinkleRate = 0;
  float edgeAlpha = 1;  // rain: the alpha its edges fade, apart from the twinkle
};

class QV_ParticleSystemCtrl : public QV_BaseSpriteProp {
 public:
  QV_ParticleSystemCtrl() = default;
  QV_ParticleSystemCtrl(const QV_ParticleSystemCtrl&) = default;

  virtual void InitParticle(Particle&) {}
  virtual void MoveParticle(Particle&) {}
  virtual std::unique_ptr<QV_ParticleSystemCtrl> Clone() const = 0;

  // Resolves the picture and builds a QV_SpriteArrayObj around a placed clone.
  std::unique_ptr<QV_ABObj> CreateLiveObject(SceneContext& scene) const override;

  // ---- Shared operations ----
  // A fresh record: centre (100, 100), identity axes, a random size factor, the base size.
  void ParticleReset(Particle& p) const;
  // Timers cleared, alpha 1, a random twinkle direction, the colour.
  void LifeReset(Particle& p) const;
  void SetSize(uint32_t size, Particle& p) const;
  void UpdateColor(Particle& p) const;
  // Moves alpha by the twinkle rate and turns at alphaMin / alphaMax; with
  // `respawn`, a particle that fades below alphaMin is placed anew first.
  void Twinkle(Particle& p, bool respawn);
  D3DXVECTOR3 RandomPointInBounds() const;

  float LeftEdge() const { return leftFraction * sceneWidth; }
  float RightEdge() const { return rightFraction * sceneWidth; }
  float TopEdge() const { return topFraction * sceneHeight; }
  float BottomEdge() const { return bottomFraction * sceneHeight; }
  // Wholly outside an edge of the bounds.
  bool BeyondLeft(const Particle& p) const;
  bool BeyondRight(const Particle& p) const;
  bool BeyondTop(const Particle& p) const;
  bool BeyondBottom(const Particle& p) const;
  // The sprite reaches over an edge.
  bool TouchingLeft(const Particle& p) const;
  bool TouchingRight(const Particle& p) const;
  bool TouchingTop(const Particle& p) const;
  bool TouchingBottom(const Particle& p) const;
  // The horizontal shear of a lean of w·k degrees (w a swing in [-1, 1]).
  static float Shear(float w, float amplitudeDegrees);

  // The scene (picture) size in pixels the bounds are fractions of; the live
  // object keeps it in step with the unit's picture metrics.
  float sceneWidth = 0, sceneHeight = 0;
  // Height / width of the picture, from the resource store.
  float pictureAspect = 1;
};

// Old records kept their appearance cycle in their own fields; it is turned
// into timeline settings after reading, while the timeline record as stored
// is kept, so the record is written back as it was read.
class OldTimelineRecord {
 public:
  OldTimelineRecord() = default;
  OldTimelineRecord(const OldTimelineRecord& other)
      : stored_(other.stored_ ? std::make_unique<QV_TimeLineControl>(*other.stored_) : nullptr) {}
  OldTimelineRecord& operator=(const OldTimelineRecord&) = delete;
  // After reading: keep the stored timeline, then `convert` the live one.
  template <class Convert>
  void Read(QV_ABObj_Constructor& d, Convert&& convert) {
    stored_ = std::make_unique<QV_TimeLineControl>(*d.timeline);
    convert(*d.timeline);
  }
  // Around writing: the stored timeline in place of the live one, and back.
  void Swap(QV_ABObj_Constructor& d) {
    if (stored_) std::swap(stored_, d.timeline);
  }

 private:
  std::unique_ptr<QV_TimeLineControl> stored_;
};

// The colour rule of swaying plants: the timeline fades them only when its
// clock mode is 1 (in clock mode 2 the fade slows the sway instead).
uint32_t PlantSpriteColor(const QV_BaseSpriteProp& description, uint32_t argb);

}  // namespace lumen
