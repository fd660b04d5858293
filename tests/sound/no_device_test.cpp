// Without any output device the sound objects keep their timing and run
// through the same play states, silently.
#include <gtest/gtest.h>

#include "platform/audio.h"
#include "platform/audio_music.h"
#include "sound/background_music.h"
#include "sound/mp3_sound.h"
#include "sound/sound_files.h"
#include "sound/sound_test_support.h"
#include "sound/wav_sound.h"

namespace lumen {
namespace {

using namespace sound_test;

class NoDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    none_ = std::make_unique<AudioCapture>(OutputDir() / "no_device.raw", "no-such-driver");
    ASSERT_FALSE(AudioDeviceOpen());
  }
  std::unique_ptr<AudioCapture> none_;
  SceneContext scene_;
};

// Steps a live sound from `from` to `to` seconds in `step` increments and
// returns, per step, whether it was sounding and the timeline state.
struct Sample {
  float clock;
  bool playing;
  int state;
};
std::vector<Sample> StepThrough(QV_Sound& sound, float from, float to, float step) {
  std::vector<Sample> samples;
  SceneContext scene;
  for (float clock = from; clock < to; clock += step) {
    sound.Step(scene, clock);
    const auto& timeline = *sound.Description().timeline;
    samples.push_back({clock, sound.Sound().Playback().Playing(timeline.ObjectTime()), timeline.CurrentStateCode()});
  }
  return samples;
}

TEST_F(NoDeviceTest, AWavKeepsItsLengthAndPlaysOncePerShownPeriod) {
  // 88 200 bytes at 44 100 bytes per second: shown for 200 hundredths.
  const ByteBlock bytes = ByteBlock::Adopt(MakeSilentWav(88200, 44100));
  scene_.soundFiles = [&](const LinkKey& key) { return key.path == u"two.wav" ? bytes : ByteBlock{}; };
  QV_WAV_Constructor description;
  description.file.Set({u"two.wav", 3});
  description.timeline->appearanceMode.SetValue(1);
  description.timeline->minHiddenTime.SetValue(100);
  description.timeline->maxHiddenTime.SetValue(100);
  auto live = description.CreateLiveObject(scene_);
  auto& sound = dynamic_cast<QV_Sound&>(*live);
  const auto& timeline = *sound.Description().timeline;
  EXPECT_EQ(timeline.minShownTime.Value(), 200u);
  EXPECT_EQ(timeline.maxShownTime.Value(), 200u);
  EXPECT_FALSE(sound.Sound().Playback().Audible());
  ASSERT_TRUE(sound.Sound().Playback().HasSound());

  sound.ResetTime();
  sound.SetEnabled(true);
  const auto samples = StepThrough(sound, 0.05f, 7.0f, 0.05f);
  // Sounding exactly while shown (the play lasts as long as the shown
  // period), never while hidden, and once per shown period.
  int plays = 0;
  bool was = false;
  for (const Sample& s : samples) {
    if (s.state == 0) {
      EXPECT_TRUE(s.playing) << s.clock;
    }
    if (s.state == 1 && s.clock > 0.1f) {
      EXPECT_FALSE(s.playing) << s.clock;
    }
    plays += s.playing && !was;
    was = s.playing;
  }
  // 7 s: shown 2 s, hidden 1 s, shown 2 s, hidden 1 s, shown again.
  EXPECT_EQ(plays, 3);
  sound.SetEnabled(false);
  EXPECT_FALSE(sound.Sound().Playback().Playing(timeline.ObjectTime()));
}

TEST_F(NoDeviceTest, AWavInModeZeroLoops) {
  const ByteBlock bytes = ByteBlock::Adopt(MakeSilentWav(4410, 44100));
  scene_.soundFiles = [&](const LinkKey&) { return bytes; };
  QV_WAV_Constructor description;
  auto live = description.CreateLiveObject(scene_);
  auto& sound = dynamic_cast<QV_Sound&>(*live);
  sound.ResetTime();
  for (const Sample& s : StepThrough(sound, 0.05f, 2.0f, 0.05f)) {
    EXPECT_TRUE(s.playing) << s.clock;
    EXPECT_TRUE(sound.Sound().Playback().Looping(s.clock)) << s.clock;
  }
}

TEST_F(NoDeviceTest, AnMp3IsTimedFromItsFrames) {
  const auto mp3 = MakeMp3({440, 2.5, 0.5, 44100, 2}, "no_device", "-b 128");
  ASSERT_FALSE(mp3.empty()) << "lame failed";
  QV_MP3_Constructor description;
  description.file.data = ByteBlock::Copy(mp3);
  description.timeline->appearanceMode.SetValue(1);
  description.timeline->minHiddenTime.SetValue(50);
  description.timeline->maxHiddenTime.SetValue(50);
  auto live = description.CreateLiveObject(scene_);
  auto& sound = dynamic_cast<QV_Sound&>(*live);
  const auto& timeline = *sound.Description().timeline;
  // 2.5 s of sound: two whole seconds shown, no fades.
  EXPECT_EQ(timeline.minShownTime.Value(), 200u);
  EXPECT_EQ(timeline.maxShownTime.Value(), 200u);
  EXPECT_EQ(timeline.objectFadeIn.Value(), 0u);
  sound.ResetTime();
  int plays = 0;
  bool was = false;
  for (const Sample& s : StepThrough(sound, 0.05f, 6.0f, 0.05f)) {
    // The track outlasts the shown period and is cut off when it hides.
    if (s.state == 0) {
      EXPECT_TRUE(s.playing) << s.clock;
    }
    if (s.state == 1) {
      EXPECT_FALSE(s.playing) << s.clock;
    }
    plays += s.playing && !was;
    was = s.playing;
  }
  EXPECT_EQ(plays, 3);  // shown at 0, 2.5 and 5 s
}

TEST_F(NoDeviceTest, BackgroundMusicStartsNothingAndFailsNothing) {
  BackgroundMusic music;
  auto file = std::make_shared<QV_AudioFile>();
  file->file.data = ByteBlock::Adopt(MakeWav({}));
  music.Prepare({file, file});
  music.StartMusic({40, 0});
  EXPECT_EQ(music.CurrentTrack(), 0u);
  EXPECT_EQ(music.Cursor(), 1u);
  EXPECT_FALSE(MusicLoaded());
  EXPECT_EQ(PrimaryVolume(), -3000);
  EXPECT_FALSE(music.PollMusicEvent({}));
  ShutdownSound();
  EXPECT_EQ(PrimaryVolume(), 0);
}

}  // namespace
}  // namespace lumen
