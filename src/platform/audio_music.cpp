#include "platform/audio_music.h"

#include <SDL2/SDL.h>

#include <atomic>

#include "platform/audio.h"
#include "platform/audio_channels.h"
#include "platform/audio_format.h"
#include "platform/audio_gain.h"
#include "platform/mixer_library.h"

namespace lumen {
namespace {

// Music streams, so its length costs no memory; this only keeps the length
// arithmetic of WAV headers within bounds.
constexpr int64_t kMaxMusicSeconds = 24 * 3600;

// Shared with the mixer thread: which start is sounding and which one ended.
// Starts are numbered; 0 means none.
std::atomic<uint64_t> liveStart{0};
std::atomic<uint64_t> finishedStart{0};

// Frame thread only.
struct MusicState {
  Mix_Music* music = nullptr;
  std::shared_ptr<const void> owner;  // the bytes the music streams from
  uint64_t lastStart = 0;
  uint64_t startCount = 0;
  int32_t level = 0;
  bool hooked = false;
};

MusicState& State() {
  static MusicState state;
  return state;
}

// Runs on the mixer thread with the mixer locked: record and return.
void OnMusicFinished() {
  const uint64_t start = liveStart.exchange(0);
  if (start != 0) finishedStart.store(start);
}

void Halt() {
  liveStart.store(0);  // the hook, which Mix_HaltMusic also calls, then reports nothing
  if (AudioDeviceOpen()) Mixer().HaltMusic();
}

bool Start() {
  MusicState& s = State();
  if (!s.music || !AudioDeviceOpen()) return false;
  if (!s.hooked) {
    Mixer().HookMusicFinished(OnMusicFinished);
    s.hooked = true;
  }
  Mixer().VolumeMusic(MixerVolume(GainOfLevel(s.level)));
  s.lastStart = ++s.startCount;
  liveStart.store(s.lastStart);
  if (Mixer().PlayMusic(s.music, 0) != 0) {
    liveStart.store(0);
    return false;
  }
  return true;
}

}  // namespace

bool PlayMusic(std::span<const uint8_t> bytes, std::shared_ptr<const void> owner) {
  ReleaseMusic();
  if (!AudioDeviceOpen() || bytes.empty()) return false;
  Mix_MusicType type = MUS_NONE;
  switch (SniffSoundFile(bytes)) {
    case SoundFileKind::kWav: {
      // The mixer's WAV reader sizes its conversion from the header: refuse
      // what no real file holds before it is read.
      const auto wav = ParseWav(bytes);
      if (!wav || CheckWav(*wav, kMaxMusicSeconds) != WavCheck::kOk) return false;
      type = MUS_WAV;
      break;
    }
    case SoundFileKind::kMp3: type = MUS_MP3; break;
    // Naming the type keeps the mixer from trying its other decoders
    // (modules, MIDI...) on bytes that are neither.
    case SoundFileKind::kUnknown: return false;
  }
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  if (!rw) return false;
  MusicState& s = State();
  s.music = Mixer().LoadMUSType_RW(rw, type, 1);
  if (!s.music) return false;
  s.owner = std::move(owner);
  if (Start()) return true;
  ReleaseMusic();
  return false;
}

bool RestartMusic() {
  Halt();
  return Start();
}

void StopMusic() { Halt(); }

void ReleaseMusic() {
  MusicState& s = State();
  Halt();
  if (s.music) Mixer().FreeMusic(s.music);
  s.music = nullptr;
  s.owner.reset();  // only once the mixer no longer reads the bytes
  s.lastStart = 0;
}

bool MusicPlaying() { return State().music && AudioDeviceOpen() && Mixer().PlayingMusic() != 0; }
bool MusicLoaded() { return State().music != nullptr; }

void SetMusicVolume(int32_t hundredthsDb) {
  MusicState& s = State();
  s.level = hundredthsDb;
  if (AudioDeviceOpen()) Mixer().VolumeMusic(MixerVolume(GainOfLevel(hundredthsDb)));
}

int32_t MusicVolume() { return State().level; }

bool TakeMusicFinished() {
  const uint64_t finished = finishedStart.exchange(0);
  return finished != 0 && finished == State().lastStart;
}

std::optional<int64_t> MusicDurationHundredNs() {
  MusicState& s = State();
  if (!s.music) return std::nullopt;
  const double seconds = Mixer().MusicDuration(s.music);
  if (seconds < 0) return std::nullopt;
  return static_cast<int64_t>(seconds * 1e7);
}

void audio_internal::ReleaseMusicForClose() {
  ReleaseMusic();
  finishedStart.store(0);
}

}  // namespace lumen
