// Scene sounds heard through SDL's disk driver: the mixer's output is
// captured buffer by buffer and tagged with what the test expects, while the
// objects are stepped by a clock that follows the mixed time.
#include <gtest/gtest.h>

#include <map>

#include "platform/audio.h"
#include "platform/audio_gain.h"
#include "scene/slide_container.h"
#include "sound/background_music.h"
#include "sound/mp3_sound.h"
#include "sound/sound_files.h"
#include "sound/sound_test_support.h"
#include "sound/wav_sound.h"

namespace lumen {
namespace {

using namespace sound_test;

// Tags: what the buffers after a frame should sound like.
constexpr int kSilent = 0;
constexpr int kHeard = 1;

// What a slide does with its sounds: live objects made when it is prepared,
// reset and enabled when it becomes current, stepped every frame while
// current, disabled when it is left.
class SlideSounds {
 public:
  SlideSounds(const QV_SlideContainer& slide, SceneContext& scene) : scene_(scene) {
    for (const auto& description : slide.soundDescriptions) live_.push_back(description->CreateLiveObject(scene));
  }
  void Activate() {
    for (auto& o : live_) {
      o->ResetTime();
      o->SetEnabled(true);
    }
    current_ = true;
  }
  void Leave() {
    for (auto& o : live_) o->SetEnabled(false);
    current_ = false;
  }
  void Frame(float clock) {
    if (current_)
      for (auto& o : live_) o->Step(scene_, clock);
  }
  QV_Sound& Sound(size_t i) { return dynamic_cast<QV_Sound&>(*live_[i]); }

 private:
  SceneContext& scene_;
  std::vector<std::unique_ptr<QV_ABObj>> live_;
  bool current_ = false;
};

// A WAV description whose file the current store holds under its link.
std::unique_ptr<QV_WAV_Constructor> WavSound(const std::u16string& path, int mode) {
  auto wav = std::make_unique<QV_WAV_Constructor>();
  wav->file.Set({path, 1});
  wav->timeline->appearanceMode.SetValue(mode);
  return wav;
}

std::unique_ptr<QV_MP3_Constructor> Mp3Sound(const std::vector<uint8_t>& bytes, int mode) {
  auto mp3 = std::make_unique<QV_MP3_Constructor>();
  mp3->file.data = ByteBlock::Copy(bytes);
  mp3->file.name = u"C:\\Sounds\\tone.mp3";
  mp3->timeline->appearanceMode.SetValue(mode);
  return mp3;
}

class SceneSoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    capture_ = std::make_unique<AudioCapture>(OutputDir() / (std::string(Name()) + ".raw"));
    ASSERT_TRUE(capture_->Opened());
    scene_.soundFiles = [this](const LinkKey& key) {
      auto it = files_.find(key.path.Str());
      return it == files_.end() ? ByteBlock{} : it->second;
    };
  }
  void TearDown() override { SetPrimaryVolume(0); }
  static const char* Name() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

  std::unique_ptr<AudioCapture> capture_;
  std::map<std::u16string, ByteBlock> files_;  // the store's WAV files by path
  SceneContext scene_;                          // looks WAV links up in files_
};

void ExpectSilent(const std::vector<const MixedBuffer*>& buffers) {
  ASSERT_FALSE(buffers.empty());
  for (const MixedBuffer* b : buffers) EXPECT_EQ(Peak(*b), 0);
}

// The number of runs of settled buffers with `tag`.
int Runs(const std::vector<MixedBuffer>& buffers, int tag) {
  int runs = 0;
  bool inRun = false;
  for (const auto& b : buffers) {
    if (b.tag == kChanging) continue;
    if (b.tag == tag && !inRun) ++runs;
    inRun = b.tag == tag;
  }
  return runs;
}

TEST_F(SceneSoundTest, WavIsHeardOnlyWhileItsSlideIsCurrentAndShown) {
  // A half-second tone that appears for its length, then hides for a second.
  files_[u"bell.wav"] = ByteBlock::Adopt(MakeWav({440, 0.5, 0.5, 44100, 1}));
  QV_SlideContainer slide;
  auto wav = WavSound(u"bell.wav", 1);
  wav->timeline->minHiddenTime.SetValue(100);
  wav->timeline->maxHiddenTime.SetValue(100);
  slide.soundDescriptions.push_back(std::move(wav));
  SlideSounds sounds(slide, scene_);
  QV_Sound& sound = sounds.Sound(0);
  const QV_TimeLineControl& timeline = *sound.Description().timeline;
  ASSERT_TRUE(sound.Sound().Playback().Audible());
  EXPECT_EQ(timeline.minShownTime.Value(), 50u);
  EXPECT_EQ(timeline.maxShownTime.Value(), 50u);
  EXPECT_EQ(timeline.objectFadeIn.Value(), 0u);
  EXPECT_EQ(timeline.objectFadeOut.Value(), 0u);

  // Another slide is current: the sound is never stepped.
  capture_->RunFrames(20, [&](float clock) {
    sounds.Frame(clock);
    return kSilent;
  });
  capture_->Tag(kChanging);
  sounds.Activate();
  // Heard while shown; a single play is never looped.
  int shownPeriods = 0;
  int lastState = -1;
  capture_->RunFrames(150, [&](float clock) {
    sounds.Frame(clock);
    const int state = timeline.CurrentStateCode();
    if (state == 0 && lastState != 0) ++shownPeriods;
    lastState = state;
    EXPECT_FALSE(sound.Sound().Playback().Looping(timeline.ObjectTime()));
    return state == 0 ? kHeard : state == 1 ? kSilent : kChanging;
  });
  EXPECT_GE(shownPeriods, 2);
  // Leave the slide in the middle of a shown period.
  capture_->RunFrames(100, [&](float clock) {
    sounds.Frame(clock);
    return kChanging;
  });
  for (int i = 0; i < 200 && timeline.CurrentStateCode() != 0; ++i) {
    capture_->WaitBuffers(1);
    sounds.Frame(static_cast<float>(capture_->BufferCount() * capture_->BufferSeconds()));
  }
  ASSERT_EQ(timeline.CurrentStateCode(), 0);
  capture_->WaitBuffers(4);
  sounds.Leave();
  capture_->Tag(kSilent);
  capture_->RunFrames(20, [&](float clock) {
    sounds.Frame(clock);
    return kSilent;
  });
  capture_->Close();

  const auto buffers = capture_->Buffers();
  // A single play runs out by itself about when the shown period ends.
  EXPECT_GE(ExpectToneRuns(buffers, kHeard, 440, 0.2, true), 2u);
  ExpectSilent(Settled(buffers, kSilent));
  EXPECT_GE(Runs(buffers, kHeard), 2);
}

TEST_F(SceneSoundTest, WavInModeZeroLoopsUntilItsSlideIsLeft) {
  files_[u"short.wav"] = ByteBlock::Adopt(MakeWav({440, 0.2, 0.5, 22050, 2}));
  QV_SlideContainer slide;
  slide.soundDescriptions.push_back(WavSound(u"short.wav", 0));
  SlideSounds sounds(slide, scene_);
  QV_Sound& sound = sounds.Sound(0);
  EXPECT_EQ(sound.Description().timeline->maxShownTime.Value(), 20u);
  capture_->Tag(kChanging);
  sounds.Activate();
  // Five times the sound's length, heard throughout.
  capture_->RunFrames(45, [&](float clock) {
    sounds.Frame(clock);
    EXPECT_TRUE(sound.Sound().Playback().Looping(0));
    return kHeard;
  });
  capture_->Tag(kChanging);
  sounds.Leave();
  EXPECT_FALSE(sound.PlayingAllowed());
  capture_->RunFrames(15, [&](float clock) {
    sounds.Frame(clock);
    return kSilent;
  });
  capture_->Close();
  const auto buffers = capture_->Buffers();
  EXPECT_GE(Settled(buffers, kHeard).size(), 35u);
  EXPECT_EQ(ExpectToneRuns(buffers, kHeard, 440, 0.2, false), 1u);
  ExpectSilent(Settled(buffers, kSilent));
}

TEST_F(SceneSoundTest, Mp3StopsWhenItsTimelineHides) {
  // 1.5 s of tone: the shown period is its whole seconds, so the hidden
  // period cuts the track off after one second.
  const auto mp3 = MakeMp3({440, 1.5, 0.5, 44100, 2}, "scene_hides", "-b 128");
  ASSERT_FALSE(mp3.empty()) << "lame failed";
  QV_SlideContainer slide;
  auto description = Mp3Sound(mp3, 1);
  description->timeline->minHiddenTime.SetValue(50);
  description->timeline->maxHiddenTime.SetValue(50);
  slide.soundDescriptions.push_back(std::move(description));
  SlideSounds sounds(slide, scene_);
  const QV_TimeLineControl& timeline = *sounds.Sound(0).Description().timeline;
  EXPECT_EQ(timeline.minShownTime.Value(), 100u);
  EXPECT_EQ(timeline.maxShownTime.Value(), 100u);
  capture_->Tag(kChanging);
  sounds.Activate();
  capture_->RunFrames(150, [&](float clock) {
    sounds.Frame(clock);
    const int state = timeline.CurrentStateCode();
    return state == 0 ? kHeard : state == 1 ? kSilent : kChanging;
  });
  capture_->Close();
  const auto buffers = capture_->Buffers();
  EXPECT_GE(ExpectToneRuns(buffers, kHeard, 440, 0.2, false), 2u);
  ExpectSilent(Settled(buffers, kSilent));
  EXPECT_GE(Runs(buffers, kSilent), 2);
}

TEST_F(SceneSoundTest, Mp3InModeZeroStartsAgainAtItsEnd) {
  const auto mp3 = MakeMp3({440, 0.4, 0.5, 44100, 2}, "scene_loops", "-b 128");
  ASSERT_FALSE(mp3.empty()) << "lame failed";
  QV_SlideContainer slide;
  slide.soundDescriptions.push_back(Mp3Sound(mp3, 0));
  SlideSounds sounds(slide, scene_);
  // Shorter than a second: a shown time of 0.
  EXPECT_EQ(sounds.Sound(0).Description().timeline->maxShownTime.Value(), 0u);
  capture_->Tag(kChanging);
  sounds.Activate();
  capture_->RunFrames(70, [&](float clock) {
    sounds.Frame(clock);
    return kHeard;
  });
  capture_->Close();
  const auto captured = capture_->Buffers();
  const auto heard = Settled(captured, kHeard);
  ASSERT_GE(heard.size(), 60u);
  // The track ends about every 17 buffers and starts again on the next
  // frame: short gaps at most, and still heard four track lengths on.
  const LoopGaps gaps = CountLoopGaps(heard, 440);
  EXPECT_LE(gaps.quiet, heard.size() / 4);
  EXPECT_LE(gaps.quietAtEnd, 4u);
}

TEST_F(SceneSoundTest, VolumeAndBalanceSetTheChannelLevels) {
  const auto mp3 = MakeMp3({440, 3.0, 0.5, 44100, 2}, "scene_levels", "-b 192");
  ASSERT_FALSE(mp3.empty()) << "lame failed";
  files_[u"tone.wav"] = ByteBlock::Adopt(MakeWav({440, 3.0, 0.5, 44100, 1}));
  struct Case {
    const char* what;
    bool wav;
    uint32_t volume, balance;
    UserSoundLevels user;
  };
  const Case cases[] = {
      {"wav full", true, 100, 50, {}},
      {"wav volume 50", true, 50, 50, {}},
      {"wav volume 0", true, 0, 50, {}},
      {"wav balance 0", true, 100, 0, {}},
      {"wav balance 100", true, 100, 100, {}},
      {"wav under a user volume of 50", true, 100, 50, {50, 0}},
      {"wav muted by the user", true, 100, 50, {100, 1}},
      {"mp3 full", false, 100, 50, {}},
      {"mp3 volume 0", false, 0, 50, {}},
      {"mp3 balance 0", false, 100, 0, {}},
      {"mp3 balance 100", false, 100, 100, {}},
      {"mp3 ignores the user's mute", false, 100, 50, {100, 1}},
  };
  int tag = kHeard;
  std::vector<std::pair<int, const Case*>> tags;
  for (const Case& c : cases) {
    SetPrimaryVolume(PrimaryVolumeLevel(c.user.soundVolume, c.user.muteSound != 0));
    QV_SlideContainer slide;
    std::unique_ptr<QV_Sound_Ctrl> description;
    if (c.wav) {
      description = WavSound(u"tone.wav", 0);
    } else {
      description = Mp3Sound(mp3, 0);
    }
    description->volume.SetValue(c.volume);
    description->balance.SetValue(c.balance);
    slide.soundDescriptions.push_back(std::move(description));
    SlideSounds sounds(slide, scene_);
    capture_->Tag(kChanging);
    sounds.Activate();
    ++tag;
    tags.emplace_back(tag, &c);
    capture_->RunFrames(12, [&](float clock) {
      sounds.Frame(clock);
      return tag;
    });
    capture_->Tag(kChanging);
    sounds.Leave();
  }
  capture_->Close();
  const auto buffers = capture_->Buffers();
  for (const auto& [caseTag, c] : tags) {
    SCOPED_TRACE(c->what);
    // What the levels give: own volume (and, for WAV, the user's primary
    // level) through the mixer's volume steps, the pan through its gains.
    const int32_t volumeLevel = c->wav ? BufferVolumeLevel(c->volume) : StreamVolumeLevel(c->volume);
    const int32_t panLevel = c->wav ? BufferPanLevel(c->balance) : StreamBalanceLevel(c->balance);
    double gain = GainOfLevel(volumeLevel);
    if (c->wav) gain *= GainOfLevel(PrimaryVolumeLevel(c->user.soundVolume, c->user.muteSound != 0));
    const double volume = MixerVolume(gain) / 128.0;
    const MixerPan pan = MixerPanning(panLevel);
    const double expected[2] = {0.5 * volume * pan.left / 255.0, 0.5 * volume * pan.right / 255.0};
    const auto settled = Settled(buffers, caseTag);
    ASSERT_GE(settled.size(), 4u);
    double level[2] = {0, 0};
    for (int channel = 0; channel < 2; ++channel) {
      double sum = 0;
      for (const MixedBuffer* b : settled) sum += Level(*b, 440, channel);
      const double measured = sum / static_cast<double>(settled.size());
      EXPECT_NEAR(measured, expected[channel], expected[channel] * 0.1 + 0.0005) << "channel " << channel;
      level[channel] = measured;
    }
    // Balance 0 is the left side, 100 the right, whatever the gains say.
    if (c->balance == 0 && c->volume > 0) {
      EXPECT_GT(level[0], 50 * level[1]);
    }
    if (c->balance == 100 && c->volume > 0) {
      EXPECT_GT(level[1], 50 * level[0]);
    }
  }
}

TEST_F(SceneSoundTest, DamagedFilesLeaveTheObjectSilent) {
  std::vector<uint8_t> noise(30000);
  uint32_t x = 99;
  for (auto& b : noise) b = static_cast<uint8_t>((x = x * 1103515245 + 12345) >> 16);
  auto noDataChunk = MakeWav({});
  noDataChunk.resize(36);
  auto zeroRate = MakeWav({});
  std::fill(zeroRate.begin() + 28, zeroRate.begin() + 32, uint8_t{0});
  auto riffNoise = noise;
  std::copy_n("RIFF\xFF\xFF\x00\x00WAVE", 12, riffNoise.begin());
  const auto mp3 = MakeMp3({440, 1.0, 0.5, 44100, 2}, "scene_damaged", "-b 128");
  ASSERT_FALSE(mp3.empty()) << "lame failed";
  files_[u"nodata.wav"] = ByteBlock::Copy(noDataChunk);
  files_[u"zerorate.wav"] = ByteBlock::Copy(zeroRate);
  files_[u"noise.wav"] = ByteBlock::Copy(riffNoise);
  files_[u"mp3.wav"] = ByteBlock::Copy(mp3);  // an MP3 where a WAV belongs

  QV_SlideContainer slide;
  for (const char16_t* path : {u"nodata.wav", u"zerorate.wav", u"noise.wav", u"mp3.wav", u"missing.wav"})
    slide.soundDescriptions.push_back(WavSound(path, 0));
  slide.soundDescriptions.push_back(Mp3Sound(noise, 0));
  slide.soundDescriptions.push_back(Mp3Sound(std::vector<uint8_t>(mp3.begin(), mp3.begin() + 300), 0));
  slide.soundDescriptions.push_back(Mp3Sound(noDataChunk, 0));
  slide.soundDescriptions.push_back(Mp3Sound({}, 0));  // no bytes and no such local file
  const size_t count = slide.soundDescriptions.size();
  SlideSounds sounds(slide, scene_);
  for (size_t i = 0; i < count; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(sounds.Sound(i).Sound().Playback().HasSound());
    // Nothing was learnt about the track: the shown time keeps its default.
    EXPECT_EQ(sounds.Sound(i).Description().timeline->maxShownTime.Value(), 100u);
  }
  capture_->Tag(kChanging);
  sounds.Activate();
  capture_->RunFrames(15, [&](float clock) {
    sounds.Frame(clock);
    return kSilent;
  });
  capture_->Close();
  const auto captured = capture_->Buffers();
  ExpectSilent(Settled(captured, kSilent));
}

TEST_F(SceneSoundTest, Mp3WithoutBytesReadsAnExistingLocalFile) {
  const auto mp3 = MakeMp3({440, 2.2, 0.5, 44100, 2}, "scene_local", "-b 128");
  ASSERT_FALSE(mp3.empty()) << "lame failed";
  const auto local = OutputDir() / "scene_local.mp3";
  QV_SlideContainer slide;
  auto fromFile = Mp3Sound({}, 0);
  fromFile->file.name = FromUtf8(local.string());
  slide.soundDescriptions.push_back(std::move(fromFile));
  auto fromFolder = Mp3Sound({}, 0);
  fromFolder->file.name = FromUtf8(OutputDir().string());
  slide.soundDescriptions.push_back(std::move(fromFolder));
  SlideSounds sounds(slide, scene_);
  EXPECT_TRUE(sounds.Sound(0).Sound().Playback().Audible());
  EXPECT_EQ(sounds.Sound(0).Description().timeline->maxShownTime.Value(), 200u);
  EXPECT_FALSE(sounds.Sound(1).Sound().Playback().HasSound());
  // Nothing was written next to the file or under its name elsewhere.
  EXPECT_EQ(std::filesystem::file_size(local), mp3.size());
  capture_->Tag(kChanging);
  sounds.Activate();
  capture_->RunFrames(12, [&](float clock) {
    sounds.Frame(clock);
    return kHeard;
  });
  capture_->Close();
  EXPECT_EQ(ExpectToneRuns(capture_->Buffers(), kHeard, 440, 0.2, false), 1u);
}

TEST_F(SceneSoundTest, OnlyTheLiveCloneOwnsPlayback) {
  files_[u"bell.wav"] = ByteBlock::Adopt(MakeWav({440, 0.3, 0.5, 44100, 1}));
  auto description = WavSound(u"bell.wav", 0);
  auto live = description->CreateLiveObject(scene_);
  ASSERT_NE(live, nullptr);
  auto& sound = dynamic_cast<QV_Sound&>(*live);
  EXPECT_EQ(live->Kind(), ObjectKind::kSound);
  EXPECT_TRUE(sound.Sound().Playback().Audible());
  EXPECT_FALSE(description->Playback().HasSound());
  EXPECT_NE(&live->Description(), description.get());
  // The clone took the track length; the description read keeps its timeline.
  EXPECT_EQ(live->Description().timeline->maxShownTime.Value(), 30u);
  EXPECT_EQ(description->timeline->maxShownTime.Value(), 100u);
  // Disabling stops playback; the layer's enabled flag is not the sound's.
  live->SetEnabled(false);
  EXPECT_TRUE(live->Enabled());
  EXPECT_FALSE(sound.PlayingAllowed());
}

// A sound description in the slide's object list belongs to the slide as
// one in its sound list does: leaving the slide stops both, coming back
// plays both again.
TEST_F(SceneSoundTest, LeavingASlideStopsItsSoundsInEitherList) {
  files_[u"a.wav"] = ByteBlock::Adopt(MakeWav({440, 2.0, 0.5, 44100, 1}));
  QV_SlideContainer slide;
  slide.objectDescriptions.push_back(WavSound(u"a.wav", 0));
  slide.soundDescriptions.push_back(WavSound(u"a.wav", 0));
  slide.CreateLiveObjects(scene_);
  ASSERT_EQ(slide.liveObjects.size(), 1u);
  ASSERT_EQ(slide.liveSounds.size(), 1u);
  auto playing = [](const std::shared_ptr<QV_ABObj>& object) {
    auto& sound = dynamic_cast<QV_Sound&>(*object);
    return sound.Sound().Playback().Playing(sound.Description().timeline->ObjectTime());
  };
  slide.Activate(scene_);
  for (float t = 0.05f; t < 0.5f; t += 0.05f) slide.Update(scene_, t);
  EXPECT_TRUE(playing(slide.liveObjects[0]));
  EXPECT_TRUE(playing(slide.liveSounds[0]));
  slide.Deactivate();
  EXPECT_FALSE(playing(slide.liveObjects[0])) << "a sound in the object list plays on after its slide";
  EXPECT_FALSE(playing(slide.liveSounds[0]));
  slide.Activate(scene_);
  for (float t = 0.5f; t < 1.0f; t += 0.05f) slide.Update(scene_, t);
  EXPECT_TRUE(playing(slide.liveObjects[0]));
  EXPECT_TRUE(playing(slide.liveSounds[0]));
}

}  // namespace
}  // namespace lumen
