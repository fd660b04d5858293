// Sound levels. The document and the user settings express volume and
// balance the way the original sound APIs did: attenuations in hundredths of
// a decibel (0 = full level, -10000 = silence) and a pan in the same unit
// (negative values quieten the right channel, positive ones the left). These
// pure functions turn the stored values into those levels and the levels into
// the mixer's linear gains.
#pragma once

#include <cstdint>

namespace lumen {

inline constexpr int32_t kSilenceHundredthsDb = -10000;

// --- Levels from stored values -------------------------------------------
// Every result is clamped to the range the level accepts: [-10000, 0] for
// volumes, [-10000, 10000] for balance and pan.

// A scene MP3 sound's volume (0-100): (volume * 100 - 10000) * 0.4.
int32_t StreamVolumeLevel(uint32_t volume);
// A scene MP3 sound's balance (0 left, 50 centre, 100 right): (balance * 200 - 10000) * 0.4.
int32_t StreamBalanceLevel(uint32_t balance);
// A scene WAV sound's buffer volume: volume * 50 - 5000.
int32_t BufferVolumeLevel(uint32_t volume);
// A scene WAV sound's buffer pan: balance * 100 - 5000.
int32_t BufferPanLevel(uint32_t balance);
// Background music: silence when muted, else (soundVolume * 100 - 10000) * 0.4.
int32_t MusicVolumeLevel(uint32_t soundVolume, bool mute);
// The primary (master) level of buffer voices: silence when muted, else soundVolume * 50 - 5000.
int32_t PrimaryVolumeLevel(uint32_t soundVolume, bool mute);

// --- Levels to mixer gains -------------------------------------------------

// Linear amplitude of an attenuation: 10^(level / 2000); exactly 0 at -10000
// and below, 1 at 0 and above.
double GainOfLevel(int32_t hundredthsDb);
// The mixer's channel or music volume (0-128) for a linear gain.
int MixerVolume(double gain);

// Per-channel gains (0-255, 255 = unchanged) of a pan level.
struct MixerPan {
  int left = 255;
  int right = 255;
  bool operator==(const MixerPan&) const = default;
};
MixerPan MixerPanning(int32_t panHundredthsDb);

}  // namespace lumen
