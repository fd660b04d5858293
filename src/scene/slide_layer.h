// A slide's picture layer: the background picture, fitted to the screen and
// moved by the camera, the border bars around it, the scene targets that
// effects read the picture drawn so far from, and the drawing services live
// objects draw themselves through. Special layers derive from it.
#pragma once

#include <memory>
#include <vector>

#include "document/render_target_pair.h"
#include "scene/camera.h"
#include "scene/fun_light_ctrl.h"
#include "scene/scene_context.h"

namespace lumen {

class QV_ABObj;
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

  // Once per slide after loading: picture quad, picture texture, border quads.
  virtual void CreateDeviceObjects();
  // Default render states and the scene targets, at every activation.
  virtual void RestoreDeviceObjects();
  virtual void ReleaseDeviceObjects();
  void SetScreenSize(uint32_t width, uint32_t height);
  void SetPicturePosition(int mode);
  void ResetCamera() { camera.Reset(); }
  virtual void Update(float clock);

  virtual void DrawBackground(bool noClear);
  virtual void EndFrame(bool noClear);
  virtual bool NeedsScenePass() const { return false; }
  // Routes the live objects (drawn from the last to the first) through the scene targets.
  void DrawObjects(const std::vector<std::shared_ptr<QV_ABObj>>& objects, int passCount);
  void BeginSceneCapture();
  std::shared_ptr<Texture> NextSceneTarget();
  RenderTargetPair& FinalSceneTarget(bool clear);
  // A pre-transformed quad of four position + colour vertices, alpha-blended by its vertex colours.
  void DrawOverlay(const void* vertices);

  const std::shared_ptr<Texture>& GetSceneTexture() const { return sceneTexture_; }
  float GetPictureWidth() const { return pictureWidth_; }
  float GetPictureHeight() const { return pictureHeight_; }
  const std::shared_ptr<Texture>& GetPictureTexture() const { return pictureTexture_; }
  // world = object matrix × camera × mode × fit (no camera while capturing).
  D3DXMATRIX PictureTransform(const D3DXMATRIX& object = D3DXMATRIX{}) const;
  void ReloadPicture();

 protected:
  // The "QV_2D_Light" fields: the picture link, then the camera record.
  void PersistLayer(FieldVisitor& v);
  void ComputeProjection(int mode);
  void SetTransforms() const;
  SectionTag layerTag_{u"QV_2D_Light", 3};

 private:
  void BuildBorderQuads();

  std::shared_ptr<Texture> pictureTexture_, sceneTexture_, borderTexture_;
  std::shared_ptr<VertexBuffer> pictureQuad_, borderQuads_;
  float pictureWidth_ = 0, pictureHeight_ = 0;
  int captureMode_ = kFit;
  uint32_t screenWidth_ = 0, screenHeight_ = 0;
  bool pushed_ = false;
  RenderTargetPair sceneTargets_;
  std::unique_ptr<QV_FunLightCtrl2<QV_2D_Light>> pictureObserver_;
};

}  // namespace lumen
