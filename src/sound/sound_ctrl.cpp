/*
 * Turns a stored sound description into a live object and steps it. The live object owns a clone,
 * so loading and playing leave the stored description untouched. Each frame passes through Update
 * to the clone's UpdateSound, which decides from the timeline whether to start or stop.
 */
#include "sound/sound_ctrl.h"

namespace lumen {

QV_Sound_Ctrl::QV_Sound_Ctrl(const QV_Sound_Ctrl& other, VoiceMix mix)
    : QV_ABObj_Constructor(other), volume(other.volume), balance(other.balance),
      legacyAppearanceMode(other.legacyAppearanceMode), legacyMinHiddenSeconds(other.legacyMinHiddenSeconds),
      legacyMaxHiddenSeconds(other.legacyMaxHiddenSeconds), playback_(mix), soundTag_(other.soundTag_) {}

std::unique_ptr<QV_ABObj> QV_Sound_Ctrl::CreateLiveObject(SceneContext& scene) const {
  std::unique_ptr<QV_Sound_Ctrl> clone = Clone();
  // Taken before the move empties `clone`; it stays valid because the live object then owns the
  // same description.
  QV_Sound_Ctrl& sound = *clone;
  auto live = std::make_unique<QV_Sound>(std::move(clone));
  sound.Prepare(scene);
  return live;
}

void QV_Sound_Ctrl::SetTrackLength(uint32_t hundredths) {
  // Equal minimum and maximum leave no range to choose from: 300 makes the shown period exactly 3
  // seconds.
  timeline->minShownTime.SetValue(hundredths);
  timeline->maxShownTime.SetValue(hundredths);
  timeline->objectFadeOut.SetValue(0);
  timeline->objectFadeIn.SetValue(timeline->objectFadeOut.Value());
}

void QV_Sound_Ctrl::PersistSoundCtrl(FieldVisitor& v) {
  VisitSection(v, "sound", soundTag_, [&] {
    VisitParam(v, "volume", volume);
    VisitParam(v, "balance", balance);
    if (soundTag_.version < 3) {
      v.Int("appearanceMode", legacyAppearanceMode);
      v.UInt("minHiddenSeconds", legacyMinHiddenSeconds);
      v.UInt("maxHiddenSeconds", legacyMaxHiddenSeconds);
      // Only a visitor that fills the object converts, seconds to hundredths (2 becomes 200);
      // writing leaves the timeline alone.
      if (v.IntoObject()) {
        timeline->appearanceMode.SetValue(legacyAppearanceMode);
        timeline->minHiddenTime.SetValue(legacyMinHiddenSeconds * 100u);
        timeline->maxHiddenTime.SetValue(legacyMaxHiddenSeconds * 100u);
      }
    }
    PersistDescription(v);
  });
}

QV_Sound::QV_Sound(std::unique_ptr<QV_Sound_Ctrl> clone)
    : QV_ABObj(std::move(clone)), sound_(static_cast<QV_Sound_Ctrl*>(&Description())) {}

void QV_Sound::Update(SceneContext&, float objectTime) {
  if (playing_) sound_->UpdateSound(objectTime);
}

void QV_Sound::SetEnabled(bool enable) {
  // The layer's enabled flag stays set: a sound draws nothing either way.
  if (!enable) sound_->StopSound();
  // Enabling starts nothing itself: the next Update may.
  playing_ = enable;
}

}  // namespace lumen
