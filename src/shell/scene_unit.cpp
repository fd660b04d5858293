#include "shell/scene_unit.h"

#include "document/load_error.h"
#include "platform/audio.h"
#include "platform/device.h"
#include "shell/saver_mode_errors.h"
#include "scene/scene_context.h"
#include "sound/sound_files.h"

namespace lumen {

void SceneUnit::Select() {
  SceneContext& scene = CurrentScene();
  scene.device = device_;
  scene.view = &view_;
  scene.store = document_ ? document_->store.get() : nullptr;
}

uint32_t SceneUnit::RenderUnit(const SceneSource& source, float time) {
  if (loaded_) {
    SceneFrame(time);
  } else if (splashShown_) {
    try {
      LoadScene(source.document, source.picturePosition, source.levels, source.music);
    } catch (const LoadError& e) {
      return e.Code();
    }
  } else {
    Select();
    splashShown_ = splash_.Draw(*device_);
  }
  return 0;
}

void SceneUnit::LoadScene(const ByteBlock& document, int picturePosition, const UserSoundLevels& levels,
                          bool music) {
  loaded_ = true;  // whatever happens, a unit loads once
  splash_.Release();
  Select();
  document_ = LoadSceneDocument(document, device_);
  Select();  // the new store becomes current before any object looks for its pictures
  SetSoundFileLookup(StoredSoundFiles(document_->store->Stored()));
  document_->root->CreateLiveObjects();
  levels_ = levels;
  music_ = music;
  if (music_) playlist_.Prepare(document_->root->audioFiles);
  document_->root->SetPicturePosition(picturePosition);
  if (music_) playlist_.StartMusic(levels_);
}

void SceneUnit::SceneFrame(float time) {
  if (!document_) return;
  Select();
  if (music_) playlist_.PollMusicEvent(levels_);
  document_->root->Advance(time);
  if (device_->BeginScene() == D3D_OK) document_->root->Render(false);
  device_->EndScene();
}

uint32_t SceneUnit::RecoverDevice() {
  const HRESULT level = device_->TestCooperativeLevel();
  if (level == D3DERR_DEVICELOST) return static_cast<uint32_t>(D3DERR_DEVICELOST);
  if (level != D3DERR_DEVICENOTRESET) return kOk;
  ReleaseDeviceObjects();
  if (device_->Reset(device_->presentParameters()) != D3D_OK) return kErrResetFailed;
  OpenAudioDevice();  // without one the scene plays silently
  // The current slide's render states and scene targets, and the music, come
  // back now rather than at the next slide (a black picture until then).
  if (document_) {
    Select();
    document_->root->RestoreDeviceObjects();
    if (music_) playlist_.ResumeMusic(levels_);
  }
  return kOk;
}

void SceneUnit::ReleaseDeviceObjects() {
  splash_.Release();
  if (!document_) return;
  Select();
  ShutdownSound();  // sound first, then the slide show's device objects
  document_->root->ReleaseDeviceObjects();
}

}  // namespace lumen
