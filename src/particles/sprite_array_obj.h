// The live objects of particle systems and the geometry they draw:
//
//   QV_SpriteArrayT<PCT> → ParticleGeomArray (the particles of one
//   description, written as sprites) → AnimatedTexture<…> (the frames of its
//   picture)
//
// QV_SpriteArrayObj is the live object of the sprite particle systems;
// QV_ParticleGeomObj is what the glow and effect particle objects share, and
// QV_ParticlesObj the live object of the brush generators.
#pragma once

#include <algorithm>
#include <memory>
#include <vector>

#include "document/doc_res_manager.h"
#include "geometry/render_geometry.h"
#include "geometry/sprite_array_drawable.h"
#include "particles/particle_system.h"
#include "scene/fun_light_ctrl.h"

namespace lumen {

class QV_2D_Light;

class ParticleGeomArray : public QV_SpriteArrayT<DX_V::PCT> {
 public:
  // Listens to the description's particle count at once, which makes the
  // buffers (on `device`; none without one) and the particles.
  ParticleGeomArray(QV_ParticleSystemCtrl& description, Device* device);
  ~ParticleGeomArray() override;

  // The count listener. Counts below 1, or above what 16-bit indices reach,
  // are ignored. The particle list only grows: after a drop the surplus
  // particles keep moving, but only the first n are written and drawn.
  void OnCountChanged(const uint32_t& n);
  // The description's motion clock and animation-speed clock step to `time`,
  // then every particle moves, in list order.
  void MoveAll(float time);
  // Writes the first particleCount particles as sprites (skipped while the
  // buffers do not match the count, or the buffer cannot be locked).
  // Returns whether the buffer was written.
  bool FillSprites();
  // The timers of every particle back to 0 (the object's ResetTime).
  void ResetParticleTimers();

  std::vector<Particle> particles;
  float lastSheetSwitch = 0;
  uint32_t currentSheetFrame = 0;
  uint32_t bufferGeneration = 0;  // counts the buffers made

 protected:
  QV_ParticleSystemCtrl& system_;
  Device* device_;
  std::unique_ptr<QV_FunLightCtrl<uint32_t, ParticleGeomArray>> countListener_;
};

// The frames of the description's picture on top of a geometry: their
// textures and durations, the current frame and the clock value of the last switch.
template <class Geometry>
class AnimatedTexture : public Geometry {
 public:
  using Geometry::Geometry;

  // A copy of the picture's frame textures and durations.
  void TakeFrames(const TextureSet& set) {
    frames = set.textures;
    durations = set.frameTimes;
    currentFrame = 0;
    lastSwitch = 0;
  }
  // Steps to the next frame once clock value `c` has passed the duration of
  // the current one; true when the frame changed. A still picture never changes.
  bool AdvancePictureFrame(float c) {
    if (durations.empty() || frames.empty()) return false;
    const size_t current = currentFrame < durations.size() ? currentFrame : 0;
    if (c - lastSwitch >= durations[current]) {
      lastSwitch = c;
      currentFrame = static_cast<uint32_t>((current + 1) % std::min(frames.size(), durations.size()));
      return true;
    }
    return false;
  }
  std::shared_ptr<Texture> FrameTexture() const {
    return currentFrame < frames.size() ? frames[currentFrame] : nullptr;
  }

  std::vector<std::shared_ptr<Texture>> frames;
  std::vector<float> durations;  // seconds, one per frame; empty for a still picture
  uint32_t currentFrame = 0;
  float lastSwitch = 0;
};

// The live object of a sprite particle system.
class QV_SpriteArrayObj final : public QV_ABObj,
                                public AnimatedTexture<ParticleGeomArray>,
                                public SpriteArrayDrawable {
 public:
  // Owns `clone`; takes the picture frames from `set` and the overlay texture.
  QV_SpriteArrayObj(std::unique_ptr<QV_ParticleSystemCtrl> clone, SceneContext& scene, const TextureSet& set,
                    std::shared_ptr<Texture> overlay);

  void Update(SceneContext& scene, float objectTime) override;
  void Render(SceneContext& scene, QV_2D_Light& layer) override;
  void ResetTime() override;

  QV_ParticleSystemCtrl& System() { return *system_; }
  const QV_ParticleSystemCtrl& System() const { return *system_; }

  // SpriteArrayDrawable
  const QV_SpriteArrayT<DX_V::PCT>& SpriteGeometry() const override { return *this; }
  std::shared_ptr<Texture> CurrentFrameTexture() const override { return FrameTexture(); }
  std::shared_ptr<Texture> OverlayTexture() const override { return overlay_; }
  int32_t BlendMode() const override { return system_->blendMode.Value(); }
  uint32_t VisibleCount() const override { return system_->VisibleCount(); }

  // Set for still pictures (QV_StatObjConstructor and its members); nothing reads it.
  bool staticFlag = false;

 private:
  QV_ParticleSystemCtrl* system_;  // the description the QV_ABObj part owns
  std::shared_ptr<Texture> overlay_;
  uint32_t filledGeneration_ = 0;  // the buffer generation written last
};

// What the live objects of glow and effect particle systems share: their
// description's particles as sprites, moved and written every frame after
// an optional preparation. The members draw them in Render.
class QV_ParticleGeomObj : public QV_ABObj, public ParticleGeomArray {
 public:
  QV_ParticleGeomObj(std::unique_ptr<QV_ParticleSystemCtrl> clone, SceneContext& scene);

  void Update(SceneContext& scene, float objectTime) override;
  void ResetTime() override { QV_ABObj::ResetTime(); }

  QV_ParticleSystemCtrl& System() { return *system_; }

 protected:
  // Runs before the particles move (the glow object prepares its glow here).
  virtual void PrepareFrame(SceneContext&) {}

 private:
  QV_ParticleSystemCtrl* system_;
};

class QV_ParticlesObj;

// A brush generator as its live object sees it: it builds the object's
// meshes, steps and draws them.
class BrushGenerator {
 public:
  virtual ~BrushGenerator() = default;
  virtual void InitBrush(SceneContext& scene, QV_ParticlesObj& object) = 0;
  virtual void UpdateBrush(SceneContext& scene, float time, QV_ParticlesObj& object) = 0;
  virtual void RenderBrush(SceneContext& scene, QV_2D_Light& layer, QV_ParticlesObj& object) = 0;
  virtual int NeedsSceneCopy() const { return 0; }
  // The device is lost / was reset (see QV_ABObj).
  virtual void ReleaseDeviceObjects() {}
  virtual void RestoreDeviceObjects(SceneContext&) {}
};

// The live object of a brush generator: one sprite mesh per brush layer and
// the number of sprites each one holds.
class QV_ParticlesObj final : public QV_ABObj {
 public:
  // `clone` must be a BrushGenerator; its InitBrush runs at once.
  QV_ParticlesObj(std::unique_ptr<QV_ABObj_Constructor> clone, BrushGenerator& generator, SceneContext& scene);

  void Update(SceneContext& scene, float objectTime) override { generator_.UpdateBrush(scene, objectTime, *this); }
  void Render(SceneContext& scene, QV_2D_Light& layer) override { generator_.RenderBrush(scene, layer, *this); }
  int NeedsSceneCopy() const override { return generator_.NeedsSceneCopy(); }
  void ReleaseDeviceObjects() override { generator_.ReleaseDeviceObjects(); }
  void RestoreDeviceObjects(SceneContext& scene) override { generator_.RestoreDeviceObjects(scene); }

  std::vector<std::unique_ptr<QV_SpriteArrayT<DX_V::PCT>>> meshes;
  std::vector<uint32_t> spriteCounts;

 private:
  BrushGenerator& generator_;
};

}  // namespace lumen
