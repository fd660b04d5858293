// One render unit's scene: its own copy of the document, its resource store
// and screen view, loaded on the unit's second frame and then advanced and
// drawn every frame.
#pragma once

#include <optional>

#include "document/byte_block.h"
#include "scene/scene_document.h"
#include "sound/background_music.h"

namespace lumen {

class Device;

class SceneUnit {
 public:
  explicit SceneUnit(Device* device) : device_(device) {}

  // Makes this unit's device, store and view the current ones.
  void Select();
  // Reads the document, creates the live objects, prepares the music and
  // applies the picture position, then starts the music. Throws LoadError.
  void LoadScene(const ByteBlock& document, int picturePosition, const UserSoundLevels& levels = {});
  // Advances the slide show to `time` (seconds) and draws it.
  void SceneFrame(float time);
  void ReleaseDeviceObjects();

  bool Loaded() const { return document_.has_value(); }
  QV_SlideShow_Light* SlideShow() { return document_ ? document_->root.get() : nullptr; }

 private:
  Device* device_;
  ScreenView view_;
  std::optional<SceneDocument> document_;
  BackgroundMusic music_;
  UserSoundLevels levels_;
};

}  // namespace lumen
