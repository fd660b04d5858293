// One render unit's scene: its own copy of the document and the frame
// context its scene is drawn with (device, resource store, screen view,
// picture metrics, sound files). The unit shows the loading picture on its first frame,
// reads its document on the second and from then on advances and draws it.
#pragma once

#include <optional>
#include <string>

#include "document/byte_block.h"
#include "scene/picture_show.h"
#include "scene/scene_document.h"
#include "shell/saver/splash.h"
#include "sound/background_music.h"

namespace lumen {

class Device;
class ResourcePrefetch;

// A folder slide show instead of a document: the picture files in the
// order they play, the timings and the music files.
struct PictureShowSource {
  PathList files;
  PictureShowTimings timings;
  std::vector<std::filesystem::path> music;
  std::optional<uint32_t> livingSeed;  // set: a living show, its families picked with this seed
};

// What a unit plays and how.
struct SceneSource {
  ByteBlock document;
  std::shared_ptr<const PictureShowSource> pictures;  // set: this show instead of the document
  PicturePosition picturePosition = kFill;
  UserSoundLevels levels;
  bool music = false;  // background music plays in full-screen and test modes only
  // A document's slides wait for their pictures to decode (frames then
  // depend only on the clock); live, frames go on and a slide whose
  // pictures are late holds black.
  bool waitForPictures = false;
};

// The scene-object families of a living folder show, from the program's resources.
std::shared_ptr<const LivingSlides> LivingFamilies();

// Why `bytes` are not a scene document, in words for the error panel: "it
// is a JPEG picture, not a scene document", or the loader's `detail`.
std::string DescribeUnreadableDocument(const ByteBlock& bytes, const std::string& detail);

class SceneUnit {
 public:
  explicit SceneUnit(Device* device) : device_(device) { scene_.device = device; }
  // Live objects keep pointers into the context: the unit stays where it is.
  SceneUnit(const SceneUnit&) = delete;
  SceneUnit& operator=(const SceneUnit&) = delete;

  // One frame of the unit: the splash, else the load, else the scene at
  // `time`. Returns 0, or the failure code when the document could not be
  // loaded (the unit counts as loaded all the same and never tries again).
  uint32_t RenderUnit(const SceneSource& source, float time);
  bool SplashShown() const { return splashShown_; }

  // Before a frame: brings a lost device back. D3D_OK when the unit can be
  // drawn; D3DERR_DEVICELOST while the device cannot be reset yet (the
  // whole frame is skipped); kErrResetFailed when the reset failed. A reset
  // releases the scene's device objects first (the sound goes silent with
  // them), then restores the current slide's device objects and the music;
  // the scene goes on from the current clock time without reloading.
  uint32_t RecoverDevice();

  // Reads the document, creates the live objects, prepares the music and
  // applies the picture position, then starts the music. Throws LoadError.
  // Pictures decode on a worker as their slides come near; with
  // `waitForPictures` the show waits for them (offline renders, tests).
  void LoadScene(const ByteBlock& document, PicturePosition picturePosition, const UserSoundLevels& levels = {},
                 bool music = true, bool waitForPictures = true);
  // The folder show in place of a document: its pictures decode on a worker
  // as they come up (`waitForPictures` for offline renders), its music
  // plays like a document's.
  void LoadPictureShow(const PictureShowSource& source, PicturePosition picturePosition,
                       const UserSoundLevels& levels = {}, bool music = true, bool waitForPictures = false);
  // Pictures and meshes read ahead for the next LoadScene (null: none): the
  // document's objects take what it holds while they are made.
  void SetPrefetch(ResourcePrefetch* prefetch) { prefetch_ = prefetch; }
  PictureShow* Pictures() { return pictures_.get(); }
  // Advances the slide show to `time` (seconds) and draws it.
  void SceneFrame(float time);
  void ReleaseDeviceObjects();

  bool Loaded() const { return loaded_; }
  // Why the document failed to load, in words; empty while it has not failed.
  const std::string& LoadProblem() const { return loadProblem_; }
  QV_SlideShow_Light* SlideShow() { return document_ ? document_->root.get() : nullptr; }
  SceneContext& Scene() { return scene_; }

 private:
  Device* device_;
  Splash splash_;
  bool splashShown_ = false;
  bool loaded_ = false;
  std::string loadProblem_;
  SceneContext scene_;
  std::optional<SceneDocument> document_;
  std::unique_ptr<PictureShow> pictures_;
  BackgroundMusic playlist_;
  ResourcePrefetch* prefetch_ = nullptr;
  bool music_ = true;
  UserSoundLevels levels_;
};

}  // namespace lumen
