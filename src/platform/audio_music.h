// The one music stream of the process: a WAV or MP3 file played straight
// from memory, with its completion reported to the frame thread. The mixer
// thread only raises a flag; the frame loop polls it with TakeMusicFinished.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace lumen {

// Loads `bytes` (kept alive through `owner` for as long as the mixer reads
// them) and plays them once from the start, replacing the current music.
// Returns false, leaving no music loaded, while the device is closed or when
// the bytes are not a WAV or MP3 file that opens.
bool PlayMusic(std::span<const uint8_t> bytes, std::shared_ptr<const void> owner);
// The loaded music again from its start; false when none is loaded.
bool RestartMusic();
// Halts the music; it stays loaded. Raises no completion.
void StopMusic();
// Halts and unloads the music.
void ReleaseMusic();
bool MusicPlaying();
bool MusicLoaded();

// The music level in hundredths of a decibel (see audio_gain.h).
void SetMusicVolume(int32_t hundredthsDb);
int32_t MusicVolume();

// True once for each time the music last started played to its end; a stop,
// a replacement or a restart before the end raises nothing.
bool TakeMusicFinished();

// The loaded music's length as its decoder reports it, in units of 100 ns.
std::optional<int64_t> MusicDurationHundredNs();

}  // namespace lumen
