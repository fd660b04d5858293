#include "shell/saver/scene_unit.h"

#include <iostream>

#include "builtin/builtin_resources.h"
#include "document/load_error.h"
#include "document/wide_string.h"
#include "platform/audio.h"
#include "platform/device.h"
#include "shell/saver/saver_mode_errors.h"
#include "sound/sound_files.h"

#include <algorithm>
#include <initializer_list>

namespace lumen {

namespace {

// A file people mistake for a scene document, by its first bytes.
const char* PictureKindOf(const ByteBlock& bytes) {
  const auto starts = [&](std::initializer_list<uint8_t> magic) {
    return bytes.size() >= magic.size() && std::equal(magic.begin(), magic.end(), bytes.data());
  };
  if (starts({0xFF, 0xD8, 0xFF})) return "a JPEG picture";
  if (starts({0x89, 'P', 'N', 'G'})) return "a PNG picture";
  if (starts({'G', 'I', 'F', '8'})) return "a GIF picture";
  if (starts({'B', 'M'})) return "a BMP picture";
  return nullptr;
}

}  // namespace

std::string DescribeUnreadableDocument(const ByteBlock& bytes, const std::string& detail) {
  if (const char* kind = PictureKindOf(bytes)) return std::string("it is ") + kind + ", not a scene document";
  return "not a readable scene document (" + detail + ")";
}

uint32_t SceneUnit::RenderUnit(const SceneSource& source, float time) {
  if (loaded_) {
    SceneFrame(time);
  } else if (splashShown_) {
    try {
      if (source.pictures) {
        LoadPictureShow(*source.pictures, source.picturePosition, source.levels, source.music);
        return 0;
      }
      LoadScene(source.document, source.picturePosition, source.levels, source.music, source.waitForPictures);
    } catch (const LoadError& e) {
      loadProblem_ = e.Detail();
      return e.Code();
    }
  } else {
    splashShown_ = splash_.Draw(*device_);
  }
  return 0;
}

void SceneUnit::LoadScene(const ByteBlock& document, PicturePosition picturePosition, const UserSoundLevels& levels,
                          bool music, bool waitForPictures) {
  loaded_ = true;  // whatever happens, a unit loads once
  splash_.Release();
  try {
    document_ = LoadSceneDocument(document, device_);
  } catch (const LoadError& e) {
    if (document.empty()) throw;  // the file could not be read; the saver knows why
    throw LoadError(DescribeUnreadableDocument(document, e.Detail()));
  }
  // The store and its files are the unit's before any object looks for its pictures or sounds.
  scene_.store = document_->store.get();
  scene_.soundFiles = StoredSoundFiles(document_->store->Stored());
  document_->store->SetWaitForPictures(waitForPictures);
  {
    // The store holds the prefetch only while the objects are made, whatever ends the making.
    struct Hold {
      QV_DocResManager& store;
      ~Hold() { store.SetPrefetch(nullptr); }
    } hold{*document_->store};
    document_->store->SetPrefetch(prefetch_);
    document_->root->CreateLiveObjects(scene_);
  }
  levels_ = levels;
  music_ = music;
  if (music_) playlist_.Prepare(document_->root->audioFiles);
  document_->root->SetPicturePosition(scene_, picturePosition);
  if (music_) playlist_.StartMusic(levels_);
}

std::shared_ptr<const LivingSlides> LivingFamilies() {
  // Parsed and checked once for every unit; a broken table (a build fault)
  // is said once and the show plays without objects.
  static const std::shared_ptr<const LivingSlides> families = []() -> std::shared_ptr<const LivingSlides> {
    const auto bytes = FindLivingResource(kLivingFamiliesResourceId);
    if (!bytes) return nullptr;
    try {
      return std::make_shared<const LivingSlides>(Json::parse(bytes->begin(), bytes->end()));
    } catch (const std::exception& e) {
      std::cerr << "lumen-scene: the living pictures' families cannot be read: " << e.what() << '\n';
      return nullptr;
    }
  }();
  return families;
}

void SceneUnit::LoadPictureShow(const PictureShowSource& source, PicturePosition picturePosition,
                                const UserSoundLevels& levels, bool music, bool waitForPictures) {
  loaded_ = true;
  splash_.Release();
  pictures_ = std::make_unique<PictureShow>(source.files, source.timings, std::cerr);
  pictures_->SetWaitForPictures(waitForPictures);
  if (source.livingSeed) {
    if (auto families = LivingFamilies()) pictures_->SetLiving(std::move(families), *source.livingSeed);
  }
  pictures_->Start(scene_, picturePosition);
  levels_ = levels;
  music_ = music;
  if (music_) {
    // Local files play as a document's stored music paths do: read when their turn comes.
    std::vector<std::shared_ptr<QV_AudioFile>> tracks;
    for (const auto& file : source.music) {
      auto track = std::make_shared<QV_AudioFile>();
      track->file.name = FromUtf8(file.string());
      tracks.push_back(std::move(track));
    }
    playlist_.Prepare(tracks);
    playlist_.StartMusic(levels_);
  }
}

void SceneUnit::SceneFrame(float time) {
  if (pictures_) {
    if (music_) playlist_.PollMusicEvent(levels_);
    pictures_->Advance(scene_, time);
    if (device_->BeginScene() == D3D_OK) pictures_->Render(scene_);
    device_->EndScene();
    return;
  }
  if (!document_) return;
  if (music_) playlist_.PollMusicEvent(levels_);
  document_->root->Advance(scene_, time);
  if (device_->BeginScene() == D3D_OK) document_->root->Render(scene_, false);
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
  if (pictures_) {
    pictures_->RestoreDeviceObjects(scene_);
    if (music_) playlist_.ResumeMusic(levels_);
  }
  if (document_) {
    document_->store->RestoreDeviceObjects();
    document_->root->RestoreDeviceObjects(scene_);
    if (music_) playlist_.ResumeMusic(levels_);
  }
  return kOk;
}

void SceneUnit::ReleaseDeviceObjects() {
  splash_.Release();
  if (pictures_) {
    ShutdownSound();
    pictures_->ReleaseDeviceObjects();
  }
  if (!document_) return;
  ShutdownSound();  // sound first, then the slide show's device objects
  document_->root->ReleaseDeviceObjects();
  // Effects let go of the textures last bound to them (a layer's scene target among them).
  document_->store->ReleaseDeviceObjects();
}

}  // namespace lumen
