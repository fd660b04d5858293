#include "sound/sound_playback.h"

namespace lumen {

void SoundPlayback::SetSound(std::shared_ptr<const SoundClip> clip, int64_t durationHundredNs) {
  Stop();
  clip_ = std::move(clip);
  duration_ = durationHundredNs > 0 ? durationHundredNs : 0;
}

void SoundPlayback::Start(float objectTime, bool loop) {
  if (!HasSound()) return;
  started_ = true;
  loop_ = loop;
  startTime_ = objectTime;
  if (clip_) voice_.Play(clip_, loop);
}

void SoundPlayback::Stop() {
  started_ = false;
  loop_ = false;
  voice_.Stop();
}

bool SoundPlayback::Playing(float objectTime) const {
  if (!started_) return false;
  // A decoded clip plays on the mixer for as long as the mixer says.
  if (clip_) return voice_.Playing();
  if (loop_) return true;
  const double elapsed = static_cast<double>(objectTime) - startTime_;
  return elapsed * 1e7 < static_cast<double>(duration_);
}

}  // namespace lumen
