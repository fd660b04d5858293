// Textures and surfaces with Direct3D 9 semantics: mip levels, managed
// textures locked texel by texel in Direct3D byte order, render-target
// textures in the default pool, and surfaces (a texture level, the back
// buffer, a depth-stencil buffer) that render targets and copies work on.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/formats.h"
#include "platform/image.h"
#include "platform/render_states.h"

namespace lumen {

struct DeviceCore;
class Surface;

struct D3DSURFACE_DESC {
  D3DFORMAT Format = D3DFMT_UNKNOWN;
  uint32_t Usage = 0;
  D3DPOOL Pool = D3DPOOL_DEFAULT;
  uint32_t Width = 0;
  uint32_t Height = 0;
};

struct D3DLOCKED_RECT {
  int32_t Pitch = 0;
  void* pBits = nullptr;
};

class Texture : public std::enable_shared_from_this<Texture> {
 public:
  // Made by Device::CreateTexture; null when the arguments are not valid.
  // `resident` false (managed pool only): the levels take no memory until
  // the first UploadLevel or LockRect (see Evict).
  static std::shared_ptr<Texture> Create(const std::shared_ptr<DeviceCore>& core, uint32_t width, uint32_t height,
                                         uint32_t levels, uint32_t usage, D3DFORMAT format, D3DPOOL pool,
                                         bool resident = true);
  ~Texture();
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;

  uint32_t GetLevelCount() const { return static_cast<uint32_t>(levels_.size()); }
  HRESULT GetLevelDesc(uint32_t level, D3DSURFACE_DESC* desc) const;
  // The same surface object is returned while anyone holds it; it keeps the texture alive.
  std::shared_ptr<Surface> GetSurfaceLevel(uint32_t level);

  // Managed textures only: the level's texels in Direct3D byte order, rows top first.
  HRESULT LockRect(uint32_t level, D3DLOCKED_RECT* locked, uint32_t flags = 0);
  HRESULT UnlockRect(uint32_t level);
  // Replaces a level (managed or default pool) with a picture of the level's
  // size whose format has the level's texel layout.
  HRESULT UploadLevel(uint32_t level, const Image& image);
  // The same, with the picture's pixels taken over as a managed level's
  // system copy: nothing is copied on the CPU, and a level without storage
  // (a new or evicted texture) gets it made from those texels in one go
  // rather than zeroed and then overwritten. `image` is left without pixels
  // on success and untouched on failure.
  HRESULT UploadLevel(uint32_t level, Image&& image);
  // A copy of a managed level's texels (empty for default-pool textures and
  // for a texture that is not resident).
  Image ReadLevel(uint32_t level) const;

  // A managed texture gives its texels back (the system copy and the GL
  // storage) and stays the same object with the same size and format, so
  // whoever holds it keeps a valid reference while only pictures near the
  // screen take memory. Until the next UploadLevel or LockRect brings the
  // storage back (zeroed), it samples as GL's incomplete texture (0, 0, 0, 1).
  void Evict();
  bool Resident() const { return resident_; }

  // What is known of where a managed texture covers anything (see
  // MeasureCoverage), for draws that can skip the rest; nothing when
  // unknown. Writing any level forgets it.
  void SetCoverageBounds(std::optional<CoverageBounds> bounds) {
    coverage_ = pool_ == D3DPOOL_MANAGED ? bounds : std::nullopt;
  }
  const std::optional<CoverageBounds>& coverageBounds() const { return coverage_; }

  D3DFORMAT format() const { return format_; }
  D3DPOOL pool() const { return pool_; }
  uint32_t usage() const { return usage_; }
  uint32_t width() const { return levels_[0].width; }
  uint32_t height() const { return levels_[0].height; }
  uint32_t glName() const { return name_; }
  // The GL name for sampling or reading: levels never filled yet get their
  // zeroed contents first.
  uint32_t GlNameWithContents() {
    if (unsentLevels_) SendUnsentLevels();
    return name_;
  }
  const std::shared_ptr<DeviceCore>& core() const { return core_; }

 private:
  Texture() = default;
  bool FitsLevel(uint32_t level, const Image& image) const;
  // glTexImage2D of a level on the bound texture (no texels: uninitialised storage).
  void Specify(uint32_t level, uint32_t width, uint32_t height, const void* texels);
  void Upload(uint32_t level);
  void SendUnsentLevels();
  // Gives every level but `filledLevel` zeroed storage (GL's now, the system
  // copy when first needed).
  void MakeResident(uint32_t filledLevel = UINT32_MAX);

  struct Level {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> shadow;  // managed pool: the system-memory copy (empty: zeros)
    std::weak_ptr<Surface> surface;
    bool locked = false, lockedReadOnly = false;
    bool sent = true;  // the GL level holds the shadow copy's contents
  };
  // The level's system copy, made (zeroed) if it is not there yet.
  uint8_t* Texels(Level& level);
  std::shared_ptr<DeviceCore> core_;
  std::vector<Level> levels_;
  D3DFORMAT format_ = D3DFMT_UNKNOWN;
  D3DPOOL pool_ = D3DPOOL_MANAGED;
  uint32_t usage_ = 0;
  uint32_t name_ = 0;
  uint32_t bytesPerTexel_ = 0;
  uint32_t unsentLevels_ = 0;
  bool resident_ = true;
  std::optional<CoverageBounds> coverage_;
};

class Surface {
 public:
  enum class Kind { TextureLevel, ColorBuffer, DepthStencil };

  // A level of a texture (made by Texture::GetSurfaceLevel).
  Surface(std::shared_ptr<Texture> texture, uint32_t level);
  // A stand-alone render buffer: the back buffer or a depth-stencil buffer.
  // Counted as a default-pool resource when countsAsDefaultPool is set.
  Surface(const std::shared_ptr<DeviceCore>& core, Kind kind, uint32_t width, uint32_t height, D3DFORMAT format,
          bool countsAsDefaultPool);
  ~Surface();
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  HRESULT GetDesc(D3DSURFACE_DESC* desc) const;

  Kind kind() const { return kind_; }
  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  D3DFORMAT format() const { return format_; }
  // For a texture level: the texture (kept alive by this surface) and the level.
  Texture* texture() const { return texture_.get(); }
  uint32_t level() const { return level_; }
  // For a stand-alone buffer: its GL renderbuffer.
  uint32_t renderbuffer() const { return renderbuffer_; }
  bool valid() const { return texture_ || renderbuffer_; }

  // The values a clear of the whole surface left in it, as the device's
  // write count stood right after (DeviceCore::surfaceWrites, depthWrites
  // for a depth-stencil surface): still the surface's contents while the
  // count is unchanged. Kept by Device::Clear.
  struct ClearedValues {
    uint64_t atWrite = UINT64_MAX;
    std::optional<uint32_t> colour;
    std::optional<float> depth;
  };
  ClearedValues& cleared() { return cleared_; }

 private:
  std::shared_ptr<DeviceCore> core_;
  std::shared_ptr<Texture> texture_;
  Kind kind_ = Kind::TextureLevel;
  uint32_t level_ = 0;
  uint32_t renderbuffer_ = 0;
  uint32_t width_ = 0, height_ = 0;
  D3DFORMAT format_ = D3DFMT_UNKNOWN;
  bool countsAsDefaultPool_ = false;
  ClearedValues cleared_;
};

}  // namespace lumen
