#include "platform/audio_clip.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

#include "platform/audio.h"
#include "platform/audio_channels.h"
#include "platform/audio_format.h"
#include "platform/audio_gain.h"

namespace lumen {

std::shared_ptr<const SoundClip> SoundClip::Decode(std::span<const uint8_t> bytes) {
  if (!AudioDeviceOpen() || bytes.empty()) return nullptr;
  switch (SniffSoundFile(bytes)) {
    case SoundFileKind::kWav:
      if (!ParseWav(bytes)) return nullptr;
      break;
    case SoundFileKind::kMp3: {
      // Decoding is whole-file; refuse what would not fit comfortably.
      const auto scan = ScanMp3(bytes);
      if (!scan || scan->durationHundredNs > kMaxDecodedSeconds * 10'000'000) return nullptr;
      break;
    }
    case SoundFileKind::kUnknown:
      return nullptr;
  }
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  if (!rw) return nullptr;
  Mix_Chunk* chunk = Mix_LoadWAV_RW(rw, 1);
  if (!chunk) return nullptr;
  const AudioOutputFormat format = AudioFormat();
  const size_t frames = chunk->alen / static_cast<size_t>(format.FrameBytes());
  const int64_t duration = static_cast<int64_t>(frames) * 10'000'000 / format.frequency;
  return std::shared_ptr<const SoundClip>(new SoundClip(chunk, frames, duration, AudioDeviceGeneration()));
}

SoundClip::~SoundClip() { Mix_FreeChunk(chunk_); }

SoundVoice::~SoundVoice() {
  if (channel_ >= 0 && generation_ == AudioDeviceGeneration()) audio_internal::ReleaseChannel(channel_);
}

bool SoundVoice::Bind() {
  if (!AudioDeviceOpen()) return false;
  if (channel_ >= 0 && generation_ == AudioDeviceGeneration()) return true;
  channel_ = audio_internal::AcquireChannel();
  generation_ = AudioDeviceGeneration();
  if (channel_ < 0) return false;
  ApplyLevels();
  return true;
}

void SoundVoice::ApplyLevels() {
  audio_internal::SetChannelLevel(channel_, volume_, mix_ == VoiceMix::kBuffer);
  const MixerPan pan = MixerPanning(pan_);
  Mix_SetPanning(channel_, static_cast<Uint8>(pan.left), static_cast<Uint8>(pan.right));
}

void SoundVoice::Play(std::shared_ptr<const SoundClip> clip, bool loop) {
  Stop();
  if (!clip || clip->generation_ != AudioDeviceGeneration() || !Bind()) return;
  clip_ = std::move(clip);
  loop_ = loop;
  if (Mix_PlayChannel(channel_, clip_->chunk_, loop ? -1 : 0) < 0) clip_.reset();
}

void SoundVoice::Stop() {
  if (channel_ >= 0 && generation_ == AudioDeviceGeneration() && AudioDeviceOpen()) Mix_HaltChannel(channel_);
  clip_.reset();
  loop_ = false;
}

bool SoundVoice::Playing() const {
  if (!clip_ || channel_ < 0 || generation_ != AudioDeviceGeneration() || !AudioDeviceOpen()) return false;
  return Mix_Playing(channel_) != 0 && Mix_GetChunk(channel_) == clip_->chunk_;
}

void SoundVoice::SetVolume(int32_t hundredthsDb) {
  volume_ = hundredthsDb;
  if (channel_ >= 0 && generation_ == AudioDeviceGeneration() && AudioDeviceOpen()) ApplyLevels();
}

void SoundVoice::SetPan(int32_t hundredthsDb) {
  pan_ = hundredthsDb;
  if (channel_ >= 0 && generation_ == AudioDeviceGeneration() && AudioDeviceOpen()) ApplyLevels();
}

}  // namespace lumen
