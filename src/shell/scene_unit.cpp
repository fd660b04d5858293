#include "shell/scene_unit.h"

#include "platform/device.h"
#include "scene/scene_context.h"

namespace lumen {

void SceneUnit::Select() {
  SceneContext& scene = CurrentScene();
  scene.device = device_;
  scene.view = &view_;
  scene.store = document_ ? document_->store.get() : nullptr;
}

void SceneUnit::LoadScene(const ByteBlock& document, int picturePosition) {
  Select();
  document_ = LoadSceneDocument(document, device_);
  Select();  // the new store becomes current before any object looks for its pictures
  document_->root->CreateLiveObjects();
  document_->root->SetPicturePosition(picturePosition);
}

void SceneUnit::SceneFrame(float time) {
  if (!document_) return;
  Select();
  document_->root->Advance(time);
  if (device_->BeginScene() == D3D_OK) document_->root->Render(false);
  device_->EndScene();
}

void SceneUnit::ReleaseDeviceObjects() {
  if (!document_) return;
  Select();
  document_->root->ReleaseDeviceObjects();
}

}  // namespace lumen
