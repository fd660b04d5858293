#include "platform/audio.h"

#include <SDL2/SDL.h>

#include <vector>

#include "platform/audio_channels.h"
#include "platform/audio_clip.h"
#include "platform/audio_driver.h"
#include "platform/audio_gain.h"
#include "platform/mixer_library.h"

namespace lumen {
namespace {

struct ChannelSlot {
  bool used = false;
  bool followsPrimary = false;
  int32_t level = 0;
};

struct AudioState {
  bool open = false;
  AudioOutputFormat format;
  uint32_t generation = 0;
  int32_t primaryLevel = 0;
  std::vector<ChannelSlot> channels;
};

// Touched from the frame thread only; the mixer thread never sees it.
AudioState& State() {
  static AudioState state;
  return state;
}

void ApplyChannelLevel(int channel) {
  const AudioState& s = State();
  const ChannelSlot& slot = s.channels[static_cast<size_t>(channel)];
  double gain = GainOfLevel(slot.level);
  if (slot.followsPrimary) gain *= GainOfLevel(s.primaryLevel);
  Mixer().Volume(channel, MixerVolume(gain));
}

}  // namespace

bool OpenAudioDevice() {
  AudioState& s = State();
  if (s.open) return true;
  // Without SDL_mixer there is no sound, as without a device.
  if (!OpenMixer()) return false;
  QuietenAlsaErrors();
  bool opened = false;
  for (const std::string& driver : AudioDriverCandidates(ObserveAudioSurroundings())) {
    SDL_SetHint(SDL_HINT_AUDIODRIVER, driver.c_str());
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) continue;
    // MP3 support is loaded on demand by the mixer; WAV needs nothing. The
    // decoders stay loaded for the rest of the process (no Mix_Quit), so a
    // reopen never finds them unloaded under a live stream.
    Mixer().Init(MIX_INIT_MP3);
    if (Mixer().OpenAudio(44100, AUDIO_S16SYS, 2, 1024) == 0) {
      opened = true;
      break;
    }
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  if (!opened) return false;
  int frequency = 0, channels = 0;
  Uint16 format = 0;
  Mixer().QuerySpec(&frequency, &format, &channels);
  s.format = {frequency, channels, SDL_AUDIO_BITSIZE(format) / 8};
  Mixer().AllocateChannels(0);
  s.channels.clear();
  ++s.generation;
  s.open = true;
  audio_internal::SetVoiceBackend(&audio_internal::SdlVoices());
  return true;
}

void CloseAudioDevice() {
  AudioState& s = State();
  if (!s.open) return;
  audio_internal::SetVoiceBackend(nullptr);
  audio_internal::ReleaseMusicForClose();
  Mixer().HaltChannel(-1);
  Mixer().CloseAudio();
  // The mixer keeps a post-mix hook across opens; its owner may be gone by
  // the next open. Its thread has stopped, so no lock is needed.
  Mixer().SetPostMix(nullptr, nullptr);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  s.channels.clear();
  s.format = {};
  s.open = false;
}

bool AudioDeviceOpen() { return State().open; }
AudioOutputFormat AudioFormat() { return State().format; }
uint32_t AudioDeviceGeneration() { return State().generation; }

void SetPrimaryVolume(int32_t hundredthsDb) {
  AudioState& s = State();
  s.primaryLevel = hundredthsDb;
  if (!s.open) return;
  for (size_t i = 0; i < s.channels.size(); ++i)
    if (s.channels[i].used && s.channels[i].followsPrimary) ApplyChannelLevel(static_cast<int>(i));
}

int32_t PrimaryVolume() { return State().primaryLevel; }

namespace audio_internal {

int AcquireChannel() {
  AudioState& s = State();
  if (!s.open) return -1;
  for (size_t i = 0; i < s.channels.size(); ++i) {
    if (!s.channels[i].used) {
      s.channels[i] = {true, false, 0};
      return static_cast<int>(i);
    }
  }
  const size_t channel = s.channels.size();
  s.channels.resize(channel < 8 ? 8 : channel * 2);
  Mixer().AllocateChannels(static_cast<int>(s.channels.size()));
  s.channels[channel] = {true, false, 0};
  return static_cast<int>(channel);
}

void ReleaseChannel(int channel) {
  AudioState& s = State();
  if (!s.open || channel < 0 || static_cast<size_t>(channel) >= s.channels.size()) return;
  Mixer().HaltChannel(channel);
  Mixer().UnregisterAllEffects(channel);
  Mixer().Volume(channel, MIX_MAX_VOLUME);
  s.channels[static_cast<size_t>(channel)] = {};
}

void SetChannelLevel(int channel, int32_t hundredthsDb, bool followsPrimary) {
  AudioState& s = State();
  if (!s.open || channel < 0 || static_cast<size_t>(channel) >= s.channels.size()) return;
  ChannelSlot& slot = s.channels[static_cast<size_t>(channel)];
  slot.level = hundredthsDb;
  slot.followsPrimary = followsPrimary;
  ApplyChannelLevel(channel);
}

}  // namespace audio_internal
}  // namespace lumen
