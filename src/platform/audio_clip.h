// Sounds ready to play and the voices that play them on mixer channels.
//
// The sound objects of a document see only these two classes. What they do
// is carried out by the open output device (audio.cpp over SDL2_mixer): while
// no device is open, decoding gives null and every voice call does nothing.
// Programs that never open a device (the document composer) therefore link
// no mixer at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

struct Mix_Chunk;

namespace lumen {

class SoundDecoder;
class SoundClip;
class SoundVoice;

namespace audio_internal {
// What the open output device does for clips and voices.
class VoiceBackend {
 public:
  virtual std::shared_ptr<const SoundClip> Decode(std::span<const uint8_t> bytes,
                                                  std::shared_ptr<const void> owner) const = 0;
  virtual void Play(SoundVoice& voice, std::shared_ptr<const SoundClip> clip, bool loop) const = 0;
  // Halts the voice; the caller then drops its clip and stream.
  virtual void Halt(SoundVoice& voice) const = 0;
  virtual bool Playing(const SoundVoice& voice) const = 0;
  virtual void ApplyLevels(SoundVoice& voice) const = 0;
  // The voice is going away: its channel is given back.
  virtual void Release(SoundVoice& voice) const = 0;

 protected:
  ~VoiceBackend() = default;
};
// Set while a device is open (by OpenAudioDevice), null otherwise.
void SetVoiceBackend(const VoiceBackend* backend);
const VoiceBackend* ActiveVoiceBackend();
class SdlVoiceBackend;
}  // namespace audio_internal

// How much decoded sound the process keeps in memory. A clip whose decoded
// samples fit `wholeClipBytes` and the room left of `totalBytes` is decoded
// whole; any other clip is decoded while it plays, from the file's bytes.
// The defaults hold about 95 s of 44.1 kHz stereo a clip, 570 s in all.
struct SoundMemoryBudget {
  size_t wholeClipBytes = size_t(16) << 20;
  size_t totalBytes = size_t(96) << 20;
};
// Sets the budget for clips decoded from now on; returns the one it replaces.
SoundMemoryBudget SetSoundMemoryBudget(const SoundMemoryBudget& budget);
// The bytes live clips hold: decoded samples and the file copies of streamed clips.
size_t SoundMemoryInUse();

// A WAV or MP3 file in the output format: decoded whole, or decoded anew by
// each voice that plays it. Decoding needs the open device; the result is
// tied to that open.
class SoundClip {
 public:
  // Longest sound played.
  static constexpr int64_t kMaxDecodedSeconds = 15 * 60;

  // Decodes a file held in memory; the bytes are not needed afterwards (a
  // clip that streams keeps a copy). Null while the device is closed, for
  // bytes that are neither WAV nor MP3, for files that do not decode, for WAV
  // files outside the bounds of CheckWav, for sounds longer than
  // kMaxDecodedSeconds, and for a clip that must stream but cannot (WAV
  // encodings other than PCM and float) or whose copy does not fit the budget.
  static std::shared_ptr<const SoundClip> Decode(std::span<const uint8_t> bytes);
  // The same, without a copy: a clip that streams reads `bytes`, which
  // `owner` keeps alive.
  static std::shared_ptr<const SoundClip> Decode(std::span<const uint8_t> bytes, std::shared_ptr<const void> owner);

  ~SoundClip();
  SoundClip(const SoundClip&) = delete;
  SoundClip& operator=(const SoundClip&) = delete;

  size_t Frames() const { return frames_; }
  // The decoded length in units of 100 ns.
  int64_t DurationHundredNs() const { return durationHundredNs_; }
  // True when voices decode the clip as they play it.
  bool Streamed() const { return chunk_ == nullptr; }

 private:
  friend class audio_internal::SdlVoiceBackend;
  SoundClip() = default;
  static std::shared_ptr<const SoundClip> DecodeForMixer(std::span<const uint8_t> bytes,
                                                         std::shared_ptr<const void> owner);
  std::unique_ptr<SoundDecoder> OpenDecoder() const;

  Mix_Chunk* chunk_ = nullptr;   // whole clips: over samples_
  std::vector<uint8_t> samples_;
  std::span<const uint8_t> file_;  // streamed clips: the file, kept by owner_
  std::shared_ptr<const void> owner_;
  size_t charged_ = 0;  // bytes counted against the budget
  size_t frames_ = 0;
  int64_t durationHundredNs_ = 0;
  uint32_t generation_ = 0;
};

// How a voice's level combines with the primary level: buffer voices follow
// it (the user's volume), stream voices use their own level only.
enum class VoiceMix { kBuffer, kStream };

// One mixer channel reserved for one sound object. Volume and pan persist
// across plays. Without an open device every call does nothing and the voice
// never plays.
class SoundVoice {
 public:
  explicit SoundVoice(VoiceMix mix);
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
  friend class audio_internal::SdlVoiceBackend;
  struct Stream;
  using StreamPtr = std::unique_ptr<Stream, void (*)(Stream*)>;

  VoiceMix mix_;
  int channel_ = -1;
  uint32_t generation_ = 0;
  int32_t volume_ = 0;
  int32_t pan_ = 0;
  bool loop_ = false;
  std::shared_ptr<const SoundClip> clip_;  // kept while the mixer may read it
  StreamPtr stream_{nullptr, nullptr};     // a streamed clip's decoder, read by the mixer
};

}  // namespace lumen
