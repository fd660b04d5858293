// The face of clips and voices that the sound objects call. It holds no mixer
// code: each call goes to the open device's backend, or does nothing while
// no device is open.
#include "platform/audio_clip.h"

namespace lumen {
namespace audio_internal {
namespace {
// Set and read on the frame thread only.
const VoiceBackend* activeBackend = nullptr;
}  // namespace

void SetVoiceBackend(const VoiceBackend* backend) { activeBackend = backend; }
const VoiceBackend* ActiveVoiceBackend() { return activeBackend; }

}  // namespace audio_internal

using audio_internal::ActiveVoiceBackend;

std::shared_ptr<const SoundClip> SoundClip::Decode(std::span<const uint8_t> bytes) { return Decode(bytes, nullptr); }

std::shared_ptr<const SoundClip> SoundClip::Decode(std::span<const uint8_t> bytes, std::shared_ptr<const void> owner) {
  const auto* backend = ActiveVoiceBackend();
  if (!backend || bytes.empty()) return nullptr;
  return backend->Decode(bytes, std::move(owner));
}

SoundVoice::SoundVoice(VoiceMix mix) : mix_(mix) {}

SoundVoice::~SoundVoice() {
  if (const auto* backend = ActiveVoiceBackend()) backend->Release(*this);
}

void SoundVoice::Play(std::shared_ptr<const SoundClip> clip, bool loop) {
  Stop();
  if (const auto* backend = ActiveVoiceBackend()) backend->Play(*this, std::move(clip), loop);
}

void SoundVoice::Stop() {
  if (const auto* backend = ActiveVoiceBackend()) backend->Halt(*this);
  // The mixer no longer calls the stream's effect: its decoder can go.
  stream_.reset();
  clip_.reset();
  loop_ = false;
}

bool SoundVoice::Playing() const {
  const auto* backend = ActiveVoiceBackend();
  return backend && backend->Playing(*this);
}

void SoundVoice::SetVolume(int32_t hundredthsDb) {
  volume_ = hundredthsDb;
  if (const auto* backend = ActiveVoiceBackend()) backend->ApplyLevels(*this);
}

void SoundVoice::SetPan(int32_t hundredthsDb) {
  pan_ = hundredthsDb;
  if (const auto* backend = ActiveVoiceBackend()) backend->ApplyLevels(*this);
}

}  // namespace lumen
