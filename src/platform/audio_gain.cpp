/*
 * Turns stored volume and balance numbers into attenuation levels, and levels into the linear
 * factors the mixer takes. The level functions evaluate their formula in double and share one
 * clamp, while the gain functions need nothing but a level, so the two halves can be called apart.
 * Nothing here keeps state.
 */
#include "platform/audio_gain.h"

#include <algorithm>
#include <cmath>

namespace lumen {
namespace {

int32_t ClampLevel(double level, double lowest, double highest) {
  // Truncated toward zero, as an integer level is formed from the formula.
  return static_cast<int32_t>(std::clamp(level, lowest, highest));
}

int32_t VolumeLevel(double level) { return ClampLevel(level, kSilenceHundredthsDb, 0); }
int32_t PanLevel(double level) { return ClampLevel(level, -10000, 10000); }

// Stored values are unsigned and unbounded; the formulas are evaluated signed.
double Signed(uint32_t v) { return static_cast<double>(v); }

}  // namespace

// Volume 50 gives (5000 - 10000) * 0.4 = -2000. Volume 0 gives -4000, which is quiet but not
// silence.
int32_t StreamVolumeLevel(uint32_t volume) { return VolumeLevel((Signed(volume) * 100 - 10000) * 0.4); }
int32_t StreamBalanceLevel(uint32_t balance) { return PanLevel((Signed(balance) * 200 - 10000) * 0.4); }
int32_t BufferVolumeLevel(uint32_t volume) { return VolumeLevel(Signed(volume) * 50 - 5000); }
int32_t BufferPanLevel(uint32_t balance) { return PanLevel(Signed(balance) * 100 - 5000); }

int32_t MusicVolumeLevel(uint32_t soundVolume, bool mute) {
  return mute ? kSilenceHundredthsDb : StreamVolumeLevel(soundVolume);
}

int32_t PrimaryVolumeLevel(uint32_t soundVolume, bool mute) {
  return mute ? kSilenceHundredthsDb : BufferVolumeLevel(soundVolume);
}

double GainOfLevel(int32_t hundredthsDb) {
  // The formula would still give 0.00001 at -10000, so silence needs its own case.
  if (hundredthsDb <= kSilenceHundredthsDb) return 0.0;
  if (hundredthsDb >= 0) return 1.0;
  return std::pow(10.0, hundredthsDb / 2000.0);
}

int MixerVolume(double gain) {
  return static_cast<int>(std::clamp(std::lround(gain * 128.0), 0L, 128L));
}

MixerPan MixerPanning(int32_t panHundredthsDb) {
  auto scaled = [](double gain) { return static_cast<int>(std::clamp(std::lround(gain * 255.0), 0L, 255L)); };
  MixerPan pan;
  // Only one side is lowered: at -4000 right becomes 0.01 * 255 = 2.55, rounded to 3, and left
  // keeps 255.
  if (panHundredthsDb < 0) pan.right = scaled(GainOfLevel(panHundredthsDb));
  if (panHundredthsDb > 0) pan.left = scaled(GainOfLevel(-panHundredthsDb));
  return pan;
}

}  // namespace lumen
