/*
 * Draws one slide: its picture as a textured quad, the scene objects over it and four border bars
 * around it. CreateDeviceObjects makes the buffers, ReloadPicture fills them from the store, and
 * SetScreenSize works out the placement and publishes the picture metrics. Placement, camera
 * matrix and picture position live in the SceneContext, not in the layer, so whichever layer
 * computed them last decides where the next draw lands. A frame runs Update, BeginSceneCapture if
 * an object reads the scene drawn so far, DrawBackground, DrawObjects, then EndFrame.
 */
#include "scene/slide_layer.h"

#include "document/doc_res_manager.h"
#include "platform/d3dx_math.h"
#include "platform/device.h"
#include "platform/texture.h"
#include "scene/scene_object.h"

namespace lumen {
namespace {

using PictureVertex = DX_V::PT;
constexpr uint32_t kPictureFvf = DX_V::PT::kFvf;

// Four strip vertices per quad, so the four border bars take 16. The buffer is write-only: fill it
// through a lock, never read it back.
std::shared_ptr<VertexBuffer> QuadBuffer(Device& device, uint32_t quads) {
  return device.CreateVertexBuffer(quads * 4 * sizeof(PictureVertex), D3DUSAGE_WRITEONLY, kPictureFvf,
                                   D3DPOOL_MANAGED);
}

void FillQuad(PictureVertex* v, float x0, float y0, float x1, float y1, const float uv[4][2]) {
  // Strip order: (x0, y1), (x0, y0), (x1, y1), (x1, y0).
  const float pos[4][2] = {{x0, y1}, {x0, y0}, {x1, y1}, {x1, y0}};
  for (int i = 0; i < 4; ++i) v[i] = {pos[i][0], pos[i][1], 0.0f, uv[i][0], uv[i][1]};
}

// Paired row by row with FillQuad's corners: (x0, y1) takes (0, 1) and (x0, y0) takes (0, 0), so v
// grows with y and the texture covers the quad once.
const float kPictureUv[4][2] = {{0, 1}, {0, 0}, {1, 1}, {1, 0}};

}  // namespace

const QV_2D_Light::DrawState QV_2D_Light::kNoDrawState;

QV_2D_Light::QV_2D_Light() = default;

QV_2D_Light::~QV_2D_Light() = default;

// Version 1 stores neither field, version 2 the picture, version 3 and up the camera as well. The
// order is the stored order.
void QV_2D_Light::PersistLayer(FieldVisitor& v) {
  if (layerTag_.version > 1) VisitParam(v, "picture", picture);
  if (layerTag_.version > 2) VisitFixedRecord(v, "camera", camera);
}

// Made on first use; a layer that never met a device has none, which is why the drawing methods
// test draw_ first.
QV_2D_Light::DrawState& QV_2D_Light::MakeDrawState() {
  if (!draw_) draw_ = std::make_unique<DrawState>();
  return *draw_;
}

// Before CreateDeviceObjects a new link has no effect here; the reload at the end of that method
// picks it up. The context's address is kept, so the context must outlive later link changes.
void QV_2D_Light::OnPictureChanged() {
  if (deviceScene_) ReloadPicture(*deviceScene_);
}

void QV_2D_Light::ReloadPicture(SceneContext& scene) {
  if (!draw_ || !draw_->pictureQuad.vertexBuffer || !scene.store) return;  // not on a device yet
  QV_ScreenQuad<DX_V::PT>& quad = draw_->pictureQuad;
  TextureSet& set = scene.store->GetTextures(picture.Key());
  quad.texture = set.textures.empty() ? nullptr : set.textures.front();
  sceneTexture_.reset();  // the last frame's, which may be the picture before
  quad.width = set.width;
  quad.height = set.height;
  if (PictureVertex* v = quad.LockVertices()) {
    FillQuad(v, 0, 0, GetPictureWidth(), GetPictureHeight(), kPictureUv);
    quad.UnlockVertices();
  }
  BuildBorderQuads();
  // The sizes are the ones already in force; the call is made to redo placement and metrics for
  // the new picture's size.
  SetScreenSize(scene, screenWidth_, screenHeight_);
  // With no texture there is nothing to wait for, so it counts as seen. A texture that is not yet
  // resident leaves this false for PictureContentsArrived.
  pictureContentsSeen_ = !quad.texture || quad.texture->Resident();
  OnPictureLoaded(scene);
}

// May be called repeatedly: the flag lets the hook run at most once per reload, and only after the
// texture has become resident.
void QV_2D_Light::PictureContentsArrived(SceneContext& scene) {
  const std::shared_ptr<Texture>& texture = GetPictureTexture();
  if (pictureContentsSeen_ || !texture || !texture->Resident()) return;
  pictureContentsSeen_ = true;
  OnPictureTexelsArrived(scene);
}

void QV_2D_Light::CreateDeviceObjects(SceneContext& scene) {
  if (!scene.device) return;
  deviceScene_ = &scene;
  DrawState& draw = MakeDrawState();
  draw.pictureQuad.vertexBuffer = QuadBuffer(*scene.device, 1);
  draw.pictureQuad.vertexCount = 4;
  draw.pictureQuad.primitiveType = D3DPT_TRIANGLESTRIP;
  draw.pictureQuad.primitiveCount = 2;
  draw.borderQuads = QuadBuffer(*scene.device, 4);
  if (scene.store) {
    TextureSet& border = scene.store->GetTextures(camera.borderPicture.Key());
    draw.borderTexture = border.textures.empty() ? nullptr : border.textures.front();
  }
  // Comes last because ReloadPicture returns at once while the quad has no vertex buffer.
  ReloadPicture(scene);
}

void QV_2D_Light::BuildBorderQuads() {
  if (!draw_ || !draw_->borderQuads) return;
  BorderBar bars[4];
  ComputeBorderBars(GetPictureWidth(), GetPictureHeight(), bars);
  void* data = nullptr;
  if (draw_->borderQuads->Lock(0, 0, &data) != D3D_OK) return;
  // Turns the border texture by a quarter: u grows from 0 at y0 to 1 at y1, while v falls from 1
  // at x0 to 0 at x1.
  static const float kUv[4][2] = {{1, 1}, {0, 1}, {1, 0}, {0, 0}};
  auto* v = static_cast<PictureVertex*>(data);
  for (int i = 0; i < 4; ++i) {
    FillQuad(v + 4 * i, bars[i].x0, bars[i].y0, bars[i].x1, bars[i].y1, kUv);
    // A bar without area still fills its four vertices, so bar i stays at vertex 4 * i; EndFrame
    // skips it by this flag.
    draw_->borderBarDrawn[i] = bars[i].HasArea();
  }
  draw_->borderQuads->Unlock();
}

// Does not store `mode` in the view. PictureTransform reads the stored one, so callers must keep
// the two equal.
void QV_2D_Light::ComputeProjection(SceneContext& scene, PicturePosition mode) {
  scene.view.placement = ComputePlacement(static_cast<float>(screenWidth_), static_cast<float>(screenHeight_),
                                           GetPictureWidth(), GetPictureHeight(), mode);
  // Draws that follow (into a pushed target, say) use it without setting the transforms again.
  if (scene.device) scene.device->SetTransform(D3DTS_PROJECTION, scene.view.placement.projection);
}

void QV_2D_Light::SetScreenSize(SceneContext& scene, uint32_t width, uint32_t height) {
  // While a target size is pushed, the layer keeps the target's size and ignores the one given;
  // the pop brings the saved size back.
  if (!TargetSizePushed(scene)) {
    screenWidth_ = width;
    screenHeight_ = height;
  }
  ComputeProjection(scene, scene.view.mode);
  // Publish the picture metrics for every object of the slide.
  PictureMetrics& m = scene.metrics;
  m.pictureWidth = GetPictureWidth();
  m.pictureHeight = GetPictureHeight();
  float bbW = static_cast<float>(screenWidth_), bbH = static_cast<float>(screenHeight_);
  if (scene.device) {
    bbW = static_cast<float>(scene.device->presentParameters().BackBufferWidth);
    bbH = static_cast<float>(scene.device->presentParameters().BackBufferHeight);
  }
  // Scales from the layer's screen size to back-buffer pixels: a 1920 wide back buffer and a 640
  // wide screen give 3, so a picture placed at x0 = 80 is published at 240. A zero size gives 1
  // instead of a division by zero.
  m.backBufferRatioX = screenWidth_ ? bbW / static_cast<float>(screenWidth_) : 1.0f;
  m.backBufferRatioY = screenHeight_ ? bbH / static_cast<float>(screenHeight_) : 1.0f;
  const PicturePlacement& p = scene.view.placement;
  m.fittedX = p.x0 * m.backBufferRatioX;
  m.fittedY = p.y0 * m.backBufferRatioY;
  m.fittedWidth = p.fittedWidth * m.backBufferRatioX;
  m.fittedHeight = p.fittedHeight * m.backBufferRatioY;
}

void QV_2D_Light::SetPicturePosition(SceneContext& scene, PicturePosition mode) {
  // FinalSceneTarget returns to this mode even when BeginSceneCapture found no targets and left
  // without recording one.
  captureMode_ = mode;
  scene.view.mode = mode;
  ComputeProjection(scene, mode);
  SetScreenSize(scene, screenWidth_, screenHeight_);
}

// Changes size, mode and projection only: binding the target is the caller's part, and
// scene.metrics keeps describing the picture on screen.
void QV_2D_Light::PushTargetSize(SceneContext& scene, const RenderTargetPair& target, PicturePosition mode) {
  const PicturePosition savedMode = scene.view.mode;
  if (mode != kCapture && scene.device) {
    auto quad = std::make_unique<QV_ScreenQuad<DX_V::PT>>();
    quad->vertexBuffer = QuadBuffer(*scene.device, 1);
    quad->vertexCount = 4;
    quad->primitiveCount = 2;
    quad->width = target.Width();
    quad->height = target.Height();
    if (PictureVertex* v = quad->LockVertices()) {
      FillQuad(v, 0, 0, static_cast<float>(quad->width), static_cast<float>(quad->height), kPictureUv);
      quad->UnlockVertices();
    }
    MakeDrawState().offscreenQuad = std::move(quad);
  }
  scene.targetSizes.push_back({screenWidth_, screenHeight_, savedMode});
  screenWidth_ = target.Width();
  screenHeight_ = target.Height();
  scene.view.mode = mode;
  ComputeProjection(scene, mode);
}

void QV_2D_Light::PopTargetSize(SceneContext& scene) {
  auto& stack = scene.targetSizes;
  if (stack.empty()) return;  // an unmatched pop has nothing to go back to
  const SavedTargetSize saved = stack.back();
  stack.pop_back();
  screenWidth_ = saved.width;
  screenHeight_ = saved.height;
  scene.view.mode = saved.mode;
  ComputeProjection(scene, saved.mode);
}

void QV_2D_Light::Update(SceneContext& scene, float clock) {
  float z, px, py;
  camera.Update(clock, &z, &px, &py);
  // Built from the placement in force, so the screen size and picture must be set before; the
  // frame's draws then reuse this matrix.
  scene.view.camera = CameraTransform(scene.view.placement, GetPictureWidth(), GetPictureHeight(), z, px, py);
}

D3DXMATRIX QV_2D_Light::PictureTransform(const SceneContext& scene, const D3DXMATRIX& object) const {
  const ScreenView* view = &scene.view;
  D3DXMATRIX m = object;
  // The object's matrix applies first, then camera, mode and fit. A capture leaves the camera out,
  // so it acts once, in draws made after FinalSceneTarget has restored the on-screen mode.
  if (view->mode != kCapture) D3DXMatrixMultiply(&m, &m, &view->camera);
  D3DXMatrixMultiply(&m, &m, &view->placement.mode);
  D3DXMatrixMultiply(&m, &m, &view->placement.fit);
  return m;
}

void QV_2D_Light::SetTransforms(SceneContext& scene, const D3DXMATRIX& object) const {
  if (!scene.device) return;
  scene.device->SetTransform(D3DTS_PROJECTION, scene.view.placement.projection);
  scene.device->SetTransform(D3DTS_VIEW, D3DXMATRIX{});
  scene.device->SetTransform(D3DTS_WORLD, PictureTransform(scene, object));
}

// Changes the world matrix alone and relies on the projection and view from an earlier
// SetTransforms.
void QV_2D_Light::SetWorld(SceneContext& scene, const D3DXMATRIX& object) const {
  if (scene.device) scene.device->SetTransform(D3DTS_WORLD, PictureTransform(scene, object));
}

void QV_2D_Light::RestoreDeviceObjects(SceneContext& scene) {
  if (!scene.device) return;
  Device& d = *scene.device;
  // A device reset returns these states to their defaults, hence setting them again here. With
  // depth testing off, draw order alone decides what covers what.
  d.SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
  d.SetRenderState(D3DRS_ZWRITEENABLE, 0);
  d.SetRenderState(D3DRS_LIGHTING, 0);
  d.SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
  d.SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  d.SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_MIRROR);
  d.SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_MIRROR);
  d.SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
  d.SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
  d.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  d.SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  // Takes the texture's colour alone; the diffuse argument has no effect until an object selects
  // another operation.
  d.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  d.SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  d.SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  // Only the blend factors are set; switching blending on is left to the code that draws.
  d.SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  d.SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  if (scene.store) scene.store->RestoreDeviceObjects();
  // Scene targets at the back-buffer size, kept from the last activation
  // while that size holds (released with the device objects, they are made
  // anew); none while the back buffer reports no size.
  const auto& pp = d.presentParameters();
  if (pp.BackBufferWidth && pp.BackBufferHeight)
    MakeDrawState().sceneTargets.EnsureTargets(d, pp.BackBufferWidth, pp.BackBufferHeight);
}

void QV_2D_Light::ReleaseDeviceObjects() {
  // The quads and the border buffer are managed and outlive a reset; only the targets go.
  if (draw_) {
    draw_->sceneTargets.Release();
    draw_->reducedTarget.reset();
  }
  // This may be one of the scene targets, and a reference still held to a render target would make
  // the device reset fail.
  sceneTexture_.reset();
}

void QV_2D_Light::DrawBackground(SceneContext& scene, bool noClear) {
  if (!scene.device) return;
  Device& d = *scene.device;
  SetTransforms(scene);
  if (!noClear) d.Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFFF00FFF, 1.0f, 0);
  if (!draw_ || !draw_->pictureQuad.vertexBuffer) return;
  const QV_ScreenQuad<DX_V::PT>& quad = draw_->pictureQuad;
  d.SetTexture(0, quad.texture);
  d.SetFVF(kPictureFvf);
  d.SetStreamSource(0, quad.vertexBuffer, 0, sizeof(PictureVertex));
  d.DrawPrimitive(quad.primitiveType, 0, quad.primitiveCount);
}

// Runs after the objects so that the bars cover whatever they drew past the picture's edges.
void QV_2D_Light::EndFrame(SceneContext& scene, bool noClear) {
  if (noClear || !scene.device || !draw_ || !draw_->borderQuads) return;
  Device& d = *scene.device;
  SetTransforms(scene);
  d.SetTexture(0, draw_->borderTexture);
  d.SetFVF(kPictureFvf);
  d.SetStreamSource(0, draw_->borderQuads, 0, sizeof(PictureVertex));
  for (uint32_t i = 0; i < 4; ++i)
    if (draw_->borderBarDrawn[i]) d.DrawPrimitive(D3DPT_TRIANGLESTRIP, i * 4, 2);
}

// Call only when some object needs a scene copy: the redirect ends in FinalSceneTarget, which
// DrawObjects reaches at the last such object.
void QV_2D_Light::BeginSceneCapture(SceneContext& scene) {
  if (!scene.device || !draw_ || draw_->sceneTargets.Empty()) return;
  captureMode_ = scene.view.mode;
  draw_->sceneTargets.BeginRedirect(*scene.device, draw_->sceneTargets);
  scene.view.mode = kCapture;
  ComputeProjection(scene, kCapture);
}

std::shared_ptr<Texture> QV_2D_Light::NextSceneTarget(SceneContext& scene) {
  if (!scene.device || !draw_) return nullptr;
  return draw_->sceneTargets.Flip(*scene.device);
}

const RenderTargetPair& QV_2D_Light::FinalSceneTarget(SceneContext& scene, bool clear) {
  scene.view.mode = captureMode_;
  ComputeProjection(scene, captureMode_);
  if (scene.device && draw_ && !draw_->sceneTargets.Empty()) {
    draw_->sceneTargets.EndRedirect(*scene.device);
    if (clear) scene.device->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  }
  return SceneTargets();
}

// Draws from the back of the list to the front. passCount must equal the number of objects that
// need a scene copy. With two, the first brings it to 1 and takes NextSceneTarget, the second
// brings it to 0 and takes FinalSceneTarget, so that object and those after it draw to the screen.
void QV_2D_Light::DrawObjects(SceneContext& scene, const std::vector<std::shared_ptr<QV_ABObj>>& objects,
                              int passCount) {
  sceneTexture_ = GetPictureTexture();
  for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
    QV_ABObj& object = **it;
    if (object.NeedsSceneCopy()) {
      --passCount;
      sceneTexture_ = passCount > 0 ? NextSceneTarget(scene) : FinalSceneTarget(scene, false).Current();
    }
    // Tested only after the target switch: a disabled object still uses up its pass, or the
    // redirect would never end.
    if (object.Enabled()) object.Render(scene, *this);
    // Objects that read no scene copy see the plain picture here, not the capture handed to the
    // one before.
    sceneTexture_ = GetPictureTexture();
  }
}

}  // namespace lumen
