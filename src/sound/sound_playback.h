// The play state of one scene sound. With the output device open it is the
// state of a mixer voice; without a device (or when the file would not
// decode) it is kept logically and timed by the object's own clock, so a
// sound object runs through the same states and times, silently.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/audio_clip.h"

namespace lumen {

class SoundPlayback {
 public:
  explicit SoundPlayback(VoiceMix mix) : voice_(mix) {}

  // The decoded sound (may be null) and its length in units of 100 ns
  // (0 when unknown). Stops any playback.
  void SetSound(std::shared_ptr<const SoundClip> clip, int64_t durationHundredNs);
  // True once there is something to play or to time: a decoded clip, or a
  // known length.
  bool HasSound() const { return clip_ != nullptr || duration_ > 0; }
  bool Audible() const { return clip_ != nullptr; }
  const std::shared_ptr<const SoundClip>& Clip() const { return clip_; }
  int64_t DurationHundredNs() const { return duration_; }

  // From the start, at object time `objectTime` (seconds).
  void Start(float objectTime, bool loop);
  void Stop();
  bool Playing(float objectTime) const;
  bool Looping(float objectTime) const { return loop_ && Playing(objectTime); }

  SoundVoice& Voice() { return voice_; }
  const SoundVoice& Voice() const { return voice_; }

 private:
  SoundVoice voice_;
  std::shared_ptr<const SoundClip> clip_;
  int64_t duration_ = 0;
  bool started_ = false;
  bool loop_ = false;
  float startTime_ = 0;
};

}  // namespace lumen
