// Levels from stored values and settings, and their mixer gains.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "platform/audio_gain.h"

namespace lumen {
namespace {

// One row of the formula table. The function object lets formulas of different signatures share a
// single loop, and the text names the formula in a failure trace.
struct LevelCase {
  const char* formula;
  std::function<int32_t(uint32_t)> level;
  uint32_t value;
  int32_t expected;
};

TEST(AudioLevels, StoredValuesGiveTheLevelsOfTheFormulas) {
  const auto stream = [](uint32_t v) { return StreamVolumeLevel(v); };
  const auto balance = [](uint32_t v) { return StreamBalanceLevel(v); };
  const auto buffer = [](uint32_t v) { return BufferVolumeLevel(v); };
  const auto pan = [](uint32_t v) { return BufferPanLevel(v); };
  // The music and primary formulas also take a mute flag; each wrapper fixes it so that only the
  // stored value varies.
  const auto music = [](uint32_t v) { return MusicVolumeLevel(v, false); };
  const auto mutedMusic = [](uint32_t v) { return MusicVolumeLevel(v, true); };
  const auto primary = [](uint32_t v) { return PrimaryVolumeLevel(v, false); };
  const auto mutedPrimary = [](uint32_t v) { return PrimaryVolumeLevel(v, true); };
  // Worked rows: 37 gives (3700 - 10000) * 0.4 = -2520. A balance of 1000 would give 76000 and is
  // held at 10000. For the huge pan value, 32-bit arithmetic would wrap to -5100, so the result
  // must be clamped without that wrap. Muting yields -10000 whatever the stored value is.
  const LevelCase cases[] = {
      // MP3 scene sound: (v * 100 - 10000) * 0.4 and (b * 200 - 10000) * 0.4
      {"stream volume", stream, 100, 0},
      {"stream volume", stream, 0, -4000},
      {"stream volume", stream, 50, -2000},
      {"stream volume", stream, 37, -2520},
      {"stream volume above 100 is clamped to full", stream, 250, 0},
      {"stream balance", balance, 0, -4000},
      {"stream balance", balance, 50, 0},
      {"stream balance", balance, 100, 4000},
      {"stream balance", balance, 75, 2000},
      {"stream balance is clamped", balance, 1000, 10000},
      // WAV scene sound: v * 50 - 5000 and b * 100 - 5000
      {"buffer volume", buffer, 100, 0},
      {"buffer volume", buffer, 0, -5000},
      {"buffer volume", buffer, 50, -2500},
      {"buffer pan", pan, 0, -5000},
      {"buffer pan", pan, 50, 0},
      {"buffer pan", pan, 100, 5000},
      {"buffer pan of a huge stored value is clamped", pan, 0xFFFFFFFFu, 10000},
      // user settings
      {"music", music, 100, 0},
      {"music", music, 0, -4000},
      {"muted music", mutedMusic, 100, -10000},
      {"muted music", mutedMusic, 0, -10000},
      {"primary", primary, 100, 0},
      {"primary", primary, 0, -5000},
      {"muted primary", mutedPrimary, 100, -10000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.formula) + " of " + std::to_string(c.value));
    EXPECT_EQ(c.level(c.value), c.expected);
  }
}

// Levels are hundredths of a decibel, so the gain is 10^(level / 2000), at most 1, and the mixer
// volume is the gain times 128, rounded: -2000 gives 0.1, then 12.8, then 13. At -5000 the product
// is 0.4, so the mixer is silent although the gain is not zero. From -10000 down the gain itself
// is exactly silent, not the 0.00001 of the formula.
TEST(AudioLevels, LevelsBecomeLinearGains) {
  struct Case {
    int32_t level;
    double gain;
    int mixerVolume;
  };
  const Case cases[] = {
      {0, 1.0, 128},
      {500, 1.0, 128},  // no amplification
      {-600, 0.501187, 64},
      {-2000, 0.1, 13},
      {-2500, 0.0562341, 7},
      {-4000, 0.01, 1},
      {-5000, 0.00316228, 0},
      {-10000, 0.0, 0},
      {-20000, 0.0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    EXPECT_NEAR(GainOfLevel(c.level), c.gain, 1e-6);
    EXPECT_EQ(MixerVolume(GainOfLevel(c.level)), c.mixerVolume);
  }
}

// The pair is left, then right. A negative pan lowers the right side and a positive one the left,
// while the other side stays at 255. The lowered side is 255 times the gain of the pan's size,
// rounded: 4000 gives 2.55 and so 3, and 600 gives 127.8 and so 128.
TEST(AudioLevels, PanQuietensTheOppositeChannel) {
  struct Case {
    int32_t pan;
    MixerPan expected;
  };
  const Case cases[] = {
      {0, {255, 255}},
      {-4000, {255, 3}},   // MP3 balance 0: right 40 dB down
      {4000, {3, 255}},    // MP3 balance 100
      {-5000, {255, 1}},   // WAV balance 0
      {5000, {1, 255}},    // WAV balance 100
      {-600, {255, 128}},
      {-10000, {255, 0}},
      {10000, {0, 255}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pan);
    EXPECT_EQ(MixerPanning(c.pan), c.expected);
  }
}

}  // namespace
}  // namespace lumen
