// Device creation, the frame and lost/reset cycle, resources, render targets,
// Clear, Present and read-back. States live in device_state.cpp, drawing in
// device_draw.cpp.
#include "platform/device.h"

#include <epoxy/gl.h>

#include <algorithm>

#include "platform/device_core.h"
#include "platform/fixed_function.h"
#include "platform/letterbox.h"
#include "platform/surface_ops.h"

namespace lumen {

// Sets up the OpenGL side of a Direct3D 9 style device, shows its frames and walks it through loss
// and reset. Create builds the shared core, then the GL names, then the back buffer, and Reset
// repeats the back buffer and default state steps. Target changes only mark targetsDirty_ and
// rasterDirty_; BindTargets, called by Clear here and by the draw path, attaches the surfaces
// later. Code that changes write masks or the scissor behind the recorded state sets rasterDirty_,
// so the next draw restores them. Write counters in the core tell Clear whether a buffer still
// holds its last fill.
Device::Device() = default;

// Each failure returns null, with the reason in error when the caller passed one. If the back
// buffer fails, core_ and context_ are already set, so destroying the half-built device releases
// the names made so far.
std::unique_ptr<Device> Device::Create(std::shared_ptr<GraphicsContext> context,
                                       const D3DPRESENT_PARAMETERS& parameters, std::string* error) {
  // Even asking GL for its version needs a current context, so this test comes first.
  if (!context || !context->MakeCurrent()) {
    if (error) *error = "the graphics context cannot be made current";
    return nullptr;
  }
  // epoxy packs the version as major * 10 + minor: 3.3 reads as 33 and 4.1 as 41.
  if (epoxy_gl_version() < 33) {
    if (error) *error = "OpenGL 3.3 is required";
    return nullptr;
  }
  std::unique_ptr<Device> device(new Device());
  device->context_ = std::move(context);
  device->core_ = std::make_shared<DeviceCore>();
  // A plain pointer, kept valid by context_. The destructor nulls it, because resources can keep
  // the core alive longer than the device.
  device->core_->context = device->context_.get();
  device->core_->objects.OnMadeCurrent();
  device->core_->gl.Reset();
  device->programs_ = std::make_unique<FfProgramCache>(device->core_->objects, device->core_->gl);
  device->parameters_ = parameters;
  GLint maxTextureSide = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSide);
  // A query that leaves 0 keeps the class default of 1024.
  if (maxTextureSide > 0) device->maxTextureSide_ = static_cast<uint32_t>(maxTextureSide);

  GlObjects& objects = device->core_->objects;
  device->drawFbo_ = objects.Create(GlKind::Framebuffer);
  device->presentFbo_ = objects.Create(GlKind::Framebuffer);
  device->core_->readFbo = objects.Create(GlKind::Framebuffer);
  device->vao_ = objects.Create(GlKind::VertexArray);
  device->upBuffer_ = objects.Create(GlKind::Buffer);
  // One sampler object per stage keeps filtering and addressing with the stage instead of the
  // texture, as Direct3D does. ApplySampler fills them in when a draw needs them.
  for (uint32_t& sampler : device->samplers_) sampler = objects.Create(GlKind::Sampler);

  if (!device->CreateBackBuffer()) {
    if (error) *error = "the back buffer cannot be created";
    return nullptr;
  }
  device->SetDefaultStates();
  return device;
}

// GL names are released only if the context can still be made current; otherwise they are just
// abandoned. Resources the application holds share core_, so the core may live on after this.
Device::~Device() {
  if (!core_) return;
  if (context_ && context_->MakeCurrent()) {
    core_->objects.OnMadeCurrent();
    ReleaseBoundResources();
    backBuffer_.reset();
    autoDepthStencil_.reset();
    programs_.reset();
    GlObjects& objects = core_->objects;
    objects.Release(GlKind::Framebuffer, drawFbo_);
    objects.Release(GlKind::Framebuffer, presentFbo_);
    objects.Release(GlKind::Framebuffer, core_->readFbo);
    objects.Release(GlKind::VertexArray, vao_);
    objects.Release(GlKind::Buffer, upBuffer_);
    for (uint32_t sampler : samplers_) objects.Release(GlKind::Sampler, sampler);
  }
  // Whatever is still held elsewhere is released without touching GL.
  core_->objects.Abandon();
  // With a null context, alive() and EnsureCurrent() answer false, which is how a surviving
  // resource learns that the device is gone.
  core_->context = nullptr;
}

// OnMadeCurrent follows only a successful switch, the same pairing as in
// DeviceCore::EnsureCurrent.
bool Device::MakeCurrent() {
  if (!context_->MakeCurrent()) return false;
  core_->objects.OnMadeCurrent();
  return true;
}

// Shared by Create and Reset. The size and format settled on are written back to parameters_, so
// presentParameters reports real values instead of zeros. An invalid colour buffer returns false
// before the bound targets are changed.
bool Device::CreateBackBuffer() {
  uint32_t width = parameters_.BackBufferWidth, height = parameters_.BackBufferHeight;
  // Each side falls back on its own: a request of 800 x 0 with a drawable of 1024 x 768 gives 800
  // x 768. A drawable side of 0 becomes 1, since GL cannot render to an empty buffer.
  if (width == 0 || height == 0) {
    uint32_t dw = 0, dh = 0;
    context_->GetDrawableSize(dw, dh);
    if (width == 0) width = dw ? dw : 1;
    if (height == 0) height = dh ? dh : 1;
  }
  parameters_.BackBufferWidth = width;
  parameters_.BackBufferHeight = height;
  // Any other format is replaced rather than refused.
  if (parameters_.BackBufferFormat != D3DFMT_X8R8G8B8 && parameters_.BackBufferFormat != D3DFMT_A8R8G8B8) {
    parameters_.BackBufferFormat = D3DFMT_X8R8G8B8;
  }
  backBuffer_ = std::make_shared<Surface>(core_, Surface::Kind::ColorBuffer, width, height,
                                          parameters_.BackBufferFormat, false);
  if (!backBuffer_->valid()) return false;
  autoDepthStencil_.reset();
  if (parameters_.EnableAutoDepthStencil) {
    autoDepthStencil_ = std::make_shared<Surface>(core_, Surface::Kind::DepthStencil, width, height,
                                                  parameters_.AutoDepthStencilFormat, false);
  }
  // The attachment is made once per back buffer, so Present only has to bind presentFbo_, whatever
  // render target is set at the time.
  core_->gl.BindReadFramebuffer(presentFbo_);
  glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, backBuffer_->renderbuffer());
  renderTarget_ = backBuffer_;
  // Null when no automatic depth buffer was asked for; draws then run with the depth test off.
  depthStencil_ = autoDepthStencil_;
  targetsDirty_ = true;
  return true;
}

// Drops the device's share of textures, vertex stream and indices and returns to its own targets.
// A default-pool resource left bound here would stay alive and make Reset refuse.
void Device::ReleaseBoundResources() {
  for (auto& texture : textures_) texture.reset();
  stream_.reset();
  indices_.reset();
  renderTarget_ = backBuffer_;
  depthStencil_ = autoDepthStencil_;
  targetsDirty_ = true;
}

// ---- Frame and lost/reset cycle ----

HRESULT Device::TestCooperativeLevel() {
  // The first call after a loss answers DEVICELOST and the following ones DEVICENOTRESET, so a
  // polling application sees both stages. Asking therefore changes the answer.
  if (!lost_) return D3D_OK;
  if (!lossReported_) {
    lossReported_ = true;
    return D3DERR_DEVICELOST;
  }
  return D3DERR_DEVICENOTRESET;
}

// Clearing lossReported_ restarts the sequence at DEVICELOST, even on a device already lost. Until
// a Reset succeeds, Present reports the loss while Clear and the draw calls return D3D_OK without
// drawing.
void Device::ForceDeviceLoss() {
  lost_ = true;
  lossReported_ = false;
}

HRESULT Device::Reset(const D3DPRESENT_PARAMETERS& parameters) {
  if (!MakeCurrent()) return D3DERR_DEVICELOST;
  // The device's own bindings go first; what the application still holds blocks the reset.
  ReleaseBoundResources();
  // A refusal here leaves the parameters, the back buffer and the loss flags as they were, but the
  // bindings are already gone.
  if (core_->defaultPoolResources > 0) return D3DERR_INVALIDCALL;
  parameters_ = parameters;
  ++core_->surfaceWrites;  // what any surface held is gone with the reset
  ++core_->depthWrites;
  // The old buffers are let go before new ones are made, so both sets need not fit in memory
  // together unless the application holds on to one.
  backBuffer_.reset();
  autoDepthStencil_.reset();
  renderTarget_.reset();
  depthStencil_.reset();
  if (!CreateBackBuffer()) return D3DERR_INVALIDCALL;
  SetDefaultStates();
  // The flags are cleared only after the back buffer exists, so a failed reset leaves a lost
  // device lost.
  lost_ = false;
  lossReported_ = false;
  inScene_ = false;
  return D3D_OK;
}

// Begin and end must alternate, and inScene_ guards only that pairing: the draw calls do not look
// at it.
HRESULT Device::BeginScene() {
  if (inScene_) return D3DERR_INVALIDCALL;
  MakeCurrent();
  inScene_ = true;
  return D3D_OK;
}

HRESULT Device::EndScene() {
  if (!inScene_) return D3DERR_INVALIDCALL;
  inScene_ = false;
  return D3D_OK;
}

// Without a default framebuffer the copy is skipped and only SwapBuffers runs.
HRESULT Device::Present() {
  if (lost_) return D3DERR_DEVICELOST;
  if (context_->HasDefaultFramebuffer()) {
    uint32_t width = 0, height = 0;
    context_->GetDrawableSize(width, height);
    core_->gl.BindReadFramebuffer(presentFbo_);
    core_->gl.BindDrawFramebuffer(0);
    core_->gl.Scissor(false);  // the whole back buffer goes to the window
    // The scissor, and with bars the colour mask, no longer match the recorded states.
    rasterDirty_ = true;
    const GLint bw = static_cast<GLint>(backBuffer_->width()), bh = static_cast<GLint>(backBuffer_->height());
    // A back buffer of another shape than the window (a display mode the
    // user chose) keeps its shape between black bars.
    const PlacedRect target = LetterboxRect(backBuffer_->width(), backBuffer_->height(), width, height);
    // The window is cleared only when the picture leaves part of it uncovered. The colour mask has
    // to be open, or the bars would keep old pixels.
    if (target.width != static_cast<int32_t>(width) || target.height != static_cast<int32_t>(height)) {
      core_->gl.ColorMask(0xF);
      glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
    }
    // The back buffer holds its top row first; the window's first row is its bottom.
    const GLint windowHeight = static_cast<GLint>(height);
    // Giving the destination rows in descending order flips the picture. With a target at y 96 and
    // 576 high in a window 768 high, the rows run from 672 down to 96, so source row 0 lands at
    // the top. Equal sizes need no filtering.
    glBlitFramebuffer(0, 0, bw, bh, target.x, windowHeight - target.y, target.x + target.width,
                      windowHeight - target.y - target.height, GL_COLOR_BUFFER_BIT,
                      (target.width == bw && target.height == bh) ? GL_NEAREST : GL_LINEAR);
  }
  context_->SwapBuffers();
  return D3D_OK;
}

HRESULT Device::Clear(uint32_t flags, D3DCOLOR color, float z, uint32_t stencil) {
  if (lost_) return D3D_OK;
  if (!BindTargets()) return D3DERR_INVALIDCALL;
  // Clamping before the comparison makes a z of 1.5 and a z of 1.0 count as the same clear.
  const float depth = std::clamp(z, 0.0f, 1.0f);
  // A clear reaches the whole of both buffers only when they are the same
  // size (a framebuffer is the size of its smallest attachment). Then a
  // buffer that a clear already filled with the same value, with nothing
  // written anywhere since, is left alone: a black screen held while a
  // picture decodes costs no fill of the frame at every frame.
  const bool whole = !depthStencil_ || (depthStencil_->width() == renderTarget_->width() &&
                                        depthStencil_->height() == renderTarget_->height());
  // Null switches the shortcut off for buffers of different sizes: the fill may cover only part of
  // one, so nothing is skipped or remembered.
  Surface::ClearedValues* colourKnown = whole ? &renderTarget_->cleared() : nullptr;
  Surface::ClearedValues* depthKnown = whole && depthStencil_ ? &depthStencil_->cleared() : nullptr;
  if (colourKnown && colourKnown->atWrite != core_->surfaceWrites) *colourKnown = {};
  if (depthKnown && depthKnown->atWrite != core_->depthWrites) *depthKnown = {};
  GLbitfield mask = 0;
  const bool clearColour = (flags & D3DCLEAR_TARGET) != 0;
  const bool colourLeft = clearColour && colourKnown && colourKnown->colour == color;
  if (clearColour && !colourLeft) {
    // glClear obeys the write masks and a Direct3D clear does not, so the masks are opened first.
    core_->gl.ColorMask(0xF);
    // For 0x80FF0000 this gives red 1, green 0, blue 0 and alpha 128 / 255, about 0.5.
    glClearColor(((color >> 16) & 0xFF) / 255.0f, ((color >> 8) & 0xFF) / 255.0f, (color & 0xFF) / 255.0f,
                 ((color >> 24) & 0xFF) / 255.0f);
    mask |= GL_COLOR_BUFFER_BIT;
  }
  const bool clearDepth = (flags & D3DCLEAR_ZBUFFER) && depthStencil_;
  const bool depthLeft = clearDepth && depthKnown && depthKnown->depth == depth;
  if (clearDepth && !depthLeft) {
    core_->gl.DepthMask(true);
    glClearDepth(depth);
    mask |= GL_DEPTH_BUFFER_BIT;
  }
  // The stencil value is not remembered, so this fill is not skipped. D16 has no stencil bits.
  if ((flags & D3DCLEAR_STENCIL) && depthStencil_ && depthStencil_->format() != D3DFMT_D16) {
    glClearStencil(static_cast<GLint>(stencil & 0xFF));
    mask |= GL_STENCIL_BUFFER_BIT;
  }
  if (mask) {
    core_->gl.Scissor(false);  // a clear reaches the whole surface
    glClear(mask);
    // The counters move before the records below are stamped, so a clear does not outdate its own
    // record. Stencil shares its buffer with depth and counts as a depth write.
    ++core_->surfaceWrites;
    if (mask & (GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT)) ++core_->depthWrites;
    rasterDirty_ = true;  // the write masks were opened for the clear
  }
  skippedClears_ += uint64_t{colourLeft} + uint64_t{depthLeft};
  // What was known and not cleared is still there; what was cleared is known now.
  if (colourKnown) {
    // The new stamp also serves a buffer this call left out. If a depth clear moves surfaceWrites
    // from 7 to 8, a colour known at 7 is stamped 8 and stays known.
    colourKnown->atWrite = core_->surfaceWrites;
    if (clearColour) colourKnown->colour = color;
  }
  if (depthKnown) {
    depthKnown->atWrite = core_->depthWrites;
    if (clearDepth) depthKnown->depth = depth;
  }
  return D3D_OK;
}

// ---- Resources ----

std::shared_ptr<Texture> Device::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                               D3DFORMAT format, D3DPOOL pool) {
  MakeCurrent();
  return Texture::Create(core_, width, height, levels, usage, format, pool);
}

// Works on a copy, so the caller's picture is left intact.
std::shared_ptr<Texture> Device::CreateTextureFromImage(const Image& image, D3DFORMAT reportedFormat) {
  return CreateTextureFromImage(Image(image), reportedFormat);
}

// Returns null for an empty picture or a failed upload. A DXT format is reported only over
// A8R8G8B8 texels; any other reportedFormat is ignored in favour of the picture's own.
std::shared_ptr<Texture> Device::CreateTextureFromImage(Image&& image, D3DFORMAT reportedFormat) {
  if (image.empty()) return nullptr;
  D3DFORMAT format = image.format;
  if (image.format == D3DFMT_A8R8G8B8 &&
      (reportedFormat == D3DFMT_DXT1 || reportedFormat == D3DFMT_DXT3 || reportedFormat == D3DFMT_DXT5)) {
    format = reportedFormat;
  }
  // Made without storage, so the first upload makes it from the picture's own texels.
  std::shared_ptr<Texture> texture = CreateNonResidentTexture(image.width, image.height, format);
  if (!texture || FAILED(texture->UploadLevel(0, std::move(image)))) return nullptr;
  return texture;
}

std::shared_ptr<Texture> Device::CreateNonResidentTexture(uint32_t width, uint32_t height, D3DFORMAT format) {
  MakeCurrent();
  return Texture::Create(core_, width, height, 1, 0, format, D3DPOOL_MANAGED, false);
}

// Null for a format outside these three or a surface that is not valid. The result is not bound
// until SetDepthStencilSurface gets it.
std::shared_ptr<Surface> Device::CreateDepthStencilSurface(uint32_t width, uint32_t height, D3DFORMAT format) {
  if (format != D3DFMT_D24S8 && format != D3DFMT_D24X8 && format != D3DFMT_D16) return nullptr;
  MakeCurrent();
  auto surface = std::make_shared<Surface>(core_, Surface::Kind::DepthStencil, width, height, format, true);
  return surface->valid() ? surface : nullptr;
}

std::shared_ptr<VertexBuffer> Device::CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf,
                                                         D3DPOOL pool) {
  MakeCurrent();
  return VertexBuffer::Create(core_, length, usage, fvf, pool);
}

std::shared_ptr<IndexBuffer> Device::CreateIndexBuffer(uint32_t length, uint32_t usage, D3DFORMAT format,
                                                       D3DPOOL pool) {
  MakeCurrent();
  return IndexBuffer::Create(core_, length, usage, format, pool);
}

// ---- Render targets ----

HRESULT Device::SetRenderTarget(uint32_t index, std::shared_ptr<Surface> surface) {
  // A refusal keeps the current target. Null is refused too, while a surface without a texture,
  // such as the back buffer, needs no usage flag.
  if (index != 0 || !surface || !surface->valid()) return D3DERR_INVALIDCALL;
  if (surface->kind() == Surface::Kind::DepthStencil) return D3DERR_INVALIDCALL;
  if (surface->texture() && !(surface->texture()->usage() & D3DUSAGE_RENDERTARGET)) return D3DERR_INVALIDCALL;
  renderTarget_ = std::move(surface);
  targetsDirty_ = true;
  rasterDirty_ = true;  // the scissor rectangle is clipped to the target
  return D3D_OK;
}

std::shared_ptr<Surface> Device::GetRenderTarget(uint32_t index) const {
  return index == 0 ? renderTarget_ : nullptr;
}

// Unlike the colour target, null is accepted and unbinds the depth buffer. The size is not
// compared with the render target's; Clear allows for a difference.
HRESULT Device::SetDepthStencilSurface(std::shared_ptr<Surface> surface) {
  if (surface && surface->kind() != Surface::Kind::DepthStencil) return D3DERR_INVALIDCALL;
  depthStencil_ = std::move(surface);
  targetsDirty_ = true;
  rasterDirty_ = true;  // the depth test depends on a depth buffer being there
  return D3D_OK;
}

namespace {

void AttachColor(GLenum target, const Surface& surface) {
  if (surface.texture()) {
    glFramebufferTexture2D(target, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, surface.texture()->glName(),
                           static_cast<GLint>(surface.level()));
  } else {
    glFramebufferRenderbuffer(target, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, surface.renderbuffer());
  }
}

}  // namespace

// The framebuffer is bound even when the targets are unchanged, because Present leaves framebuffer
// 0 bound for drawing.
bool Device::BindTargets() {
  GlStateCache& gl = core_->gl;
  gl.BindDrawFramebuffer(drawFbo_);
  if (!targetsDirty_) return renderTarget_ != nullptr;
  if (!renderTarget_) return false;
  AttachColor(GL_DRAW_FRAMEBUFFER, *renderTarget_);
  const bool hasStencil = depthStencil_ && depthStencil_->format() != D3DFMT_D16;
  // Both points are detached first. Going from D24S8 to D16 attaches depth alone and would
  // otherwise leave the old buffer on the stencil point.
  glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
  if (depthStencil_) {
    glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, hasStencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                              GL_RENDERBUFFER, depthStencil_->renderbuffer());
  }
  gl.Viewport(0, 0, static_cast<int32_t>(renderTarget_->width()), static_cast<int32_t>(renderTarget_->height()));
  targetsDirty_ = false;
  // The screen uniform is derived from the target's size, so programs must receive it again.
  Bump(kUniformScreen);
  return glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

// ---- Read-back ----

Image Device::ReadSurface(const Surface& surface) {
  MakeCurrent();
  return ReadSurfacePixels(*core_, surface);
}

// ---- Diagnostics ----

uint64_t Device::programCompileCount() const { return programs_->compileCount() + core_->externalProgramLinks; }
size_t Device::programCount() const { return programs_->size(); }
uint32_t Device::LiveGlObjectCount() const { return core_->objects.LiveCount(); }
const std::string& Device::lastProgramError() const { return programs_->lastError(); }

}  // namespace lumen
