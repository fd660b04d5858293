// Sounds decoded in memory and the voices that play them on mixer channels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

struct Mix_Chunk;

namespace lumen {

// A WAV or MP3 file decoded into the output format. Decoding needs the open
// device; the result is tied to that open.
class SoundClip {
 public:
  // Longest sound decoded whole into memory (about 160 MB at 44.1 kHz stereo).
  static constexpr int64_t kMaxDecodedSeconds = 15 * 60;

  // Decodes a file held in memory; the bytes are not needed afterwards.
  // Null while the device is closed, for bytes that are neither WAV nor MP3,
  // for files that do not decode, and for MP3 streams longer than
  // kMaxDecodedSeconds.
  static std::shared_ptr<const SoundClip> Decode(std::span<const uint8_t> bytes);

  ~SoundClip();
  SoundClip(const SoundClip&) = delete;
  SoundClip& operator=(const SoundClip&) = delete;

  size_t Frames() const { return frames_; }
  // The decoded length in units of 100 ns.
  int64_t DurationHundredNs() const { return durationHundredNs_; }

 private:
  friend class SoundVoice;
  SoundClip(Mix_Chunk* chunk, size_t frames, int64_t duration, uint32_t generation)
      : chunk_(chunk), frames_(frames), durationHundredNs_(duration), generation_(generation) {}

  Mix_Chunk* chunk_;
  size_t frames_;
  int64_t durationHundredNs_;
  uint32_t generation_;
};

// How a voice's level combines with the primary level: buffer voices follow
// it (the user's volume), stream voices use their own level only.
enum class VoiceMix { kBuffer, kStream };

// One mixer channel reserved for one sound object. Volume and pan persist
// across plays. Without an open device every call does nothing and the voice
// never plays.
class SoundVoice {
 public:
  explicit SoundVoice(VoiceMix mix) : mix_(mix) {}
  ~SoundVoice();
  SoundVoice(const SoundVoice&) = delete;
  SoundVoice& operator=(const SoundVoice&) = delete;

  // From the start, once or looping; replaces whatever the voice played.
  // A clip decoded during an earlier open of the device is not played.
  void Play(std::shared_ptr<const SoundClip> clip, bool loop);
  void Stop();
  // True while the last clip played is sounding.
  bool Playing() const;
  bool Looping() const { return loop_ && Playing(); }

  // Levels in hundredths of a decibel (see audio_gain.h).
  void SetVolume(int32_t hundredthsDb);
  void SetPan(int32_t hundredthsDb);
  int32_t Volume() const { return volume_; }
  int32_t Pan() const { return pan_; }

 private:
  bool Bind();
  void ApplyLevels();

  VoiceMix mix_;
  int channel_ = -1;
  uint32_t generation_ = 0;
  int32_t volume_ = 0;
  int32_t pan_ = 0;
  bool loop_ = false;
  std::shared_ptr<const SoundClip> clip_;  // kept while the mixer may read it
};

}  // namespace lumen
