#include "sound/mp3_sound.h"

#include "platform/audio_format.h"
#include "platform/audio_gain.h"
#include "sound/sound_files.h"

namespace lumen {

void QV_MP3_Constructor::Persist(FieldVisitor& v) {
  // The section's version is kept for writing back; no reader branches on it.
  v.Blob("file", file);
  PersistSoundCtrl(v);
}

void QV_MP3_Constructor::Prepare(const SceneContext&) {
  // Documents never name a file we write: embedded bytes play from memory; without them, an existing local file is only read.
  ByteBlock bytes = file.data;
  if (bytes.empty()) bytes = ReadLocalSoundFile(LocalSoundFile(file.name));
  if (bytes.empty()) return;
  // A clip too long to decode whole streams from the document's own bytes.
  auto clip = SoundClip::Decode(bytes.span(), std::make_shared<ByteBlock>(bytes));
  const std::optional<int64_t> duration =
      clip ? std::optional<int64_t>(clip->DurationHundredNs()) : SoundFileDurationHundredNs(bytes.span());
  if (!duration) return;  // neither decodes nor has a readable layout: silent, timeline untouched
  playback_.SetSound(std::move(clip), *duration);
  // Whole seconds of the track, as hundredths.
  SetTrackLength(static_cast<uint32_t>(*duration / 10'000'000 * 100));
  StopSound();
}

void QV_MP3_Constructor::UpdateSound(float objectTime) {
  if (!playback_.HasSound()) return;
  const int state = timeline->CurrentStateCode();
  if (!playback_.Playing(objectTime) && state == 0) {
    playback_.Voice().SetVolume(StreamVolumeLevel(volume.Value()));
    playback_.Voice().SetPan(StreamBalanceLevel(balance.Value()));
    playback_.Start(objectTime, false);
  }
  // A track that has reached its end is stopped; it starts again on the next
  // shown frame (so mode 0 loops it and mode 1 plays it once per shown period).
  if (!playback_.Playing(objectTime) || state == 1) StopSound();
}

}  // namespace lumen
