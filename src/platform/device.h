// The graphics device: Direct3D 9 semantics (states, fixed-function
// pipeline, resources, lost/reset cycle) over an OpenGL 3.3 core context.
//
// Setters only record state; a draw resolves the fixed-function program from
// the recorded state (cached by key) and sends GL only the state that
// changed since the previous draw. Resources are shared handles: the device
// keeps what is bound to it alive, and nothing is released by hand.
//
// Orientation: every render target (the back buffer included) holds its top
// row first, like a Direct3D surface in memory, so a render target read as a
// texture and a picture uploaded from memory agree on v = 0 being the top.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/buffers.h"
#include "platform/d3dx_types.h"
#include "platform/fvf.h"
#include "platform/graphics_context.h"
#include "platform/image.h"
#include "platform/render_states.h"
#include "platform/texture.h"

namespace lumen {

struct DeviceCore;
class FfProgramCache;
struct FfProgram;
struct FfKey;

struct D3DPRESENT_PARAMETERS {
  uint32_t BackBufferWidth = 0;  // 0: the context's drawable size (a window's client area)
  uint32_t BackBufferHeight = 0;
  D3DFORMAT BackBufferFormat = D3DFMT_X8R8G8B8;
  bool EnableAutoDepthStencil = true;
  D3DFORMAT AutoDepthStencilFormat = D3DFMT_D24S8;
};

constexpr uint32_t kMaxSamplerStages = 8;

// A program that an effect pass draws with in place of the fixed-function
// one. The device still binds the vertex stream at the fixed-function
// attribute locations (kFfAttrib* in fixed_function.h), the textures of the
// sampled stages with their sampler states, and the raster and blend state.
class ExternalProgram {
 public:
  virtual ~ExternalProgram() = default;
  virtual uint32_t glProgram() const = 0;
  // Bit per sampler stage whose texture and sampler state the program reads.
  virtual uint32_t sampledStages() const = 0;
  // Where the program takes the device's transforms (world·view, projection,
  // render-target size); null when it takes none.
  virtual FfProgram* deviceUniforms() = 0;
  // Called before each draw with the program bound: upload its own constants.
  virtual void UploadConstants() = 0;
};

class Device {
 public:
  // Takes a context (made current here) and creates the back buffer. Null on failure.
  static std::unique_ptr<Device> Create(std::shared_ptr<GraphicsContext> context,
                                        const D3DPRESENT_PARAMETERS& parameters, std::string* error = nullptr);
  ~Device();
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  // Makes this device's context current (BeginScene does it too); needed
  // before any call when several devices share a thread.
  bool MakeCurrent();

  // ---- Frame and lost/reset cycle ----
  // D3D_OK, D3DERR_DEVICELOST (lost, cannot be reset yet) or
  // D3DERR_DEVICENOTRESET (lost, Reset may be called now).
  HRESULT TestCooperativeLevel();
  // Refused (D3DERR_INVALIDCALL) while default-pool resources (render
  // targets, default-pool buffers, depth surfaces) are alive: their owners
  // release them before and re-create them after. Managed resources survive.
  // All states return to their defaults.
  HRESULT Reset(const D3DPRESENT_PARAMETERS& parameters);
  // Test hook: behaves from now on as a device whose display was taken away.
  void ForceDeviceLoss();
  HRESULT BeginScene();
  HRESULT EndScene();
  // Shows the back buffer (window contexts) and returns D3DERR_DEVICELOST while lost.
  HRESULT Present();
  // Clears the whole current render target and depth-stencil surface
  // (D3DCLEAR_* flags; colour 0xAARRGGBB). Unaffected by write masks. Flags
  // naming a buffer that is not bound are ignored.
  HRESULT Clear(uint32_t flags, D3DCOLOR color, float z, uint32_t stencil);
  std::shared_ptr<Surface> GetBackBuffer() const { return backBuffer_; }
  const D3DPRESENT_PARAMETERS& presentParameters() const { return parameters_; }

  // ---- Resources ----
  // levels 0 makes the full mip chain. usage 0 or D3DUSAGE_RENDERTARGET
  // (default pool only). DXT formats hold pictures already decoded to A8R8G8B8.
  std::shared_ptr<Texture> CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                         D3DFORMAT format, D3DPOOL pool);
  // A managed one-level texture holding the picture; reportedFormat (a DXT
  // format for decoded DDS pictures) is what GetLevelDesc reports. Given the
  // picture to keep, its pixels become the texture's system copy as they are
  // (see Texture::UploadLevel).
  std::shared_ptr<Texture> CreateTextureFromImage(const Image& image, D3DFORMAT reportedFormat = D3DFMT_UNKNOWN);
  std::shared_ptr<Texture> CreateTextureFromImage(Image&& image, D3DFORMAT reportedFormat = D3DFMT_UNKNOWN);
  // A managed one-level texture of that size whose texels come later (a
  // picture still decoding): it takes no memory until its first upload.
  std::shared_ptr<Texture> CreateNonResidentTexture(uint32_t width, uint32_t height, D3DFORMAT format);
  std::shared_ptr<Surface> CreateDepthStencilSurface(uint32_t width, uint32_t height, D3DFORMAT format);
  std::shared_ptr<VertexBuffer> CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, D3DPOOL pool);
  std::shared_ptr<IndexBuffer> CreateIndexBuffer(uint32_t length, uint32_t usage, D3DFORMAT format,
                                                 D3DPOOL pool);

  // ---- Render targets ----
  // Only target 0 exists. Setting a target also resets the viewport to it.
  HRESULT SetRenderTarget(uint32_t index, std::shared_ptr<Surface> surface);
  std::shared_ptr<Surface> GetRenderTarget(uint32_t index) const;
  HRESULT SetDepthStencilSurface(std::shared_ptr<Surface> surface);
  std::shared_ptr<Surface> GetDepthStencilSurface() const { return depthStencil_; }

  // ---- Fixed-function state ----
  HRESULT SetTransform(D3DTRANSFORMSTATETYPE type, const D3DXMATRIX& matrix);
  HRESULT GetTransform(D3DTRANSFORMSTATETYPE type, D3DXMATRIX* matrix) const;
  HRESULT SetRenderState(D3DRENDERSTATETYPE state, uint32_t value);
  uint32_t GetRenderState(D3DRENDERSTATETYPE state) const;
  // While D3DRS_SCISSORTESTENABLE is set, draws change only the pixels of
  // this rectangle of the render target (clipped to it). Clears and presents
  // always reach the whole surface.
  HRESULT SetScissorRect(const RECT& rect);
  const RECT& GetScissorRect() const { return scissorRect_; }
  HRESULT SetSamplerState(uint32_t sampler, D3DSAMPLERSTATETYPE type, uint32_t value);
  uint32_t GetSamplerState(uint32_t sampler, D3DSAMPLERSTATETYPE type) const;
  HRESULT SetTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type, uint32_t value);
  uint32_t GetTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type) const;
  HRESULT SetTexture(uint32_t stage, std::shared_ptr<Texture> texture);
  std::shared_ptr<Texture> GetTexture(uint32_t stage) const;
  HRESULT SetMaterial(const D3DMATERIAL9& material);
  const D3DMATERIAL9& GetMaterial() const { return material_; }
  // Light 0 is emulated (directional lights only); other indices are recorded and ignored.
  HRESULT SetLight(uint32_t index, const D3DLIGHT9& light);
  HRESULT LightEnable(uint32_t index, bool enable);
  // Only the fixed-function pipeline exists here: a null vertex shader is accepted.
  HRESULT SetVertexShader(std::nullptr_t) { return D3D_OK; }
  // Effect passes: draws use this program until it is set back to null. The
  // caller keeps it alive while it is set; Reset returns to fixed function.
  HRESULT SetExternalProgram(ExternalProgram* program);
  ExternalProgram* GetExternalProgram() const { return external_; }

  // ---- Geometry ----
  HRESULT SetFVF(uint32_t fvf);
  uint32_t GetFVF() const { return fvf_; }
  HRESULT SetStreamSource(uint32_t stream, std::shared_ptr<VertexBuffer> buffer, uint32_t offsetInBytes,
                          uint32_t stride);
  HRESULT SetIndices(std::shared_ptr<IndexBuffer> buffer);
  HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, uint32_t startVertex, uint32_t primitiveCount);
  HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, int32_t baseVertexIndex, uint32_t minVertexIndex,
                               uint32_t numVertices, uint32_t startIndex, uint32_t primitiveCount);
  // Draws vertices from memory; stream 0 is unset afterwards, as Direct3D does.
  HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, uint32_t primitiveCount, const void* vertices, uint32_t stride);

  // ---- Read-back ----
  // The texels of a surface, top row first: render targets and the back buffer
  // as A8R8G8B8 (alpha 255 for X8R8G8B8 targets), managed levels in their own format.
  Image ReadSurface(const Surface& surface);

  // ---- Diagnostics ----
  // Programs built so far: fixed-function programs and effect passes.
  uint64_t programCompileCount() const;
  size_t programCount() const;
  // Live GL names (textures, buffers, framebuffers, programs…) this device made.
  uint32_t LiveGlObjectCount() const;
  // Buffers (colour, depth) that clears left alone because they already held the values.
  uint64_t skippedClearCount() const { return skippedClears_; }
  const std::string& lastProgramError() const;

  // What resources made outside the device (effect programs) share with it:
  // GL name bookkeeping, state shadow and the context.
  const std::shared_ptr<DeviceCore>& core() const { return core_; }

  // The largest width or height a texture may have on this context.
  uint32_t MaxTextureSide() const { return maxTextureSide_; }

 private:
  Device();
  bool CreateBackBuffer();
  void SetDefaultStates();
  void ReleaseBoundResources();
  bool BindTargets();
  FfKey BuildKey() const;
  bool PrepareDraw();
  bool PrepareExternalDraw();
  HRESULT CheckVertexRange(uint64_t lastVertexExclusive, uint32_t stride) const;
  void UploadUniforms(FfProgram& program);
  void ApplyRasterState();
  void ApplySampler(uint32_t stage);
  void ApplyVertexStream(uint32_t buffer, uint32_t offset, uint32_t stride);
  void UpdateDerivedTransforms();
  void Bump(uint32_t group);

  std::shared_ptr<GraphicsContext> context_;
  std::shared_ptr<DeviceCore> core_;
  std::unique_ptr<FfProgramCache> programs_;
  D3DPRESENT_PARAMETERS parameters_;
  uint32_t maxTextureSide_ = 1024;  // OpenGL 3.3 promises at least this

  // Lost/reset simulation.
  bool lost_ = false, lossReported_ = false, inScene_ = false;
  uint64_t skippedClears_ = 0;

  // Targets.
  std::shared_ptr<Surface> backBuffer_, autoDepthStencil_;
  std::shared_ptr<Surface> renderTarget_, depthStencil_;
  uint32_t drawFbo_ = 0, presentFbo_ = 0;
  bool targetsDirty_ = true;

  // Recorded state.
  std::array<uint32_t, kRenderStateCount> renderStates_{};
  RECT scissorRect_{};
  std::array<std::array<uint32_t, kTextureStageStateCount>, kMaxSamplerStages> stageStates_{};
  std::array<std::array<uint32_t, kSamplerStateCount>, kMaxSamplerStages> samplerStates_{};
  std::array<std::shared_ptr<Texture>, kMaxSamplerStages> textures_{};
  D3DXMATRIX world_, view_, projection_;
  std::array<D3DXMATRIX, kMaxSamplerStages> textureMatrices_{};
  D3DMATERIAL9 material_;
  D3DLIGHT9 light0_;
  bool light0Enabled_ = false;
  uint32_t fvf_ = 0;
  ExternalProgram* external_ = nullptr;
  VertexLayout layout_;
  std::shared_ptr<VertexBuffer> stream_;
  uint32_t streamOffset_ = 0, streamStride_ = 0;
  std::shared_ptr<IndexBuffer> indices_;

  // Derived data and change tracking.
  bool keyDirty_ = true;
  FfProgram* program_ = nullptr;
  std::array<uint64_t, 8> uniformVersion_{};
  std::array<bool, kMaxSamplerStages> samplerDirty_{};
  std::array<uint32_t, kMaxSamplerStages> samplers_{};
  bool rasterDirty_ = true;
  bool derivedDirty_ = true;
  uint32_t sampledStages_ = 0;  // bit per stage that reads its texture
  float worldView_[16] = {};
  float normalMatrix_[9] = {};
  float lightDirection_[3] = {};
  uint32_t vao_ = 0, upBuffer_ = 0;
  struct VertexStreamState {
    uint32_t buffer = 0, offset = 0, stride = 0, fvf = 0;
    uint64_t bufferDeletions = 0;
    bool operator==(const VertexStreamState&) const = default;
  } appliedStream_;
};

}  // namespace lumen
