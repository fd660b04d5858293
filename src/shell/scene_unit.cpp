#include "shell/scene_unit.h"

#include "platform/device.h"
#include "scene/scene_context.h"
#include "sound/sound_files.h"

namespace lumen {

void SceneUnit::Select() {
  SceneContext& scene = CurrentScene();
  scene.device = device_;
  scene.view = &view_;
  scene.store = document_ ? document_->store.get() : nullptr;
}

void SceneUnit::LoadScene(const ByteBlock& document, int picturePosition, const UserSoundLevels& levels) {
  Select();
  document_ = LoadSceneDocument(document, device_);
  Select();  // the new store becomes current before any object looks for its pictures
  SetSoundFileLookup(StoredSoundFiles(document_->store->Stored()));
  document_->root->CreateLiveObjects();
  levels_ = levels;
  music_.Prepare(document_->root->audioFiles);
  document_->root->SetPicturePosition(picturePosition);
  music_.StartMusic(levels_);
}

void SceneUnit::SceneFrame(float time) {
  if (!document_) return;
  Select();
  music_.PollMusicEvent(levels_);
  document_->root->Advance(time);
  if (device_->BeginScene() == D3D_OK) document_->root->Render(false);
  device_->EndScene();
}

void SceneUnit::ReleaseDeviceObjects() {
  if (!document_) return;
  Select();
  ShutdownSound();  // sound first, then the slide show's device objects
  document_->root->ReleaseDeviceObjects();
}

}  // namespace lumen
