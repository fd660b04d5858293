/*
 * Keeps a managed texture level both as a system copy (shadow) and as GL storage, while
 * default-pool levels live in GL alone. MakeResident gives managed levels their storage, and
 * writable locks and uploads change the system copy and pass it to GL. Evict gives up both until
 * the next lock or upload calls MakeResident again. In a resident managed texture, unsentLevels_
 * counts the levels whose sent is false, so the two must change together. A Surface is either a
 * view of one level, which keeps its texture alive, or a renderbuffer of its own.
 */
#include "platform/texture.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/device_core.h"
#include "platform/gl_formats.h"

namespace lumen {

// Each check that returns null comes before the GL name is created, so a refusal leaves nothing to
// release. Only a managed texture may start non-resident, as MakeResident can give it storage
// later.
std::shared_ptr<Texture> Texture::Create(const std::shared_ptr<DeviceCore>& core, uint32_t width, uint32_t height,
                                         uint32_t levels, uint32_t usage, D3DFORMAT format, D3DPOOL pool,
                                         bool resident) {
  if (!core || !core->EnsureCurrent() || width == 0 || height == 0) return nullptr;
  if (width > 16384 || height > 16384) return nullptr;
  const GlFormat gf = GlFormatOf(format);
  if (!gf.internalFormat) return nullptr;
  const bool renderTarget = (usage & D3DUSAGE_RENDERTARGET) != 0;
  if (renderTarget && (pool != D3DPOOL_DEFAULT || !gf.renderable)) return nullptr;
  if (pool != D3DPOOL_DEFAULT && pool != D3DPOOL_MANAGED) return nullptr;
  if (!resident && pool != D3DPOOL_MANAGED) return nullptr;

  // Counts levels until both sides shift to zero: 256 x 64 gives 9, the last being 1 x 1. The
  // 16384 limit caps the count at 15, keeping the shift below 32.
  uint32_t fullChain = 1;
  while ((width >> fullChain) || (height >> fullChain)) ++fullChain;
  if (levels == 0 || levels > fullChain) levels = fullChain;

  std::shared_ptr<Texture> t(new Texture());
  t->core_ = core;
  t->format_ = format;
  t->pool_ = pool;
  t->usage_ = usage;
  t->bytesPerTexel_ = gf.bytesPerTexel;
  t->levels_.resize(levels);
  t->name_ = core->objects.Create(GlKind::Texture);
  core->gl.BindTextureForUpdate(t->name_);
  for (uint32_t i = 0; i < levels; ++i) {
    Level& level = t->levels_[i];
    level.width = std::max(1u, width >> i);
    level.height = std::max(1u, height >> i);
    if (pool == D3DPOOL_DEFAULT) t->Specify(i, level.width, level.height, nullptr);
  }
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
  // GL's default maximum level is 1000, so without this a shortened chain would be incomplete
  // under mipmap filtering.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels - 1));
  if (gf.swizzled) glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, gf.swizzle);
  if (pool == D3DPOOL_DEFAULT) ++core->defaultPoolResources;
  // A managed texture made without texels gets its storage with the first upload.
  t->resident_ = pool == D3DPOOL_DEFAULT;
  if (resident) t->MakeResident();
  return t;
}

// Works on the bound texture, so callers bind name_ first. Null texels allocate storage without
// filling it.
void Texture::Specify(uint32_t level, uint32_t width, uint32_t height, const void* texels) {
  ++core_->surfaceWrites;
  const GlFormat gf = GlFormatOf(format_);
  glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), static_cast<GLint>(gf.internalFormat),
               static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0, gf.format, gf.type, texels);
}

void Texture::Evict() {
  if (!resident_ || pool_ != D3DPOOL_MANAGED) return;
  coverage_.reset();
  // A locked level's texels are in someone's hands.
  if (std::any_of(levels_.begin(), levels_.end(), [](const Level& l) { return l.locked; })) return;
  if (!core_->EnsureCurrent()) return;
  core_->gl.BindTextureForUpdate(name_);
  for (uint32_t i = 0; i < levels_.size(); ++i) {
    Level& l = levels_[i];
    // Swapping with an empty vector returns the memory, where clear() would keep the capacity.
    // Marking the level sent stops SendUnsentLevels from allocating it again. The texels are lost:
    // the next MakeResident starts from zeros.
    std::vector<uint8_t>().swap(l.shadow);
    l.sent = true;
    // A level of no size holds no storage; the texture is incomplete until refilled.
    Specify(i, 0, 0, nullptr);
  }
  unsentLevels_ = 0;
  resident_ = false;
}

void Texture::MakeResident(uint32_t filledLevel) {
  if (resident_ || !core_->EnsureCurrent()) return;
  core_->gl.BindTextureForUpdate(name_);
  // A managed level starts as zeros; they reach GL only if the level is
  // sampled before it is written, as a picture's levels are written right
  // after they are made. Its system copy is made when first needed (an
  // empty copy stands for zeros), so a level whose texels come whole costs
  // no zeroed memory. The level about to be filled gets its GL storage from
  // its texels instead.
  for (uint32_t i = 0; i < levels_.size(); ++i) {
    // The skipped level is not counted in unsentLevels_, so the caller must give it texels and
    // storage and set sent without lowering the count.
    if (i == filledLevel) continue;
    Level& l = levels_[i];
    l.shadow.clear();
    l.sent = false;
    ++unsentLevels_;
    Specify(i, l.width, l.height, nullptr);
  }
  resident_ = true;
}

Texture::~Texture() {
  if (!core_) return;
  core_->objects.Release(GlKind::Texture, name_);
  if (pool_ == D3DPOOL_DEFAULT) --core_->defaultPoolResources;
}

HRESULT Texture::GetLevelDesc(uint32_t level, D3DSURFACE_DESC* desc) const {
  if (level >= levels_.size() || !desc) return D3DERR_INVALIDCALL;
  desc->Format = format_;
  desc->Usage = usage_;
  desc->Pool = pool_;
  desc->Width = levels_[level].width;
  desc->Height = levels_[level].height;
  return D3D_OK;
}

// The level holds its Surface weakly because the Surface owns the texture; a strong pointer here
// would form a cycle that is never freed. Repeated calls return the same object while someone
// holds it.
std::shared_ptr<Surface> Texture::GetSurfaceLevel(uint32_t level) {
  if (level >= levels_.size()) return nullptr;
  std::shared_ptr<Surface> surface = levels_[level].surface.lock();
  if (!surface) {
    surface = std::make_shared<Surface>(shared_from_this(), level);
    levels_[level].surface = surface;
  }
  return surface;
}

// The pointer handed out stays valid until UnlockRect: while locked is set, Evict returns early
// and FitsLevel refuses uploads, so the system copy is not replaced.
HRESULT Texture::LockRect(uint32_t level, D3DLOCKED_RECT* locked, uint32_t flags) {
  if (level >= levels_.size() || !locked || pool_ != D3DPOOL_MANAGED) return D3DERR_INVALIDCALL;
  MakeResident();
  if (!resident_) return D3DERR_INVALIDCALL;
  Level& l = levels_[level];
  if (l.locked) return D3DERR_INVALIDCALL;
  l.locked = true;
  l.lockedReadOnly = (flags & D3DLOCK_READONLY) != 0;
  if (!l.lockedReadOnly) coverage_.reset();
  locked->pBits = Texels(l);
  locked->Pitch = static_cast<int32_t>(l.width * bytesPerTexel_);
  return D3D_OK;
}

HRESULT Texture::UnlockRect(uint32_t level) {
  if (level >= levels_.size() || !levels_[level].locked) return D3DERR_INVALIDCALL;
  Level& l = levels_[level];
  l.locked = false;
  // A read-only lock sends nothing, so a level still unsent stays so.
  if (!l.lockedReadOnly) Upload(level);
  return D3D_OK;
}

// Compares texel size, not format, so the bytes are taken unconverted. A 64 x 64 level at 4 bytes
// per texel needs exactly 16384 bytes of pixels.
bool Texture::FitsLevel(uint32_t level, const Image& image) const {
  if (level >= levels_.size()) return false;
  const Level& l = levels_[level];
  return image.width == l.width && image.height == l.height &&
         image.pixels.size() == size_t(l.width) * l.height * bytesPerTexel_ &&
         BytesPerTexel(image.format) == bytesPerTexel_ && !l.locked;
}

HRESULT Texture::UploadLevel(uint32_t level, const Image& image) {
  if (!FitsLevel(level, image)) return D3DERR_INVALIDCALL;
  coverage_.reset();
  if (pool_ == D3DPOOL_MANAGED) {
    // Storage still to be made is made from a copy of the texels, never zeroed first.
    if (!resident_) return UploadLevel(level, Image(image));
    levels_[level].shadow.assign(image.pixels.begin(), image.pixels.end());
    Upload(level);
  } else if (core_->EnsureCurrent()) {
    // Default-pool texels go straight to GL with no system copy, which is why ReadLevel returns an
    // empty image for them.
    const GlFormat gf = GlFormatOf(format_);
    const Level& l = levels_[level];
    core_->gl.BindTextureForUpdate(name_);
    ++core_->surfaceWrites;
    glTexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), 0, 0, static_cast<GLsizei>(l.width),
                    static_cast<GLsizei>(l.height), gf.format, gf.type, image.pixels.data());
  }
  return D3D_OK;
}

HRESULT Texture::UploadLevel(uint32_t level, Image&& image) {
  if (!FitsLevel(level, image)) return D3DERR_INVALIDCALL;
  coverage_.reset();
  // as_const selects the copying overload. The two overloads call each other only for opposite
  // pools, so this cannot loop.
  if (pool_ != D3DPOOL_MANAGED) return UploadLevel(level, std::as_const(image));
  if (!core_->EnsureCurrent()) return D3DERR_INVALIDCALL;
  Level& l = levels_[level];
  // Must be read before MakeResident sets resident_; read later, it would send the skipped level
  // to Upload, which needs storage that does not exist yet.
  const bool hasStorage = resident_;
  MakeResident(level);
  l.shadow = std::move(image.pixels);
  if (hasStorage) {
    Upload(level);
    return D3D_OK;
  }
  // The level's GL storage is made straight from the adopted texels: no
  // zeroed storage first and no second pass over them.
  core_->gl.BindTextureForUpdate(name_);
  Specify(level, l.width, l.height, l.shadow.data());
  l.sent = true;
  return D3D_OK;
}

Image Texture::ReadLevel(uint32_t level) const {
  Image image;
  if (level >= levels_.size() || pool_ != D3DPOOL_MANAGED || !resident_) return image;
  image.width = levels_[level].width;
  image.height = levels_[level].height;
  // Decoded block formats are held as A8R8G8B8.
  image.format = (format_ == D3DFMT_DXT1 || format_ == D3DFMT_DXT3 || format_ == D3DFMT_DXT5) ? D3DFMT_A8R8G8B8
                                                                                           : format_;
  const Level& l = levels_[level];
  // ReadLevel answers from the system copy, never from GL; a missing copy reads as zeros without
  // being allocated.
  if (l.shadow.empty()) {
    image.pixels.assign(size_t(l.width) * l.height * bytesPerTexel_, 0);
  } else {
    image.pixels = l.shadow;
  }
  return image;
}

uint8_t* Texture::Texels(Level& l) {
  if (l.shadow.empty()) SizePixels(l.shadow, size_t(l.width) * l.height * bytesPerTexel_);
  return l.shadow.data();
}

void Texture::Upload(uint32_t level) {
  if (!core_->EnsureCurrent()) return;
  const GlFormat gf = GlFormatOf(format_);
  Level& l = levels_[level];
  core_->gl.BindTextureForUpdate(name_);
  ++core_->surfaceWrites;
  glTexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), 0, 0, static_cast<GLsizei>(l.width),
                  static_cast<GLsizei>(l.height), gf.format, gf.type, Texels(l));
  // Only the first upload after MakeResident lowers the count; repeated ones must leave it alone.
  if (!l.sent) {
    l.sent = true;
    --unsentLevels_;
  }
}

void Texture::SendUnsentLevels() {
  for (uint32_t i = 0; i < levels_.size(); ++i) {
    if (!levels_[i].sent) Upload(i);
  }
}

// core_ must be initialised before texture_, whose move empties the parameter. Sizes follow the
// rule in Create: level 8 of 256 x 64 is 1 x 1, since 64 >> 8 is 0 and is raised to 1.
Surface::Surface(std::shared_ptr<Texture> texture, uint32_t level)
    : core_(texture->core()),
      texture_(std::move(texture)),
      kind_(Kind::TextureLevel),
      level_(level),
      width_(std::max(1u, texture_->width() >> level)),
      height_(std::max(1u, texture_->height() >> level)),
      format_(texture_->format()) {}

// A failure shows only as a missing renderbuffer: size and format are still set, and the
// default-pool count is not raised.
Surface::Surface(const std::shared_ptr<DeviceCore>& core, Kind kind, uint32_t width, uint32_t height,
                 D3DFORMAT format, bool countsAsDefaultPool)
    : core_(core), kind_(kind), width_(width), height_(height), format_(format) {
  if (!core_ || !core_->EnsureCurrent() || width == 0 || height == 0) return;
  GLenum internal = GL_DEPTH24_STENCIL8;
  // D16 gets depth alone; other depth formats get 24 bits of depth and 8 of stencil.
  if (kind == Kind::DepthStencil) {
    if (format == D3DFMT_D16) internal = GL_DEPTH_COMPONENT16;
  } else {
    const GlFormat gf = GlFormatOf(format);
    if (!gf.renderable) return;
    internal = gf.internalFormat;
  }
  renderbuffer_ = core_->objects.Create(GlKind::Renderbuffer);
  glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer_);
  glRenderbufferStorage(GL_RENDERBUFFER, internal, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  countsAsDefaultPool_ = countsAsDefaultPool;
  if (countsAsDefaultPool_) ++core_->defaultPoolResources;
}

// A level view has no renderbuffer to release, but dropping its texture_ may free the whole
// texture.
Surface::~Surface() {
  if (renderbuffer_) core_->objects.Release(GlKind::Renderbuffer, renderbuffer_);
  if (countsAsDefaultPool_) --core_->defaultPoolResources;
}

HRESULT Surface::GetDesc(D3DSURFACE_DESC* desc) const {
  if (!desc) return D3DERR_INVALIDCALL;
  desc->Format = format_;
  desc->Width = width_;
  desc->Height = height_;
  if (texture_) {
    desc->Usage = texture_->usage();
    desc->Pool = texture_->pool();
  } else {
    desc->Usage = kind_ == Kind::DepthStencil ? D3DUSAGE_DEPTHSTENCIL : D3DUSAGE_RENDERTARGET;
    // Reported for renderbuffers even when they were not counted in defaultPoolResources.
    desc->Pool = D3DPOOL_DEFAULT;
  }
  return D3D_OK;
}

}  // namespace lumen
