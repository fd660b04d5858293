#include "sound/wav_sound.h"

#include "platform/audio_format.h"
#include "platform/audio_gain.h"
#include "sound/sound_files.h"

namespace lumen {

QV_WAV_Constructor::QV_WAV_Constructor() : QV_Sound_Ctrl(VoiceMix::kBuffer) {
  timeline->familyDefaults[0] = 1;
  timeline->familyDefaults[1] = 1;
  timeline->familyDefaults[2] = 2;
}

QV_WAV_Constructor::QV_WAV_Constructor(const QV_WAV_Constructor& other)
    : QV_Sound_Ctrl(other, VoiceMix::kBuffer), file(other.file.Path(), other.file.Stamp()),
      unnamedInteger(other.unnamedInteger), tag_(other.tag_) {
  playback_.SetSound(other.playback_.Clip(), other.playback_.DurationHundredNs());
}

void QV_WAV_Constructor::Persist(FieldVisitor& v) {
  // The section's version is kept for writing back; no reader branches on it.
  VisitParam(v, "file", file);
  PersistSoundCtrl(v);
}

void QV_WAV_Constructor::Prepare(const SceneContext& scene) {
  if (!playback_.HasSound()) {
    const ByteBlock bytes = scene.LookUpSoundFile(file.Key());
    const auto wav = ParseWav(bytes.span());
    if (!wav) return;  // no sound: the object stays silent and its update does nothing
    SetTrackLength(WavDurationHundredths(*wav));
    const int64_t duration = static_cast<int64_t>(uint64_t{wav->dataSize} * 10'000'000 / wav->averageBytesPerSecond);
    playback_.SetSound(SoundClip::Decode(bytes.span(), std::make_shared<ByteBlock>(bytes)), duration);
  }
  playback_.Voice().SetVolume(BufferVolumeLevel(volume.Value()));
  playback_.Voice().SetPan(BufferPanLevel(balance.Value()));
}

void QV_WAV_Constructor::UpdateSound(float objectTime) {
  if (!playback_.HasSound()) return;
  const int state = timeline->CurrentStateCode();
  if (playback_.Playing(objectTime)) {
    // Only a looping sound is cut off by the hidden period; a single play runs out.
    if (state == 1 && playback_.Looping(objectTime)) playback_.Stop();
  } else if (state == 0) {
    playback_.Start(objectTime, timeline->appearanceMode.Value() == 0);
  }
}

}  // namespace lumen
