#include "platform/audio_clip.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <utility>

#include "platform/audio.h"
#include "platform/audio_channels.h"
#include "platform/audio_format.h"
#include "platform/audio_gain.h"
#include "platform/mixer_library.h"
#include "platform/sound_decoder.h"

namespace lumen {
namespace {

std::mutex budgetMutex;
SoundMemoryBudget budget;
std::atomic<size_t> inUse{0};

// Counts `bytes` against the budget when they fit.
bool Charge(size_t bytes) {
  std::lock_guard lock(budgetMutex);
  const size_t used = inUse.load();
  if (bytes > budget.totalBytes - std::min(used, budget.totalBytes)) return false;
  inUse.store(used + bytes);
  return true;
}

void Refund(size_t bytes) {
  std::lock_guard lock(budgetMutex);
  inUse.store(inUse.load() - bytes);
}

SoundSinkFormat MixerFormat() {
  int frequency = 0, channels = 0;
  Uint16 format = 0;
  if (!Mixer().QuerySpec(&frequency, &format, &channels)) return {};
  return {format, channels, frequency};
}

// What a streamed clip's voice plays: silence, looping, which the voice's
// effect replaces with the decoded sound. 4096 frames of up to 8 bytes.
uint8_t silentSamples[4096 * 8];
Mix_Chunk silentChunk{0, silentSamples, sizeof silentSamples, MIX_MAX_VOLUME};

// Decoding whole may come out a little longer than the headers promise (the
// resampler's tail); anything far beyond is not a sound we want whole.
constexpr size_t kSlackBytes = 64 * 1024;

}  // namespace

SoundMemoryBudget SetSoundMemoryBudget(const SoundMemoryBudget& next) {
  std::lock_guard lock(budgetMutex);
  return std::exchange(budget, next);
}

size_t SoundMemoryInUse() { return inUse.load(); }

std::shared_ptr<const SoundClip> SoundClip::DecodeForMixer(std::span<const uint8_t> bytes,
                                                           std::shared_ptr<const void> owner) {
  if (!AudioDeviceOpen() || bytes.empty()) return nullptr;
  const SoundSinkFormat sink = MixerFormat();
  SoundMemoryBudget limits;
  {
    std::lock_guard lock(budgetMutex);
    limits = budget;
  }
  // The encodings that are expanded first cannot stream: they open only when
  // they fit a whole clip.
  std::unique_ptr<SoundDecoder> decoder = SoundDecoder::Open(bytes, sink, kMaxDecodedSeconds, limits.wholeClipBytes);
  if (!decoder) return nullptr;
  const size_t frameBytes = size_t(sink.FrameBytes());
  const uint64_t frames = decoder->SourceFrames() * uint64_t(sink.frequency) / uint64_t(decoder->SourceRate()) + 1;
  const size_t expected = size_t(frames) * frameBytes;

  std::shared_ptr<SoundClip> clip(new SoundClip);
  clip->generation_ = AudioDeviceGeneration();
  if (expected <= limits.wholeClipBytes && Charge(expected + kSlackBytes)) {
    clip->charged_ = expected + kSlackBytes;
    std::vector<uint8_t>& samples = clip->samples_;
    samples.resize(expected + kSlackBytes);
    size_t length = 0;
    while (length < samples.size()) {
      const size_t read = decoder->Read(samples.data() + length, samples.size() - length);
      if (read == 0) break;
      length += read;
    }
    // Nothing came out, or more than the headers promised: not a sound we keep.
    uint8_t probe[64];
    if (length == 0 || (length == samples.size() && decoder->Read(probe, sizeof probe) != 0)) return nullptr;
    samples.resize(length);  // keeps the capacity, which stays charged
    clip->chunk_ = Mixer().QuickLoad_RAW(samples.data(), static_cast<Uint32>(length));
    if (!clip->chunk_) return nullptr;
    clip->frames_ = length / frameBytes;
  } else {
    decoder.reset();
    if (!owner) {
      // No one keeps the bytes: the clip keeps a copy, which counts.
      if (!Charge(bytes.size())) return nullptr;
      clip->charged_ = bytes.size();
      auto copy = std::make_shared<std::vector<uint8_t>>(bytes.begin(), bytes.end());
      bytes = *copy;
      owner = std::move(copy);
    }
    clip->file_ = bytes;
    clip->owner_ = std::move(owner);
    if (!clip->OpenDecoder()) return nullptr;
    clip->frames_ = size_t(frames - 1);
  }
  clip->durationHundredNs_ = static_cast<int64_t>(uint64_t(clip->frames_) * 10'000'000 / uint64_t(sink.frequency));
  return clip;
}

SoundClip::~SoundClip() {
  if (chunk_) Mixer().FreeChunk(chunk_);  // the chunk only points into samples_
  if (charged_) Refund(charged_);
}

std::unique_ptr<SoundDecoder> SoundClip::OpenDecoder() const {
  return SoundDecoder::Open(file_, MixerFormat(), kMaxDecodedSeconds, 0);
}

// ---- voices ----------------------------------------------------------------

// Shared with the mixer thread from registration of the effect to its removal.
struct SoundVoice::Stream {
  std::unique_ptr<SoundDecoder> decoder;
  bool loop = false;
  std::atomic<bool> ended{false};

  // The mixer's effect: the silent chunk's samples become the decoded sound.
  static void Fill(int, void* samples, int length, void* self) {
    auto* s = static_cast<Stream*>(self);
    auto* out = static_cast<uint8_t*>(samples);
    size_t wanted = size_t(length);
    bool rewound = false;
    while (wanted > 0 && !s->ended.load(std::memory_order_relaxed)) {
      const size_t read = s->decoder->Read(out, wanted);
      out += read;
      wanted -= read;
      if (wanted == 0) break;
      // At the end: loop, unless a fresh start gave nothing either.
      if (s->loop && !(rewound && read == 0) && s->decoder->Rewind()) {
        rewound = true;
        continue;
      }
      s->ended.store(true);
    }
    std::memset(out, 0, wanted);  // the mixer's signed 16-bit silence
  }
  static void Delete(Stream* s) { delete s; }
};

namespace audio_internal {

// The voices on SDL2_mixer channels, one channel a voice, bound on first use
// during each open of the device.
class SdlVoiceBackend final : public VoiceBackend {
 public:
  std::shared_ptr<const SoundClip> Decode(std::span<const uint8_t> bytes,
                                          std::shared_ptr<const void> owner) const override {
    return SoundClip::DecodeForMixer(bytes, std::move(owner));
  }

  void Play(SoundVoice& v, std::shared_ptr<const SoundClip> clip, bool loop) const override {
    if (!clip || clip->generation_ != AudioDeviceGeneration() || !Bind(v)) return;
    v.clip_ = std::move(clip);
    v.loop_ = loop;
    if (v.clip_->Streamed()) {
      if (!PlayStreamed(v, loop)) v.clip_.reset();
      return;
    }
    // A channel that played to its end lost its panning with its other
    // effects; the levels go on again before every play.
    ApplyLevels(v);
    if (Mixer().PlayChannel(v.channel_, v.clip_->chunk_, loop ? -1 : 0) < 0) v.clip_.reset();
  }

  void Halt(SoundVoice& v) const override {
    if (!Bound(v)) return;
    Mixer().HaltChannel(v.channel_);
    // Halting removes the effects too; this covers a stream that never started.
    if (v.stream_) Mixer().UnregisterEffect(v.channel_, &SoundVoice::Stream::Fill);
  }

  bool Playing(const SoundVoice& v) const override {
    if (!v.clip_ || !Bound(v)) return false;
    if (v.stream_)
      return !v.stream_->ended.load() && Mixer().Playing(v.channel_) != 0 && Mixer().GetChunk(v.channel_) == &silentChunk;
    return Mixer().Playing(v.channel_) != 0 && Mixer().GetChunk(v.channel_) == v.clip_->chunk_;
  }

  void ApplyLevels(SoundVoice& v) const override {
    if (!Bound(v)) return;
    SetChannelLevel(v.channel_, v.volume_, v.mix_ == VoiceMix::kBuffer);
    const MixerPan pan = MixerPanning(v.pan_);
    Mixer().SetPanning(v.channel_, static_cast<Uint8>(pan.left), static_cast<Uint8>(pan.right));
  }

  void Release(SoundVoice& v) const override {
    if (v.channel_ >= 0 && v.generation_ == AudioDeviceGeneration()) ReleaseChannel(v.channel_);
  }

 private:
  static bool Bound(const SoundVoice& v) {
    return v.channel_ >= 0 && v.generation_ == AudioDeviceGeneration() && AudioDeviceOpen();
  }

  bool Bind(SoundVoice& v) const {
    if (!AudioDeviceOpen()) return false;
    if (Bound(v)) return true;
    v.channel_ = AcquireChannel();
    v.generation_ = AudioDeviceGeneration();
    if (v.channel_ < 0) return false;
    ApplyLevels(v);
    return true;
  }

  bool PlayStreamed(SoundVoice& v, bool loop) const {
    SoundVoice::StreamPtr stream(new SoundVoice::Stream, &SoundVoice::Stream::Delete);
    stream->decoder = v.clip_->OpenDecoder();
    stream->loop = loop;
    if (!stream->decoder) return false;
    // Effects run in the order they were registered: the sound goes in first,
    // then the panning works on it.
    Mixer().UnregisterAllEffects(v.channel_);
    if (!Mixer().RegisterEffect(v.channel_, &SoundVoice::Stream::Fill, nullptr, stream.get())) return false;
    v.stream_ = std::move(stream);
    ApplyLevels(v);
    if (Mixer().PlayChannel(v.channel_, &silentChunk, -1) < 0) {
      Mixer().UnregisterAllEffects(v.channel_);
      v.stream_.reset();
      return false;
    }
    return true;
  }
};

const VoiceBackend& SdlVoices() {
  static const SdlVoiceBackend backend;
  return backend;
}

}  // namespace audio_internal
}  // namespace lumen
