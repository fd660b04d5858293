// Scene sounds: the description base shared by MP3 and WAV sounds, and the
// live sound object a slide steps while it is current.
#pragma once

#include <memory>

#include "scene/scene_context.h"
#include "scene/scene_object.h"
#include "sound/sound_playback.h"

namespace lumen {

class QV_Sound_Ctrl : public QV_ABObj_Constructor {
 public:
  MediaParamT<uint32_t> volume{100};   // 0-100
  MediaParamT<uint32_t> balance{50};   // 0 left, 50 centre, 100 right

  // Records before version 3 stored the timeline's appearance mode and
  // hidden times (in seconds) here; kept as read so they are written back.
  int32_t legacyAppearanceMode = 0;
  uint32_t legacyMinHiddenSeconds = 1;
  uint32_t legacyMaxHiddenSeconds = 1;

  // Loads the sound for playback (files come from the unit's context) and
  // sets the timeline's shown time to its length.
  virtual void Prepare(const SceneContext& scene) = 0;
  virtual void StopSound() { playback_.Stop(); }
  // One frame at object time `objectTime` (seconds): start or stop by the timeline.
  virtual void UpdateSound(float objectTime) = 0;
  virtual std::unique_ptr<QV_Sound_Ctrl> Clone() const = 0;

  // A QV_Sound owning a prepared clone of this description.
  std::unique_ptr<QV_ABObj> CreateLiveObject(SceneContext& scene) const override;

  const SoundPlayback& Playback() const { return playback_; }

 protected:
  explicit QV_Sound_Ctrl(VoiceMix mix) : playback_(mix) {}
  // Copies the stored fields; the playback is the copy's own and starts empty.
  QV_Sound_Ctrl(const QV_Sound_Ctrl& other, VoiceMix mix);

  // The "QV_Sound_Ctrl" section, which ends with the description section.
  void PersistSoundCtrl(FieldVisitor& v);
  // The shown period becomes the track: `hundredths` long, without fades.
  void SetTrackLength(uint32_t hundredths);

  SoundPlayback playback_;

 private:
  SectionTag soundTag_{u"QV_Sound_Ctrl", 3};
};

// The live sound: plays its description clone while its slide is current.
class QV_Sound final : public QV_ABObj {
 public:
  explicit QV_Sound(std::unique_ptr<QV_Sound_Ctrl> clone);

  void Render(SceneContext&, QV_2D_Light&) override {}
  // Steps the sound while playing is allowed.
  void Update(SceneContext& scene, float objectTime) override;
  // Leaving the slide (false) stops the sound; either value allows or forbids playing.
  void SetEnabled(bool enable) override;
  ObjectKind Kind() const override { return ObjectKind::kSound; }

  bool PlayingAllowed() const { return playing_; }
  QV_Sound_Ctrl& Sound() { return *sound_; }
  const QV_Sound_Ctrl& Sound() const { return *sound_; }

 private:
  QV_Sound_Ctrl* sound_;  // the description the base owns, seen as a sound
  bool playing_ = true;
};

}  // namespace lumen
