// The slide layer's drawing services: how live objects' geometry reaches the
// device. Each service binds the geometry's stream in the format its kind of
// object uses, sets the states it needs and puts back the ones that later
// draws rely on.
#include <algorithm>
#include <cmath>

#include "platform/d3dx_math.h"
#include "platform/device.h"
#include "platform/effect.h"
#include "platform/scoped_states.h"
#include "geometry/mesh_node.h"
#include "scene/slide_layer.h"
#include "geometry/sprite_array_drawable.h"

namespace lumen {
namespace {

// Vertex formats of the services, with the strides they are read at.
constexpr uint32_t kPtFvf = DX_V::PT::kFvf;  // 0x102
constexpr uint32_t kPtStride = sizeof(DX_V::PT);
// Vertices of two texture pairs are announced with three pairs: the third
// lies past the 28 bytes and no effect reads it.
constexpr uint32_t kTwoPairFvf = D3DFVF_XYZ | D3DFVF_TEX3;  // 0x302
constexpr uint32_t kTwoPairStride = sizeof(DX_V::PTT);
constexpr uint32_t kPctFvf = DX_V::PCT::kFvf;  // 0x142
constexpr uint32_t kPctStride = sizeof(DX_V::PCT);
constexpr uint32_t kMeshNodeFvf = DX_V::PNT::kFvf;  // 0x112
constexpr uint32_t kMeshNodeStride = sizeof(DX_V::PNT);
constexpr uint32_t kScreenSpriteFvf = DX_V::TLCT::kFvf;  // 0x144
constexpr uint32_t kScreenSpriteStride = sizeof(DX_V::TLCT);

struct OverlayVertex {  // XYZRHW | DIFFUSE
  float x, y, z, rhw;
  uint32_t colour;
};
constexpr uint32_t kOverlayFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

// Every pass of the effect's current technique: Begin (flags 0), then
// BeginPass, the draw and EndPass for each pass, then End.
template <class Draw>
void DrawPasses(Effect& effect, Draw draw) {
  uint32_t passes = 0;
  if (FAILED(effect.Begin(&passes, 0))) return;  // a lost effect draws nothing
  for (uint32_t i = 0; i < passes; ++i) {
    if (FAILED(effect.BeginPass(i))) continue;
    draw();
    effect.EndPass();
  }
  effect.End();
}

template <class V>
bool HasIndexedDraw(const QV_IndexedMesh<V>& mesh) {
  return mesh.vertexBuffer && mesh.indexBuffer;
}

void BindPct(Device& d, const QV_IndexedMesh<DX_V::PCT>& geometry) {
  d.SetIndices(geometry.indexBuffer);
  d.SetFVF(kPctFvf);
  d.SetStreamSource(0, geometry.vertexBuffer, 0, kPctStride);
}

// Stage 0 colour and alpha both = texture × vertex colour.
void ModulateStage0(Device& d) {
  d.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  d.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  d.SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  d.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  d.SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  d.SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
}

bool BindNode(Device& d, const MeshNode& mesh) {
  if (!mesh.vertexBuffer || !mesh.indexBuffer || mesh.indexedPrimitiveCount == 0) return false;
  d.SetTexture(0, mesh.texture);
  d.SetIndices(mesh.indexBuffer);
  d.SetFVF(kMeshNodeFvf);
  d.SetStreamSource(0, mesh.vertexBuffer, 0, kMeshNodeStride);
  return true;
}

// True when blending a fully transparent quad over the frame leaves every
// pixel as it is: source alpha 0 weighs the source to nothing and the
// destination by exactly one, and no depth or stencil value is written.
bool TransparentDrawIsNoOp(const Device& d) {
  return d.GetRenderState(D3DRS_SRCBLEND) == D3DBLEND_SRCALPHA &&
         d.GetRenderState(D3DRS_DESTBLEND) == D3DBLEND_INVSRCALPHA &&
         d.GetRenderState(D3DRS_BLENDOP) == D3DBLENDOP_ADD && !d.GetRenderState(D3DRS_SEPARATEALPHABLENDENABLE) &&
         (!d.GetRenderState(D3DRS_ZENABLE) || !d.GetRenderState(D3DRS_ZWRITEENABLE)) &&
         !d.GetRenderState(D3DRS_STENCILENABLE);
}

uint32_t OtherCull(uint32_t cull) { return cull == D3DCULL_CCW ? D3DCULL_CW : D3DCULL_CCW; }

}  // namespace

void QV_2D_Light::DrawGridWithEffect(SceneContext& scene, const QV_IndexedMesh<DX_V::PT>& geometry, Effect& effect) {
  Device* d = scene.device;
  if (!d || !HasIndexedDraw(geometry)) return;
  // No world transform: the grid is drawn with the one in force.
  d->SetIndices(geometry.indexBuffer);
  d->SetFVF(kPtFvf);
  d->SetStreamSource(0, geometry.vertexBuffer, 0, kPtStride);
  DrawPasses(effect, [&] {
    d->DrawIndexedPrimitive(geometry.primitiveType, 0, 0, geometry.vertexCount, 0, geometry.indexedPrimitiveCount);
  });
}

void QV_2D_Light::DrawQuadWithEffect2(SceneContext& scene, const QV_SimpleMesh<DX_V::PTT>& geometry, Effect& effect) {
  Device* d = scene.device;
  if (!d || !geometry.vertexBuffer) return;
  SetWorld(scene, geometry.world);
  d->SetFVF(kTwoPairFvf);
  d->SetStreamSource(0, geometry.vertexBuffer, 0, kTwoPairStride);
  DrawPasses(effect, [&] { d->DrawPrimitive(geometry.primitiveType, 0, geometry.primitiveCount); });
}

void QV_2D_Light::DrawQuadWithEffect(SceneContext& scene, const QV_SimpleMesh<DX_V::PT>& geometry, Effect& effect) {
  Device* d = scene.device;
  if (!d || !geometry.vertexBuffer) return;
  SetWorld(scene, geometry.world);
  d->SetFVF(kPtFvf);
  d->SetStreamSource(0, geometry.vertexBuffer, 0, kPtStride);
  DrawPasses(effect, [&] { d->DrawPrimitive(geometry.primitiveType, 0, geometry.primitiveCount); });
}

std::optional<std::vector<RECT>> QV_2D_Light::PictureReachOnTarget(const SceneContext& scene,
                                                                   const CoverageBounds& reach) const {
  const Device& d = *scene.device;
  const std::shared_ptr<Surface> target = d.GetRenderTarget(0);
  if (!target) return std::nullopt;
  const float tw = static_cast<float>(target->width()), th = static_cast<float>(target->height());
  // The quad's texture coordinates run from 0 to 1 over the picture.
  const float u0 = std::max(reach.u0, 0.0f), v0 = std::max(reach.v0, 0.0f);
  const float u1 = std::min(reach.u1, 1.0f), v1 = std::min(reach.v1, 1.0f);
  if (!(u0 < u1 && v0 < v1)) return std::vector<RECT>{};
  D3DXMATRIX view, projection;
  d.GetTransform(D3DTS_VIEW, &view);
  d.GetTransform(D3DTS_PROJECTION, &projection);
  const D3DXMATRIX toClip = PictureTransform(scene, GetPictureQuad().world) * view * projection;
  const float w = GetPictureWidth(), h = GetPictureHeight();
  // Where the point of texture coordinates (u, v) falls on the target; false behind the eye.
  auto project = [&](float u, float v, D3DXVECTOR2& at) {
    const D3DXVECTOR3 point{u * w, v * h, 0.0f};
    D3DXVECTOR4 clip;
    D3DXVec3Transform(&clip, &point, &toClip);
    if (!(clip.w > 1e-6f)) return false;
    at = {(clip.x / clip.w + 1.0f) * 0.5f * tw, (1.0f - clip.y / clip.w) * 0.5f * th};
    return true;
  };
  float left = tw, top = th, right = 0, bottom = 0;
  for (const float u : {u0, u1}) {
    for (const float v : {v0, v1}) {
      D3DXVECTOR2 at;
      if (!project(u, v, at)) return std::nullopt;  // no rectangle bounds it
      left = std::min(left, at.x);
      right = std::max(right, at.x);
      top = std::min(top, at.y);
      bottom = std::max(bottom, at.y);
    }
  }
  // Two pixels more each side cover the half-pixel offset of Direct3D's
  // pixel centres and the rasteriser's rounding.
  auto pixel = [](float p, float lo, float hi) { return static_cast<int32_t>(std::clamp(p, lo, hi)); };
  RECT box;
  box.left = pixel(std::floor(left) - 2.0f, 0.0f, tw);
  box.top = pixel(std::floor(top) - 2.0f, 0.0f, th);
  box.right = pixel(std::ceil(right) + 2.0f, 0.0f, tw);
  box.bottom = pixel(std::ceil(bottom) + 2.0f, 0.0f, th);
  if (box.right <= box.left || box.bottom <= box.top) return std::vector<RECT>{};

  // When the picture lies flat and unturned on the target (the camera zooms
  // and pans, no more), a band of rows needs only the columns that the mask
  // rows it samples cover.
  D3DXVECTOR2 p00, p10, p01, p11;
  const bool flat = project(0, 0, p00) && project(1, 0, p10) && project(0, 1, p01) && project(1, 1, p11) &&
                    std::abs(p10.y - p00.y) < 0.05f && std::abs(p01.x - p00.x) < 0.05f &&
                    std::abs(p11.x - p10.x) < 0.05f && std::abs(p11.y - p01.y) < 0.05f &&
                    std::abs(p10.x - p00.x) > 1.0f && std::abs(p01.y - p00.y) > 1.0f;
  if (!reach.rows.empty() && reach.width > 0 && flat) {
    const auto rows = static_cast<int64_t>(reach.rows.size());
    const int32_t bandHeight = std::max(8, static_cast<int32_t>(th) / 32);
    std::vector<RECT> bands;
    for (int32_t y = box.top; y < box.bottom; y += bandHeight) {
      const int32_t end = std::min(y + bandHeight, box.bottom);
      // The mask rows that these pixel rows (two more each side) sample.
      float va = (static_cast<float>(y) - 2.0f - p00.y) / (p01.y - p00.y);
      float vb = (static_cast<float>(end) + 2.0f - p00.y) / (p01.y - p00.y);
      if (va > vb) std::swap(va, vb);
      const int64_t first = std::clamp<int64_t>(static_cast<int64_t>(std::floor(va * rows - 0.5f)) - 1, 0, rows - 1);
      const int64_t last = std::clamp<int64_t>(static_cast<int64_t>(std::ceil(vb * rows - 0.5f)) + 1, 0, rows - 1);
      uint32_t c0 = reach.width, c1 = 0;
      for (int64_t r = first; r <= last; ++r) {
        const auto [from, to] = reach.rows[static_cast<size_t>(r)];
        if (from > to) continue;
        c0 = std::min(c0, from);
        c1 = std::max(c1, to);
      }
      if (c0 > c1) continue;
      const float ua = std::max(CoverageBounds::Low(c0, reach.width), 0.0f);
      const float ub = std::min(CoverageBounds::High(c1, reach.width), 1.0f);
      const float xa = p00.x + (p10.x - p00.x) * ua, xb = p00.x + (p10.x - p00.x) * ub;
      RECT band{pixel(std::floor(std::min(xa, xb)) - 2.0f, static_cast<float>(box.left), static_cast<float>(box.right)), y,
                pixel(std::ceil(std::max(xa, xb)) + 2.0f, static_cast<float>(box.left), static_cast<float>(box.right)), end};
      if (band.right <= band.left) continue;
      // Neighbouring bands of the same columns are drawn as one.
      RECT* previous = bands.empty() ? nullptr : &bands.back();
      if (previous && previous->bottom == y && previous->left == band.left && previous->right == band.right) {
        previous->bottom = end;
      } else {
        bands.push_back(band);
      }
    }
    return bands;
  }
  if (box.left == 0 && box.top == 0 && box.right == static_cast<int32_t>(tw) && box.bottom == static_cast<int32_t>(th))
    return std::nullopt;
  return std::vector<RECT>{box};
}

void QV_2D_Light::DrawPictureWithEffect(SceneContext& scene, Effect& effect) {
  const QV_ScreenQuad<DX_V::PT>& quad = GetPictureQuad();
  const CoverageBounds* reach = effect.CurrentReach();
  const std::optional<std::vector<RECT>> boxes =
      reach && scene.device && quad.vertexBuffer ? PictureReachOnTarget(scene, *reach) : std::nullopt;
  if (!boxes) return DrawQuadWithEffect(scene, quad, effect);
  // The boxes do not overlap: every pixel is drawn over once at most.
  Device& d = *scene.device;
  for (const RECT& box : *boxes) {
    d.SetScissorRect(box);
    d.SetRenderState(D3DRS_SCISSORTESTENABLE, 1);
    DrawQuadWithEffect(scene, quad, effect);
  }
  d.SetRenderState(D3DRS_SCISSORTESTENABLE, 0);
}

void QV_2D_Light::DrawReduced(SceneContext& scene, uint32_t divisor, const std::function<void()>& draw) {
  Device* d = scene.device;
  const std::shared_ptr<Surface> target = d ? d->GetRenderTarget(0) : nullptr;
  if (!target || !draw_ || divisor < 2) return draw();
  const uint32_t w = (target->width() + divisor - 1) / divisor, h = (target->height() + divisor - 1) / divisor;
  std::shared_ptr<Texture>& reduced = draw_->reducedTarget;
  if (!reduced || reduced->width() != w || reduced->height() != h)
    reduced = d->CreateTexture(w, h, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
  if (!reduced) return draw();
  const std::shared_ptr<Surface> depth = d->GetDepthStencilSurface();
  d->SetRenderTarget(0, reduced->GetSurfaceLevel(0));
  d->SetDepthStencilSurface(nullptr);
  d->Clear(D3DCLEAR_TARGET, 0x00000000, 1.0f, 0);
  {
    // Over the transparent target the coverage adds up in alpha as it would
    // over the picture, so the colour is left premultiplied by it.
    const ScopedStates premultiplying(*d, {{D3DRS_SEPARATEALPHABLENDENABLE, 1},
                                          {D3DRS_SRCBLENDALPHA, D3DBLEND_ONE},
                                          {D3DRS_DESTBLENDALPHA, D3DBLEND_INVSRCALPHA},
                                          {D3DRS_BLENDOPALPHA, D3DBLENDOP_ADD}});
    draw();
  }
  d->SetRenderTarget(0, target);
  d->SetDepthStencilSurface(depth);

  // The premultiplied light over the target, filtered up.
  struct V {
    float x, y, z, rhw, u, v;
  };
  const float tw = static_cast<float>(target->width()), th = static_cast<float>(target->height());
  const float u1 = tw / (static_cast<float>(w) * static_cast<float>(divisor));
  const float v1 = th / (static_cast<float>(h) * static_cast<float>(divisor));
  const V quad[4] = {{-0.5f, th - 0.5f, 0, 1, 0, v1}, {-0.5f, -0.5f, 0, 1, 0, 0},
                     {tw - 0.5f, th - 0.5f, 0, 1, u1, v1}, {tw - 0.5f, -0.5f, 0, 1, u1, 0}};
  const ScopedStates composite(
      *d,
      {{D3DRS_ALPHABLENDENABLE, 1}, {D3DRS_SRCBLEND, D3DBLEND_ONE}, {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
       {D3DRS_BLENDOP, D3DBLENDOP_ADD}, {D3DRS_ZENABLE, D3DZB_FALSE}, {D3DRS_CULLMODE, D3DCULL_NONE}},
      {{0, D3DTSS_COLOROP, D3DTOP_SELECTARG1}, {0, D3DTSS_COLORARG1, D3DTA_TEXTURE},
       {0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1}, {0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE}},
      {{D3DSAMP_MINFILTER, D3DTEXF_LINEAR}, {D3DSAMP_MAGFILTER, D3DTEXF_LINEAR}, {D3DSAMP_MIPFILTER, D3DTEXF_NONE},
       {D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP}, {D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP}},
      reduced, D3DFVF_XYZRHW | D3DFVF_TEX1);
  d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(V));
}

void QV_2D_Light::DrawIndexedMesh(SceneContext& scene, const QV_IndexedMesh<DX_V::PCT>& geometry, Effect* effect,
                                  uint32_t primitiveCount) {
  Device* d = scene.device;
  if (!d || !HasIndexedDraw(geometry)) return;
  SetWorld(scene, geometry.world);
  BindPct(*d, geometry);
  auto draw = [&] {
    d->DrawIndexedPrimitive(geometry.primitiveType, 0, 0, geometry.vertexCount, 0, primitiveCount);
  };
  if (effect) {
    DrawPasses(*effect, draw);
    return;
  }
  // Without an effect: the texture the caller set on stage 0, tinted and
  // faded by the vertex colours.
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
  d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  ModulateStage0(*d);
  draw();
}

void QV_2D_Light::DrawMeshWithEffect(SceneContext& scene, const QV_IndexedMesh<DX_V::PCT>& geometry, Effect& effect) {
  Device* d = scene.device;
  if (!d || !HasIndexedDraw(geometry)) return;
  SetWorld(scene, geometry.world);
  BindPct(*d, geometry);
  DrawPasses(effect, [&] {
    d->DrawIndexedPrimitive(geometry.primitiveType, 0, 0, geometry.vertexCount, 0, geometry.indexedPrimitiveCount);
  });
}

void QV_2D_Light::DrawNodeOnce(SceneContext& scene, const MeshNode& mesh, const QV_Frame& frame,
                               uint32_t cull) const {
  SetWorld(scene, frame.world);
  Device& d = *scene.device;
  d.SetRenderState(D3DRS_CULLMODE, cull);
  d.DrawIndexedPrimitive(mesh.primitiveType, 0, 0, mesh.vertexCount, 0, mesh.indexedPrimitiveCount);
}

void QV_2D_Light::DrawFrameMesh(SceneContext& scene, const MeshNode& mesh) {
  Device* d = scene.device;
  if (!d || !BindNode(*d, mesh)) return;
  // Faces are ordered by culling alone (no depth test): the frame's flag
  // picks which orientation comes first; a transparent node shows the other
  // one too, blended over it.
  if (mesh.transparent) d->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
  for (const QV_Frame* frame : mesh.instances) {
    if (!frame) continue;
    const uint32_t first = frame->flag ? D3DCULL_CCW : D3DCULL_CW;
    DrawNodeOnce(scene, mesh, *frame, first);
    if (mesh.transparent) DrawNodeOnce(scene, mesh, *frame, OtherCull(first));
  }
  d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
}

void QV_2D_Light::DrawTwoSidedMesh(SceneContext& scene, const MeshNode& mesh) {
  Device* d = scene.device;
  if (!d || !BindNode(*d, mesh)) return;
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
  d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  for (const auto& child : mesh.children) {
    DrawNodeOnce(scene, mesh, *child, D3DCULL_CCW);
    DrawNodeOnce(scene, mesh, *child, D3DCULL_CW);
  }
  d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
}

void QV_2D_Light::DrawSpriteArray(SceneContext& scene, const SpriteArrayDrawable& sprites) {
  Device* d = scene.device;
  const QV_SpriteArrayT<DX_V::PCT>& geometry = sprites.SpriteGeometry();
  if (!d || !HasIndexedDraw(geometry)) return;
  const std::shared_ptr<Texture> overlay = sprites.OverlayTexture();
  const int32_t blendMode = sprites.BlendMode();

  SetTransforms(scene, geometry.world);
  d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
  ModulateStage0(*d);
  // Additive only for blendMode 1 and up without an overlay; the overlay
  // picture needs the sprites beneath it alpha-blended.
  d->SetRenderState(D3DRS_DESTBLEND, overlay || blendMode == 0 ? D3DBLEND_INVSRCALPHA : D3DBLEND_ONE);

  d->SetTexture(0, sprites.CurrentFrameTexture());
  BindPct(*d, geometry);
  // The first VisibleCount sprites; never more than the buffers hold (they
  // lag behind a count change by a frame at most).
  const auto count = static_cast<uint32_t>(
      std::min<uint64_t>(uint64_t{sprites.VisibleCount()} * 2, geometry.indexedPrimitiveCount));
  auto draw = [&] {
    if (count > 0) d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, geometry.vertexCount, 0, count);
  };
  draw();

  if (overlay) {
    // The overlay keeps its own colours, faded by the vertex alpha.
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    d->SetTexture(0, overlay);
    if (blendMode == 1) d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    draw();
  }
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
  d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
}

void QV_2D_Light::DrawTexturedIndexed(SceneContext& scene, QV_IndexedMesh<DX_V::PCT>& geometry, uint32_t argument) {
  Device* d = scene.device;
  if (!d) return;
  geometry.PrepareTextured(*d, argument);
  d->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
  d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
  d->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFFFFFFFF);
  if (HasIndexedDraw(geometry)) {
    d->DrawIndexedPrimitive(geometry.primitiveType, 0, 0, geometry.vertexCount, 0, geometry.indexedPrimitiveCount);
  }
  // Back to the layer's second arguments (the vertex colour), no blending,
  // and no texture transform the preparation may have set.
  d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
  d->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
}

void QV_2D_Light::DrawOverlay(SceneContext& scene, const void* vertices) {
  Device* d = scene.device;
  if (!d) return;
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
  d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
  d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
  d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  d->SetFVF(kOverlayFvf);
  // Outside a fade the overlay is fully transparent: the states above are
  // still set, as later draws may rely on them, but no pixel is blended.
  const auto* quad = static_cast<const OverlayVertex*>(vertices);
  const bool transparent = std::all_of(quad, quad + 4, [](const OverlayVertex& v) { return (v.colour >> 24) == 0; });
  if (!transparent || !TransparentDrawIsNoOp(*d))
    d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, vertices, sizeof(OverlayVertex));
  d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
}

void QV_2D_Light::DrawScreenSprite(SceneContext& scene, const QV_ScreenQuad<DX_V::TLCT>& quad) {
  Device* d = scene.device;
  if (!d || !quad.vertexBuffer) return;
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
  d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  d->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
  d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  d->SetTexture(0, quad.texture);
  d->SetFVF(kScreenSpriteFvf);
  d->SetStreamSource(0, quad.vertexBuffer, 0, kScreenSpriteStride);
  d->DrawPrimitive(quad.primitiveType, 0, quad.primitiveCount);
  d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
}

}  // namespace lumen
