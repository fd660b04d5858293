/*
 * Keeps one description's particles in a list and writes them as quads of four vertices into a
 * locked vertex buffer. A change of the particle count replaces the buffer and raises
 * bufferGeneration, which QV_SpriteArrayObj compares with the generation it last filled. On each
 * update the two sprite live objects pass on the picture size, move the particles and then fill
 * the buffer, because the fill reads the positions and clocks that the move has set.
 */
#include "particles/sprite_array_obj.h"

#include "scene/slide_layer.h"

namespace lumen {

namespace {

// 16-bit indices address at most this many sprites.
constexpr uint32_t kMaxSprites = 0x10000 / 4;

}  // namespace

ParticleGeomArray::ParticleGeomArray(QV_ParticleSystemCtrl& description, Device* device)
    : system_(description), device_(device) {
  // The listener is made in the body, once system_ and device_ are set, as its first call reaches
  // OnCountChanged. It is also the last member declared, so it is destroyed before the particle
  // list it fills.
  countListener_ = std::make_unique<QV_FunLightCtrl<uint32_t, ParticleGeomArray>>(
      &description.particleCount, this, &ParticleGeomArray::OnCountChanged);
}

ParticleGeomArray::~ParticleGeomArray() = default;

void ParticleGeomArray::OnCountChanged(const uint32_t& n) {
  // A count of millions would make millions of particles that can never be
  // drawn; such a count is ignored like 0.
  if (n < 1 || n > kMaxSprites) return;
  // With the old buffer gone and vertexCount at 0, a missing device leaves FillSprites refusing
  // every count of 1 or more.
  vertexBuffer.reset();
  vertexCount = 0;
  ++bufferGeneration;
  if (device_) Resize(*device_, n);
  if (particles.size() < n) particles.reserve(n);
  while (particles.size() < n) {
    Particle& p = particles.emplace_back();
    system_.ParticleReset(p);
    system_.LifeReset(p);
    system_.InitParticle(p);
  }
}

void ParticleGeomArray::MoveAll(float time) {
  system_.AdvanceMotionClock(time);
  system_.animationSpeed.AdvanceClock(time);
  for (Particle& p : particles) system_.MoveParticle(p);
}

bool ParticleGeomArray::FillSprites() {
  const QV_ParticleSystemCtrl& d = system_;
  const uint32_t count = d.particleCount.Value();
  if (vertexCount / 4 != count || particles.size() < count) return false;
  DX_V::PCT* v = LockVertices();
  if (!v) return false;
  const bool mirrorV = d.mirrorVertical.Value() != 0;
  const bool mirrorH = d.mirrorHorizontal.Value() != 0;
  // A sheet of no frames cannot be cut into frames; it is drawn whole.
  const bool sheet = d.animated && d.frameCount > 0;
  const float frameInterval = 1.0f / d.framesPerSecond;
  const float frames = static_cast<float>(d.frameCount);
  for (uint32_t i = 0; i < count; ++i, v += 4) {
    const Particle& p = particles[i];
    const float hw = p.halfWidth, hh = p.halfHeight;
    const D3DXVECTOR3& u = p.axisU;
    const D3DXVECTOR3& w = p.axisV;
    // k is the corner at minus both half axes. With centre (100, 100), half sizes 10 and 5 and
    // unturned axes it is (90, 95), and the vertices are (90, 105), (90, 95), (110, 105) and (110,
    // 95).
    const float kx = p.position.x - hw * u.x - hh * w.x;
    const float ky = p.position.y - hw * u.y - hh * w.y;
    const float kz = p.position.z - hw * u.z - hh * w.z;
    const float ux = 2 * hw * u.x, uy = 2 * hw * u.y, uz = 2 * hw * u.z;
    const float vx = 2 * hh * w.x, vy = 2 * hh * w.y, vz = 2 * hh * w.z;
    v[0].x = kx + vx, v[0].y = ky + vy, v[0].z = kz + vz;
    v[1].x = kx, v[1].y = ky, v[1].z = kz;
    v[2].x = kx + ux + vx, v[2].y = ky + uy + vy, v[2].z = kz + uz + vz;
    v[3].x = kx + ux, v[3].y = ky + uy, v[3].z = kz + uz;
    const uint32_t color = d.SpriteColor(p.color);
    v[0].color = v[1].color = v[2].color = v[3].color = color;

    float va = p.vRange[0], vb = p.vRange[1];
    if (mirrorV) std::swap(va, vb);
    float ua = p.uRange[0], ub = p.uRange[1];
    if (mirrorH) std::swap(ua, ub);
    if (sheet) {
      // The sheet clock belongs to the geometry: it advances at most once per fill.
      if (frameInterval < d.motionTime - lastSheetSwitch) {
        currentSheetFrame = d.NextFrame(currentSheetFrame);
        // Once lastSheetSwitch equals motionTime the difference is 0 for the remaining sprites, so
        // they all show the frame chosen here.
        lastSheetSwitch = d.motionTime;
      } else if (d.motionTime < lastSheetSwitch) {
        // The motion clock has gone back; counting from 0 keeps the sheet from standing still
        // until the old time is reached again.
        lastSheetSwitch = 0;
      }
      // Frame 2 of 8 covers u from 0.25 to 0.375. This replaces the particle's own u range, so the
      // horizontal mirror is applied again.
      ua = static_cast<float>(currentSheetFrame) / frames;
      ub = static_cast<float>(currentSheetFrame + 1) / frames;
      if (mirrorH) std::swap(ua, ub);
    }
    v[0].u = ua, v[0].v = vb;
    v[1].u = ua, v[1].v = va;
    v[2].u = ub, v[2].v = vb;
    v[3].u = ub, v[3].v = va;
  }
  UnlockVertices();
  return true;
}

void ParticleGeomArray::ResetParticleTimers() {
  for (Particle& p : particles) p.lastEventTime = p.delay = p.resumeTime = p.timer = 0;
}

// QV_ABObj is the first base and takes the clone before the geometry is built, so Description() is
// already valid there and system_ points to an object this one owns.
QV_SpriteArrayObj::QV_SpriteArrayObj(std::unique_ptr<QV_ParticleSystemCtrl> clone, SceneContext& scene,
                                     const TextureSet& set, std::shared_ptr<Texture> overlay)
    : QV_ABObj(std::move(clone)),
      AnimatedTexture<ParticleGeomArray>(static_cast<QV_ParticleSystemCtrl&>(Description()), scene.device),
      system_(&static_cast<QV_ParticleSystemCtrl&>(Description())),
      overlay_(std::move(overlay)) {
  TakeFrames(set);
}

void QV_SpriteArrayObj::Update(SceneContext& scene, float objectTime) {
  if (scene.metrics.pictureWidth > 0) {
    system_->sceneWidth = scene.metrics.pictureWidth;
    system_->sceneHeight = scene.metrics.pictureHeight;
  }
  MoveAll(objectTime);
  const bool changed = AdvancePictureFrame(system_->animationSpeed.Clock());
  // A description that asks for fills on frame changes only still gets its
  // first fill of every new buffer, so a still picture shows rather than
  // an unwritten buffer.
  const bool unwritten = filledGeneration_ != bufferGeneration;
  if (system_->refreshOnFrameChange.Value() == 0 || changed || unwritten) {
    // A failed fill of a new buffer leaves the generations unequal, and the next update tries
    // again.
    if (FillSprites()) filledGeneration_ = bufferGeneration;
  }
}

void QV_SpriteArrayObj::Render(SceneContext& scene, QV_2D_Light& layer) { layer.DrawSpriteArray(scene, *this); }

void QV_SpriteArrayObj::ResetTime() {
  QV_ABObj::ResetTime();
  ResetParticleTimers();
}

QV_ParticleGeomObj::QV_ParticleGeomObj(std::unique_ptr<QV_ParticleSystemCtrl> clone, SceneContext& scene)
    : QV_ABObj(std::move(clone)),
      ParticleGeomArray(static_cast<QV_ParticleSystemCtrl&>(Description()), scene.device),
      system_(&static_cast<QV_ParticleSystemCtrl&>(Description())) {}

void QV_ParticleGeomObj::Update(SceneContext& scene, float objectTime) {
  PrepareFrame(scene);
  if (scene.metrics.pictureWidth > 0) {
    system_->sceneWidth = scene.metrics.pictureWidth;
    system_->sceneHeight = scene.metrics.pictureHeight;
  }
  MoveAll(objectTime);
  FillSprites();
}

QV_ParticlesObj::QV_ParticlesObj(std::unique_ptr<QV_ABObj_Constructor> clone, BrushGenerator& generator,
                                 SceneContext& scene)
    : QV_ABObj(std::move(clone)), generator_(generator) {
  // Runs in the body because InitBrush gets the object itself, whose meshes and spriteCounts must
  // exist by then.
  generator_.InitBrush(scene, *this);
}

}  // namespace lumen
