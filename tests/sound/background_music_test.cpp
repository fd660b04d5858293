// The background-music playlist heard through SDL's disk driver: order,
// wrapping, the lone looping track, the user's volume and mute, and where
// the music comes from.
#include <gtest/gtest.h>

#include "platform/audio.h"
#include "platform/audio_gain.h"
#include "platform/audio_music.h"
#include "sound/background_music.h"
#include "sound/sound_test_support.h"

namespace lumen {
namespace {

using namespace sound_test;

std::shared_ptr<QV_AudioFile> AudioFile(std::vector<uint8_t> bytes, const std::u16string& storedPath) {
  auto file = std::make_shared<QV_AudioFile>();
  file->name = u"Track";
  file->file.data = ByteBlock::Adopt(std::move(bytes));
  file->file.name = storedPath;
  return file;
}

class BackgroundMusicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    capture_ = std::make_unique<AudioCapture>(OutputDir() / (std::string("music_") + name + ".raw"));
    ASSERT_TRUE(capture_->Opened());
  }
  void TearDown() override { ShutdownSound(); }

  // Frames until `done`(starts so far) or `limit` frames: each polls the
  // music, whose n-th start reads `settings(n)`, and tags what follows with
  // the current entry + 1. Returns the entries started, in order.
  std::vector<size_t> Play(BackgroundMusic& music, int limit, const std::function<bool(size_t starts)>& done,
                           const std::function<UserSoundLevels(size_t events)>& settings) {
    std::vector<size_t> starts;
    capture_->Tag(kChanging);
    music.StartMusic(settings(0));
    if (music.CurrentTrack()) starts.push_back(*music.CurrentTrack());
    capture_->Tag(Tag(music));
    capture_->RunFrames(limit, [&](float) {
      if (done(starts.size())) return kChanging;
      // The settings read at the next start.
      if (music.PollMusicEvent(settings(starts.size()))) starts.push_back(*music.CurrentTrack());
      return Tag(music);
    });
    return starts;
  }
  static int Tag(const BackgroundMusic& music) {
    return music.CurrentTrack() ? static_cast<int>(*music.CurrentTrack()) + 1 : 0;
  }

  std::unique_ptr<AudioCapture> capture_;
};

const std::function<UserSoundLevels(size_t)> kDefaults = [](size_t) { return UserSoundLevels{}; };

TEST_F(BackgroundMusicTest, PlaylistPlaysInOrderAndWraps) {
  const double frequencies[] = {440, 660, 880};
  const auto mp3 = MakeMp3({660, 0.4, 0.5, 44100, 2}, "music_second", "-b 128");
  ASSERT_FALSE(mp3.empty()) << "lame failed";
  BackgroundMusic music;
  music.Prepare({AudioFile(MakeWav({440, 0.3, 0.5, 44100, 1}), u"C:\\Music\\one.wav"),
                 AudioFile(mp3, u"C:\\Music\\two.mp3"),
                 AudioFile(MakeWav({880, 0.3, 0.5, 22050, 2}), u"C:\\Music\\three.wav")});
  const auto starts = Play(music, 200, [](size_t n) { return n >= 5; }, kDefaults);
  EXPECT_EQ(starts, (std::vector<size_t>{0, 1, 2, 0, 1}));
  capture_->Close();

  // Each settled stretch sounds its own track's tone only. Its end may be
  // silent: the track ended and the frame loop has not yet started the next.
  const auto buffers = capture_->Buffers();
  std::vector<int> order;
  for (int tag = 1; tag <= 3; ++tag) {
    SCOPED_TRACE("track " + std::to_string(tag));
    size_t heard = 0;
    for (const auto& run : SettledRuns(buffers, tag, 2)) {
      // From the first buffer without the tone on: the end (partly sounding), then silence.
      size_t end = 0;
      while (end < run.size() && Level(*run[end], frequencies[tag - 1], 0) > 0.2) ++end;
      for (size_t i = end + 1; i < run.size(); ++i) EXPECT_EQ(Peak(*run[i]), 0);
      for (size_t i = 0; i < end; ++i) {
        const MixedBuffer* b = run[i];
        ++heard;
        for (int other = 0; other < 3; ++other) {
          if (other != tag - 1) {
            EXPECT_LT(Level(*b, frequencies[other], 0), 0.05);
          }
        }
      }
    }
    EXPECT_GE(heard, 5u);
  }
  for (size_t i = 0; i < buffers.size(); ++i)
    if (buffers[i].tag > 0 && (order.empty() || order.back() != buffers[i].tag)) order.push_back(buffers[i].tag);
  ASSERT_GE(order.size(), 4u);
  EXPECT_EQ(std::vector<int>(order.begin(), order.begin() + 4), (std::vector<int>{1, 2, 3, 1}));
}

TEST_F(BackgroundMusicTest, ALoneTrackLoops) {
  BackgroundMusic music;
  music.Prepare({AudioFile(MakeWav({440, 0.25, 0.5, 44100, 1}), u"C:\\Music\\loop.wav")});
  const auto starts = Play(music, 70, [](size_t) { return false; }, kDefaults);
  // Every completion plays the one track again: 1.6 s of a 0.25 s track.
  EXPECT_GE(starts.size(), 5u);
  EXPECT_LE(starts.size(), 8u);
  for (size_t start : starts) EXPECT_EQ(start, 0u);
  EXPECT_EQ(music.Cursor(), 1u);
  capture_->Close();
  const auto captured = capture_->Buffers();
  const auto heard = Settled(captured, 1);
  ASSERT_GE(heard.size(), 60u);
  // Each end leaves a short gap until the next frame starts the track again
  // (the track is 11 buffers long); it is still heard at the end.
  const LoopGaps gaps = CountLoopGaps(heard, 440);
  EXPECT_LE(gaps.quiet, heard.size() / 4);
  EXPECT_LE(gaps.quietAtEnd, 4u);
}

TEST_F(BackgroundMusicTest, VolumeAndMuteApplyAtEachTrackStart) {
  BackgroundMusic music;
  std::vector<std::shared_ptr<QV_AudioFile>> files;
  for (int i = 0; i < 3; ++i) files.push_back(AudioFile(MakeWav({440, 0.35, 0.5, 44100, 1}), u""));
  music.Prepare(files);
  // Muted for the first track, volume 50 for the second, full for the third,
  // muted again when the list wraps.
  const UserSoundLevels settings[] = {{100, 1}, {50, 0}, {100, 0}, {100, 1}};
  const auto starts = Play(music, 120, [](size_t n) { return n >= 4; },
                           [&](size_t n) { return settings[std::min<size_t>(n, 3)]; });
  ASSERT_EQ(starts, (std::vector<size_t>{0, 1, 2, 0}));
  capture_->Close();
  const auto buffers = capture_->Buffers();
  const auto muted = Settled(buffers, 1, 2);
  ASSERT_GE(muted.size(), 5u);
  for (const MixedBuffer* b : muted) EXPECT_EQ(Peak(*b), 0);
  const double half = 0.5 * MixerVolume(GainOfLevel(MusicVolumeLevel(50, false))) / 128.0;
  for (const auto& [tag, expected] : {std::pair{2, half}, std::pair{3, 0.5}}) {
    SCOPED_TRACE(tag);
    // Buffers after the track's end, before the next start, are silent.
    size_t heard = 0;
    for (const MixedBuffer* b : Settled(buffers, tag, 2)) {
      if (Peak(*b) == 0) continue;
      ++heard;
      EXPECT_NEAR(Level(*b, 440, 0), expected, expected * 0.1);
    }
    EXPECT_GE(heard, 5u);
  }
}

TEST_F(BackgroundMusicTest, StartMusicSetsThePrimaryLevel) {
  struct Case {
    UserSoundLevels settings;
    int32_t primary;
  };
  const Case cases[] = {{{100, 0}, 0}, {{0, 0}, -5000}, {{37, 0}, -3150}, {{100, 1}, -10000},
                        {{100, 7}, -10000}};
  for (const Case& c : cases) {
    for (size_t tracks : {0u, 1u}) {
      SCOPED_TRACE(std::to_string(c.settings.soundVolume) + (c.settings.muteSound ? " muted" : "") + ", " +
                   std::to_string(tracks) + " tracks");
      SetPrimaryVolume(1);  // anything else
      ReleaseMusic();
      BackgroundMusic music;
      std::vector<std::shared_ptr<QV_AudioFile>> files;
      if (tracks) files.push_back(AudioFile(MakeWav({440, 0.1, 0.5, 44100, 1}), u""));
      music.Prepare(files);
      music.StartMusic(c.settings);
      EXPECT_EQ(PrimaryVolume(), c.primary);
      EXPECT_EQ(MusicLoaded(), tracks == 1);
      EXPECT_EQ(music.Cursor(), tracks);
    }
  }
}

TEST_F(BackgroundMusicTest, ExistingLocalFilesAreReadAndNothingIsWritten) {
  const auto local = OutputDir() / "music_local.wav";
  WriteFile(local, MakeWav({660, 1.0, 0.5, 44100, 1}));
  const auto temp = std::filesystem::temp_directory_path();
  std::filesystem::remove(temp / "never_written.mp3");
  BackgroundMusic music;
  music.Prepare({AudioFile(MakeWav({440, 1.0, 0.5, 44100, 1}), FromUtf8(local.string())),
                 AudioFile(MakeWav({440, 1.0, 0.5, 44100, 1}), u"C:\\Music\\never_written.mp3"),
                 AudioFile({}, FromUtf8(OutputDir().string())),
                 AudioFile({}, u"")});
  ASSERT_EQ(music.TrackCount(), 4u);
  // The stored path names a file here: it is played, the embedded copy is dropped.
  EXPECT_EQ(music.Source(0).localFile, local);
  EXPECT_TRUE(music.Source(0).bytes.empty());
  // A path from another machine: the embedded bytes play from memory.
  EXPECT_TRUE(music.Source(1).localFile.empty());
  EXPECT_EQ(music.Source(1).bytes.size(), 44u + 88200u);
  // A folder is not a sound file; with no bytes there is nothing to play.
  EXPECT_TRUE(music.Source(2).Empty());
  EXPECT_TRUE(music.Source(3).Empty());

  Play(music, 12, [](size_t) { return false; }, kDefaults);
  capture_->Close();
  const auto captured = capture_->Buffers();
  const auto heard = Settled(captured, 1);
  ASSERT_GE(heard.size(), 5u);
  for (const MixedBuffer* b : heard) {
    EXPECT_GT(Level(*b, 660, 0), 0.2);
    EXPECT_LT(Level(*b, 440, 0), 0.05);
  }
  EXPECT_FALSE(std::filesystem::exists(temp / "never_written.mp3"));
  EXPECT_EQ(std::filesystem::file_size(local), 44u + 88200u);
}

TEST_F(BackgroundMusicTest, AnUnplayableTrackLeavesTheMusicSilent) {
  std::vector<uint8_t> noise(5000);
  uint32_t x = 7;
  for (auto& b : noise) b = static_cast<uint8_t>((x = x * 1103515245 + 12345) >> 16);
  BackgroundMusic music;
  music.Prepare({AudioFile(noise, u"C:\\Music\\noise.mp3"), AudioFile(MakeWav({}), u"")});
  const auto starts = Play(music, 20, [](size_t) { return false; }, kDefaults);
  EXPECT_EQ(starts, std::vector<size_t>{0});
  EXPECT_FALSE(MusicLoaded());
  EXPECT_EQ(music.Cursor(), 1u);
  capture_->Close();
  const auto captured = capture_->Buffers();
  for (const MixedBuffer* b : Settled(captured, 1)) EXPECT_EQ(Peak(*b), 0);
}

TEST_F(BackgroundMusicTest, ShutdownStopsTheMusicWithoutACompletion) {
  BackgroundMusic music;
  music.Prepare({AudioFile(MakeWav({440, 2.0, 0.5, 44100, 1}), u""), AudioFile(MakeWav({660}), u"")});
  music.StartMusic({100, 1});
  capture_->RunFrames(5, [](float) { return kChanging; });
  ShutdownSound();
  EXPECT_EQ(PrimaryVolume(), 0);
  EXPECT_FALSE(MusicLoaded());
  int events = 0;
  capture_->RunFrames(15, [&](float) {
    events += music.PollMusicEvent({});
    return 0;
  });
  EXPECT_EQ(events, 0);
  EXPECT_EQ(music.CurrentTrack(), 0u);
  capture_->Close();
  const auto captured = capture_->Buffers();
  for (const MixedBuffer* b : Settled(captured, 0)) EXPECT_EQ(Peak(*b), 0);
}

TEST_F(BackgroundMusicTest, AfterAResetTheMusicGoesOnWithTheNextTrack) {
  struct Case {
    size_t tracks;
    int completions;  // before the reset
    size_t resumed;   // the track heard after it
    size_t cursor;
  };
  for (const Case& c : {Case{3, 1, 2, 3}, Case{3, 2, 0, 1}, Case{2, 0, 1, 2}, Case{1, 0, 0, 1}, Case{1, 3, 0, 1}}) {
    SCOPED_TRACE(std::to_string(c.tracks) + " tracks, " + std::to_string(c.completions) + " completions");
    std::vector<std::shared_ptr<QV_AudioFile>> files;
    for (size_t i = 0; i < c.tracks; ++i) files.push_back(AudioFile(MakeWav({440.0 + 110.0 * double(i), 2.0}), u""));
    BackgroundMusic music;
    music.Prepare(files);
    music.StartMusic({});
    for (int i = 0; i < c.completions; ++i) music.OnMusicEvent(kMusicComplete, {});
    ShutdownSound();
    EXPECT_FALSE(MusicLoaded());
    music.ResumeMusic({40, 0});
    EXPECT_TRUE(MusicLoaded());
    EXPECT_EQ(music.CurrentTrack(), c.resumed);
    EXPECT_EQ(music.Cursor(), c.cursor);
    EXPECT_EQ(PrimaryVolume(), PrimaryVolumeLevel(40, false));
  }
}

TEST_F(BackgroundMusicTest, OnlyTheCompletionEventMovesThePlaylist) {
  BackgroundMusic music;
  music.Prepare({AudioFile(MakeWav({440, 2.0, 0.5, 44100, 1}), u""), AudioFile(MakeWav({660, 2.0}), u"")});
  music.StartMusic({});
  for (int code : {0, 2, 3, 14, -1}) {
    music.OnMusicEvent(code, {});
    EXPECT_EQ(music.CurrentTrack(), 0u) << code;
  }
  music.OnMusicEvent(kMusicComplete, {});
  EXPECT_EQ(music.CurrentTrack(), 1u);
  EXPECT_EQ(music.Cursor(), 2u);
  // At the end of a list of two, the cursor wraps to the first entry.
  music.OnMusicEvent(kMusicComplete, {});
  EXPECT_EQ(music.CurrentTrack(), 0u);
  EXPECT_EQ(music.Cursor(), 1u);
}

}  // namespace
}  // namespace lumen
