// A slide's picture layer: the background picture, fitted to the screen and
// moved by the camera, the border bars around it, the scene targets that
// effects read the picture drawn so far from, and the drawing services live
// objects draw themselves through. Special layers derive from it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "document/render_target_pair.h"
#include "scene/camera.h"
#include "scene/fun_light_ctrl.h"
#include "geometry/render_geometry.h"
#include "platform/image.h"
#include "platform/render_states.h"
#include "scene/scene_context.h"

namespace lumen {

class Device;
class Effect;
class MeshNode;
class QV_ABObj;
class SpriteArrayDrawable;
class Texture;
class VertexBuffer;

class QV_2D_Light : public QV_IOF_Item {
 public:
  QV_2D_Light();
  ~QV_2D_Light() override;
  SectionTag& HeadTag() override { return layerTag_; }
  void Persist(FieldVisitor& v) override { PersistLayer(v); }

  QV_ImageFileLink picture{u"common_res.dll", 5};
  QVM_Camera camera;

  // Once per slide after loading: picture quad, picture texture, border
  // quads on the unit's device. The layer remembers the unit's context so a
  // later change of its picture link reloads the picture there.
  virtual void CreateDeviceObjects(SceneContext& scene);
  // Default render states and the scene targets (made when missing or of
  // another size than the back buffer), at every activation.
  virtual void RestoreDeviceObjects(SceneContext& scene);
  virtual void ReleaseDeviceObjects();
  void SetScreenSize(SceneContext& scene, uint32_t width, uint32_t height);
  void SetPicturePosition(SceneContext& scene, PicturePosition mode);
  void ResetCamera() { camera.Reset(); }
  virtual void Update(SceneContext& scene, float clock);

  virtual void DrawBackground(SceneContext& scene, bool noClear);
  virtual void EndFrame(SceneContext& scene, bool noClear);
  virtual bool NeedsScenePass() const { return false; }
  // Routes the live objects (drawn from the last to the first) through the scene targets.
  void DrawObjects(SceneContext& scene, const std::vector<std::shared_ptr<QV_ABObj>>& objects, int passCount);
  void BeginSceneCapture(SceneContext& scene);
  std::shared_ptr<Texture> NextSceneTarget(SceneContext& scene);
  const RenderTargetPair& FinalSceneTarget(SceneContext& scene, bool clear);
  const RenderTargetPair& SceneTargets() const { return Drawing().sceneTargets; }

  // Drawing into a target of another size (an object's off-screen mask):
  // the target's size becomes the screen size and the projection follows,
  // in `mode`, until the matching pop. Pushes nest on the unit's stack,
  // which all its layers share; each entry keeps the screen size and mode to
  // go back to.
  virtual void PushTargetSize(SceneContext& scene, const RenderTargetPair& target, PicturePosition mode);
  virtual void PopTargetSize(SceneContext& scene);
  // A push is in force (on any layer of the unit).
  static bool TargetSizePushed(const SceneContext& scene) { return !scene.targetSizes.empty(); }
  uint32_t ScreenWidth() const { return screenWidth_; }
  uint32_t ScreenHeight() const { return screenHeight_; }
  // A quad of the last pushed target's size (made by pushes in modes other than capture); null before.
  const QV_ScreenQuad<DX_V::PT>* GetOffscreenQuad() const { return Drawing().offscreenQuad.get(); }

  // ---- Drawing services, called by live objects from their Render ----
  // Geometry in picture pixels is drawn with its frame's world matrix put
  // through the picture transforms (PictureTransform). The effect draws run
  // every pass of the effect's current technique.

  // An indexed grid (position + texture) through the effect, with the world transform already in force.
  virtual void DrawGridWithEffect(SceneContext& scene, const QV_IndexedMesh<DX_V::PT>& geometry, Effect& effect);
  // A non-indexed mesh of 28-byte vertices, announced as format 0x302 (see VertexStreamBytes).
  virtual void DrawQuadWithEffect2(SceneContext& scene, const QV_SimpleMesh<DX_V::PTT>& geometry, Effect& effect);
  // A non-indexed mesh (position + texture) through the effect; the picture quad is one.
  virtual void DrawQuadWithEffect(SceneContext& scene, const QV_SimpleMesh<DX_V::PT>& geometry, Effect& effect);
  // The picture quad through the effect (DrawQuadWithEffect), limited to the
  // pixels the effect's current technique can change (Effect::CurrentReach):
  // not drawn at all when it changes none.
  void DrawPictureWithEffect(SceneContext& scene, Effect& effect);
  // Runs `draw` (alpha-blended draws through the transforms, as a soft
  // effect's passes are) into a target `divisor` times smaller on each side, then
  // lays that over the render target, filtered up: a fraction of the
  // shading for what has no detail at the pixel's scale.
  void DrawReduced(SceneContext& scene, uint32_t divisor, const std::function<void()>& draw);
  // The divisor for soft effects here: 2 on a large screen (720 rows and
  // more), where their softest detail spans several pixels; 1 on a small one
  // (a preview), which keeps every pixel it has.
  uint32_t SoftDivisor() const { return screenHeight_ >= 720 ? 2 : 1; }
  // `primitiveCount` triangles of a PCT mesh: through the effect, or without
  // one alpha-blended with the texture of stage 0 modulated by the vertex colours.
  virtual void DrawIndexedMesh(SceneContext& scene, const QV_IndexedMesh<DX_V::PCT>& geometry, Effect* effect, uint32_t primitiveCount);
  // A whole PCT mesh through the effect.
  virtual void DrawMeshWithEffect(SceneContext& scene, const QV_IndexedMesh<DX_V::PCT>& geometry, Effect& effect);
  // The node once for every frame of its instance list, culled as the frame's
  // flag says; a transparent node blended and a second time with the other cull order.
  virtual void DrawFrameMesh(SceneContext& scene, const MeshNode& mesh);
  // Sprites alpha-blended, or added when the description's blendMode is not 0
  // and there is no overlay picture; the overlay picture drawn over them.
  virtual void DrawSpriteArray(SceneContext& scene, const SpriteArrayDrawable& sprites);
  // The node once for each of its child frames, blended, both cull orders.
  virtual void DrawTwoSidedMesh(SceneContext& scene, const MeshNode& mesh);
  // Lets the geometry bind itself for `argument` (PrepareTextured), then one
  // blended draw of its texture with no depth test and no culling.
  virtual void DrawTexturedIndexed(SceneContext& scene, QV_IndexedMesh<DX_V::PCT>& geometry, uint32_t argument);
  // A pre-transformed quad of four position + colour vertices, alpha-blended by its vertex colours.
  virtual void DrawOverlay(SceneContext& scene, const void* vertices);
  // A pre-transformed textured quad, its texture's alpha scaled by the vertex colours.
  virtual void DrawScreenSprite(SceneContext& scene, const QV_ScreenQuad<DX_V::TLCT>& quad);

  const std::shared_ptr<Texture>& GetSceneTexture() const { return sceneTexture_; }
  // The picture rectangle in picture pixels with the picture texture.
  const QV_ScreenQuad<DX_V::PT>& GetPictureQuad() const { return Drawing().pictureQuad; }
  float GetPictureWidth() const { return static_cast<float>(Drawing().pictureQuad.width); }
  float GetPictureHeight() const { return static_cast<float>(Drawing().pictureQuad.height); }
  const std::shared_ptr<Texture>& GetPictureTexture() const { return Drawing().pictureQuad.texture; }
  // The layer has been on a device (its drawing state exists).
  bool HasDrawState() const { return draw_ != nullptr; }
  // world = object matrix × camera × mode × fit (no camera while capturing).
  D3DXMATRIX PictureTransform(const SceneContext& scene, const D3DXMATRIX& object = D3DXMATRIX{}) const;
  void ReloadPicture(SceneContext& scene);
  // At the slide's activation: when the picture's texels came after the
  // layer was made, OnPictureTexelsArrived.
  void PictureContentsArrived(SceneContext& scene);

 protected:
  // Special layers keep geometry derived from the picture size (a fire quad,
  // a lake rectangle, a glyph grid): called at the end of every picture
  // (re)load, when the new size is known and published.
  virtual void OnPictureLoaded(SceneContext&) {}
  // The picture's texels came after OnPictureLoaded (they decode when the
  // slide comes near): what a layer derives from the texels themselves (not
  // the size, which was known) is made now.
  virtual void OnPictureTexelsArrived(SceneContext&) {}
  // Layers that hand the finished picture to an embedded effect themselves
  // (outside DrawObjects) publish it here for GetSceneTexture.
  void SetSceneTexture(std::shared_ptr<Texture> texture) { sceneTexture_ = std::move(texture); }
  // The "QV_2D_Light" fields: the picture link, then the camera record.
  void PersistLayer(FieldVisitor& v);
  // The placement and projection of the screen size in `mode`; the device takes the projection.
  void ComputeProjection(SceneContext& scene, PicturePosition mode);
  // Projection, view and the picture world transform of `object`.
  void SetTransforms(SceneContext& scene, const D3DXMATRIX& object = D3DXMATRIX{}) const;
  SectionTag layerTag_{u"QV_2D_Light", 3};

 private:
  void BuildBorderQuads();
  // The picture link changed: reload it on the unit the device objects live on.
  void OnPictureChanged();
  void SetWorld(SceneContext& scene, const D3DXMATRIX& object) const;
  // The bound node once with the frame's world matrix and the cull mode.
  void DrawNodeOnce(SceneContext& scene, const MeshNode& mesh, const QV_Frame& frame, uint32_t cull) const;

  // What the layer draws with once it is on a device. A document holds many
  // slides that are only loaded (a large show, a slide that never comes), so
  // this is one block made when the layer first meets a device rather than
  // part of every layer.
  struct DrawState {
    QV_ScreenQuad<DX_V::PT> pictureQuad;
    std::shared_ptr<Texture> borderTexture;
    std::shared_ptr<VertexBuffer> borderQuads;
    bool borderBarDrawn[4] = {};  // the bars with an area; the others are not drawn
    std::unique_ptr<QV_ScreenQuad<DX_V::PT>> offscreenQuad;
    RenderTargetPair sceneTargets;
    std::shared_ptr<Texture> reducedTarget;  // DrawReduced's, made at its first use
  };
  // The drawing state, or an empty one (no quads, no targets, size 0) before the first device.
  const DrawState& Drawing() const { return draw_ ? *draw_ : kNoDrawState; }
  DrawState& MakeDrawState();
  static const DrawState kNoDrawState;

  std::unique_ptr<DrawState> draw_;
  std::shared_ptr<Texture> sceneTexture_;
  PicturePosition captureMode_ = kFit;
  SceneContext* deviceScene_ = nullptr;  // the unit the device objects were made on
  uint32_t screenWidth_ = 0, screenHeight_ = 0;

 private:
  // The pixels of the render target that the picture quad's covered texture
  // coordinates in `reach` fall on, widened to whole pixels, as rectangles
  // that do not overlap (a band of rows at a time where the mask's rows
  // say so): nothing when that is the whole target (or cannot be told), no
  // rectangle when no pixel.
  std::optional<std::vector<RECT>> PictureReachOnTarget(const SceneContext& scene, const CoverageBounds& reach) const;

  bool pictureContentsSeen_ = false;  // the picture's texels were there for OnPictureLoaded or since
  // Declared after `picture`, so it leaves the picture's list before the picture goes.
  QV_FunLightCtrl2<QV_2D_Light> pictureObserver_{&picture, this, &QV_2D_Light::OnPictureChanged};
};

}  // namespace lumen
