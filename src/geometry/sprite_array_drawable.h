// What the slide layer's DrawSpriteArray reads from a sprite particle
// system: its sprite geometry (PCT quads in picture pixels), the current
// frame of its picture, its overlay picture, how it blends and how many of
// its sprites show. The particle system's live object implements it over
// its own fields and its description's.
#pragma once

#include <cstdint>
#include <memory>

#include "geometry/render_geometry.h"

namespace lumen {

class SpriteArrayDrawable {
 public:
  virtual ~SpriteArrayDrawable() = default;

  virtual const QV_SpriteArrayT<DX_V::PCT>& SpriteGeometry() const = 0;
  virtual std::shared_ptr<Texture> CurrentFrameTexture() const = 0;
  // Null when the description names no overlay picture.
  virtual std::shared_ptr<Texture> OverlayTexture() const = 0;
  // 0 alpha-blended, otherwise additive (when there is no overlay picture).
  virtual int32_t BlendMode() const = 0;
  // How many of the sprites, from the first, are drawn.
  virtual uint32_t VisibleCount() const = 0;
};

}  // namespace lumen
