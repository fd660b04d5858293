/*
 * Turns a particle description into a live sprite object and supplies the arithmetic its particles
 * share: size, colour, twinkling, bounds tests and lean. The live object works on a clone that has
 * received the scene size and picture aspect, and the particle helpers read those from the clone.
 * A particle's aspect and size factor must be set before its size, and its alpha before its
 * colour.
 */
#include "particles/particle_system.h"

#include <cmath>

#include "particles/sprite_array_obj.h"
#include "platform/crt_rand.h"
#include "platform/d3dx_math.h"

namespace lumen {

std::unique_ptr<QV_ABObj> QV_ParticleSystemCtrl::CreateLiveObject(SceneContext& scene) const {
  std::unique_ptr<QV_ParticleSystemCtrl> clone = Clone();
  clone->UsePictureMetrics(&scene.metrics);
  clone->sceneWidth = scene.metrics.pictureWidth;
  clone->sceneHeight = scene.metrics.pictureHeight;
  // Static, so the empty set used without a store outlives this call.
  static const TextureSet kNoPicture;
  const TextureSet* set = &kNoPicture;
  std::shared_ptr<Texture> overlay;
  if (scene.store) {
    set = startFrame == 1 ? &scene.store->GetLibraryFrames(picture.Key()) : &scene.store->GetTextures(picture.Key());
    if (!overlayPicture.Key().path.empty() || overlayPicture.Key().stamp != 0) {
      const TextureSet& o = scene.store->GetTextures(overlayPicture.Key());
      // The index is held to the last texture, so a current frame past the end still yields an
      // overlay.
      if (!o.textures.empty()) overlay = o.textures[std::min<size_t>(o.currentFrame, o.textures.size() - 1)];
    }
  }
  // Must precede the move below, after which clone is empty.
  clone->pictureAspect = set->aspect;
  return std::make_unique<QV_SpriteArrayObj>(std::move(clone), scene, *set, std::move(overlay));
}

void QV_ParticleSystemCtrl::ParticleReset(Particle& p) const {
  p.directionSigns = {};
  p.velocity = {};
  // For an animated sheet this gives the aspect of one frame: 800 x 100 pixels with 8 frames is
  // 0.125 * 8 = 1.
  p.aspect = pictureAspect * (animated ? static_cast<float>(frameCount) : 1.0f);
  p.axisU = {1, 0, 0};
  p.axisV = {0, 1, 0};
  p.position = {100, 100, 0};
  p.sizeFactor = RandomRange(sizeMin, sizeMax);
  SetSize(particleSize.Value(), p);
  p.vRange[0] = 0;
  p.vRange[1] = 1;
  p.uRange[0] = 0;
  p.uRange[1] = 1;
}

void QV_ParticleSystemCtrl::LifeReset(Particle& p) const {
  p.resumeTime = p.timer = p.delay = p.lastEventTime = 0;
  p.respawned = 0;
  p.paused = false;
  p.edge = -1;
  p.alpha = 1;
  p.twinkleRate = alphaRate * ((CrtRand() & 1) ? -1.0f : 1.0f);
  UpdateColor(p);
}

// The longer side gets the full size. Size 64 with factor 1 gives half extents of 32 x 16 at
// aspect 0.5 and 16 x 32 at aspect 2. An aspect of 0 takes the first branch and is not divided by.
void QV_ParticleSystemCtrl::SetSize(uint32_t size, Particle& p) const {
  const float c = p.sizeFactor * static_cast<float>(size) * 0.5f;
  if (p.aspect < 1) {
    p.halfWidth = c;
    p.halfHeight = p.aspect * c;
  } else {
    p.halfHeight = c;
    p.halfWidth = c / p.aspect;
  }
}

void QV_ParticleSystemCtrl::UpdateColor(Particle& p) const {
  // Only the low 8 bits are kept, so the product has to stay within 0 to 255; 256 would become 0.
  const auto a = static_cast<uint32_t>(static_cast<int64_t>(static_cast<float>(transparency.ScaledValue()) * p.alpha)) & 0xFFu;
  const uint32_t c = colour.Value();  // 0x00BBGGRR
  // Swaps red and blue: 0x00112233 becomes 0x332211 below the alpha byte.
  p.color = a << 24 | (c & 0xFFu) << 16 | (c & 0xFF00u) | (c >> 16 & 0xFFu);
}

void QV_ParticleSystemCtrl::Twinkle(Particle& p, bool respawn) {
  const float a = p.alpha + motionStep * p.twinkleRate;
  if (a < alphaMin) {
    // Comes first so that alphaMin replaces whatever alpha the new placement sets.
    if (respawn) InitParticle(p);
    p.alpha = alphaMin;
    p.twinkleRate = -p.twinkleRate;
  } else if (a > alphaMax) {
    p.alpha = alphaMax;
    p.twinkleRate = -p.twinkleRate;
  } else {
    p.alpha = a;
  }
}

D3DXVECTOR3 QV_ParticleSystemCtrl::RandomPointInBounds() const {
  const float x = RandomRange(LeftEdge(), RightEdge());
  const float y = RandomRange(TopEdge(), BottomEdge());
  return {x, y, 0};
}

// The absolute value is needed because a mirrored sprite has a negative half-width.
bool QV_ParticleSystemCtrl::BeyondLeft(const Particle& p) const { return LeftEdge() > p.position.x + std::fabs(p.halfWidth); }
bool QV_ParticleSystemCtrl::BeyondRight(const Particle& p) const { return RightEdge() < p.position.x - std::fabs(p.halfWidth); }
bool QV_ParticleSystemCtrl::BeyondTop(const Particle& p) const { return TopEdge() > p.position.y + std::fabs(p.halfHeight); }
bool QV_ParticleSystemCtrl::BeyondBottom(const Particle& p) const { return BottomEdge() < p.position.y - std::fabs(p.halfHeight); }
bool QV_ParticleSystemCtrl::TouchingLeft(const Particle& p) const { return LeftEdge() > p.position.x - p.halfWidth; }
bool QV_ParticleSystemCtrl::TouchingRight(const Particle& p) const { return RightEdge() < p.position.x + p.halfWidth; }
bool QV_ParticleSystemCtrl::TouchingTop(const Particle& p) const { return TopEdge() > p.position.y - p.halfHeight; }
bool QV_ParticleSystemCtrl::TouchingBottom(const Particle& p) const { return BottomEdge() < p.position.y + p.halfHeight; }

float QV_ParticleSystemCtrl::Shear(float w, float amplitudeDegrees) {
  // Equals the tangent of w * amplitudeDegrees: w = 1 with 3 degrees gives about 0.052. The lean
  // must stay short of 90 degrees, where the tangent has no bound.
  return 1.0f / std::tan((180.0f - (w * amplitudeDegrees + 90.0f)) * 2.0f * D3DX_PI / 360.0f);
}

uint32_t PlantSpriteColor(const QV_BaseSpriteProp& description, uint32_t argb) {
  // The qualified call bypasses the virtual override. QV_GrassConstructor::SpriteColor calls this
  // function, so a virtual call here would recurse without end.
  return description.timeline->clockMode.Value() == 1 ? description.QV_BaseSpriteProp::SpriteColor(argb) : argb;
}

}  // namespace lumen
