// The audio layer on SDL's disk driver: what the mixer mixes reaches the
// device file, voices start and stop, music reports its end once, and a
// missing device silences everything without failing anything.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/audio.h"
#include "platform/audio_clip.h"
#include "platform/audio_gain.h"
#include "platform/audio_music.h"
#include "sound/sound_test_support.h"

namespace lumen {
namespace {

using namespace sound_test;

// Reads the file as raw bytes. One that cannot be opened gives an empty vector, which the caller's
// size check then catches.
std::vector<uint8_t> ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class AudioOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The file is named after the running test, so tests do not overwrite each other's output.
    file_ = OutputDir() / (std::string("output_") +
                           ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".raw");
    capture_ = std::make_unique<AudioCapture>(file_);
    ASSERT_TRUE(capture_->Opened());
  }
  // Runs before the fixture's members are destroyed, so the music is released while capture_ still
  // exists.
  void TearDown() override { ReleaseMusic(); }

  std::filesystem::path file_;
  std::unique_ptr<AudioCapture> capture_;
};

TEST_F(AudioOutputTest, TheDiskFileHoldsWhatTheMixerMixed) {
  const AudioOutputFormat format = AudioFormat();
  EXPECT_EQ(format.frequency, 44100);
  EXPECT_EQ(format.channels, 2);
  EXPECT_EQ(format.bytesPerSample, 2);
  auto clip = SoundClip::Decode(MakeWav({440, 1.0, 0.5, 44100, 1}));
  ASSERT_TRUE(clip);
  SoundVoice voice(VoiceMix::kStream);
  capture_->WaitBuffers(3);
  // Buffers mixed around Play and Stop are tagged kChanging. Tags 1 and 2 are set only after the
  // call has returned, so the checks below can tell steady sound and steady silence from the
  // transitions.
  capture_->Tag(kChanging);
  voice.Play(clip, true);
  capture_->Tag(1);
  capture_->WaitBuffers(10);
  capture_->Tag(kChanging);
  voice.Stop();
  capture_->Tag(2);
  capture_->WaitBuffers(5);
  // Closing ends the output, so the captured buffers and the file on disk are both final when they
  // are compared.
  capture_->Close();

  const auto buffers = capture_->Buffers();
  std::vector<uint8_t> mixed;
  for (const auto& b : buffers) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(b.samples.data());
    mixed.insert(mixed.end(), bytes, bytes + b.samples.size() * 2);
  }
  // The driver wrote every captured buffer, in order, after the silence it
  // wrote before the mixer started.
  const auto disk = ReadAll(file_);
  ASSERT_GE(disk.size(), mixed.size());
  // Compares with the tail of the file, since the silence written at the start has no captured
  // counterpart. The size check above keeps the subtraction inside the file.
  EXPECT_TRUE(std::equal(mixed.begin(), mixed.end(), disk.end() - static_cast<long>(mixed.size())));
  for (size_t i = 0; i + mixed.size() < disk.size(); ++i) ASSERT_EQ(disk[i], 0) << i;

  const auto playing = Settled(buffers, 1, 1);
  ASSERT_GE(playing.size(), 5u);
  // The clip was made with an amplitude of 0.5, and an untouched voice should pass it on at that
  // level.
  for (const MixedBuffer* b : playing) EXPECT_NEAR(Level(*b, 440, 0), 0.5, 0.02);
  const auto stopped = Settled(buffers, 2, 1);
  ASSERT_GE(stopped.size(), 2u);
  for (const MixedBuffer* b : stopped) EXPECT_EQ(Peak(*b), 0);
}

TEST_F(AudioOutputTest, AVoicePlaysItsClipOnceOrLooping) {
  auto clip = SoundClip::Decode(MakeWav({440, 0.1, 0.5, 44100, 1}));
  ASSERT_TRUE(clip);
  // Both voices share one clip, so the end of one must not stop the other.
  SoundVoice once(VoiceMix::kBuffer), looping(VoiceMix::kBuffer);
  once.Play(clip, false);
  looping.Play(clip, true);
  EXPECT_TRUE(once.Playing());
  EXPECT_FALSE(once.Looping());
  EXPECT_TRUE(looping.Looping());
  // Five buffers hold more than the clip.
  capture_->WaitBuffers(6);
  EXPECT_FALSE(once.Playing());
  EXPECT_TRUE(looping.Playing());
  looping.Stop();
  EXPECT_FALSE(looping.Playing());
  // A voice plays again after it ended or was stopped.
  once.Play(clip, false);
  EXPECT_TRUE(once.Playing());
  // Playing a null clip stops the voice instead of leaving the old sound running.
  once.Play(nullptr, false);
  EXPECT_FALSE(once.Playing());
}

TEST_F(AudioOutputTest, ManyVoicesPlayAtOnce) {
  auto clip = SoundClip::Decode(MakeWav({440, 1.0, 0.5, 44100, 1}));
  ASSERT_TRUE(clip);
  std::vector<std::unique_ptr<SoundVoice>> voices;
  // Twenty is more than the eight channels SDL_mixer starts with, so the audio layer must provide
  // further ones.
  for (int i = 0; i < 20; ++i) {
    voices.push_back(std::make_unique<SoundVoice>(VoiceMix::kStream));
    // Silent voices still hold their channels, which is what the test counts on.
    voices.back()->SetVolume(kSilenceHundredthsDb);
    voices.back()->Play(clip, true);
  }
  for (const auto& v : voices) EXPECT_TRUE(v->Playing());
  // A freed channel is handed out again and keeps nothing of its last owner.
  voices.erase(voices.begin() + 3);
  SoundVoice fresh(VoiceMix::kStream);
  fresh.Play(clip, false);
  EXPECT_TRUE(fresh.Playing());
  // Starting the new voice must not have taken a channel from one that is still playing.
  for (const auto& v : voices) EXPECT_TRUE(v->Playing());
}

TEST_F(AudioOutputTest, MusicReportsOnlyItsOwnEnd) {
  auto keep = std::make_shared<std::vector<uint8_t>>(MakeWav({440, 0.15, 0.5, 44100, 1}));
  // The bytes are passed together with the shared pointer that owns them.
  ASSERT_TRUE(PlayMusic(*keep, keep));
  EXPECT_TRUE(MusicPlaying());
  EXPECT_FALSE(TakeMusicFinished());
  capture_->WaitBuffers(10);
  EXPECT_FALSE(MusicPlaying());
  EXPECT_TRUE(TakeMusicFinished());
  // Taking the report clears it, so a second question finds nothing.
  EXPECT_FALSE(TakeMusicFinished());  // once

  // Restarted, then stopped before its end: nothing to report.
  ASSERT_TRUE(RestartMusic());
  EXPECT_TRUE(MusicPlaying());
  StopMusic();
  capture_->WaitBuffers(10);
  EXPECT_FALSE(TakeMusicFinished());

  // Replaced while playing: only the new music's end is reported.
  ASSERT_TRUE(RestartMusic());
  auto other = std::make_shared<std::vector<uint8_t>>(MakeWav({660, 0.5, 0.5, 44100, 1}));
  ASSERT_TRUE(PlayMusic(*other, other));
  // By now the replaced 0.15 s sound would have run out, while the new 0.5 s one is still playing.
  // A report here could only come from the old music.
  capture_->WaitBuffers(10);
  EXPECT_FALSE(TakeMusicFinished());
  capture_->WaitBuffers(20);
  EXPECT_TRUE(TakeMusicFinished());
  // An absent duration becomes 0 and fails the check. The tolerance is 10 ms.
  EXPECT_NEAR(static_cast<double>(MusicDurationHundredNs().value_or(0)), 0.5e7, 0.01e7);
}

TEST_F(AudioOutputTest, MusicRefusesWhatIsNotWavOrMp3) {
  // A module-like header must not reach the mixer's other decoders.
  std::vector<uint8_t> module(4000, 0);
  // The 17 characters are copied without the terminating null; the rest of the buffer stays zero.
  std::copy_n("Extended Module: ", 17, module.begin());
  auto keep = std::make_shared<std::vector<uint8_t>>(module);
  EXPECT_FALSE(PlayMusic(*keep, keep));
  EXPECT_FALSE(MusicLoaded());
  EXPECT_FALSE(PlayMusic({}, nullptr));
  // Both attempts were refused, so there is no loaded music to start again.
  EXPECT_FALSE(RestartMusic());
}

// A clip belongs to the opening of the device it was decoded for. After a reopen the old clip is
// refused even though the voice and the clip both still exist, and the same voice plays once it is
// given a freshly decoded clip.
TEST_F(AudioOutputTest, AReopenedDeviceRefusesClipsOfTheLastOpen) {
  auto old = SoundClip::Decode(MakeWav({440, 1.0, 0.5, 44100, 1}));
  ASSERT_TRUE(old);
  SoundVoice voice(VoiceMix::kBuffer);
  voice.Play(old, true);
  ASSERT_TRUE(voice.Playing());
  capture_->Close();
  // Closing the device stops a voice that was looping on it.
  EXPECT_FALSE(voice.Playing());
  AudioCapture again(OutputDir() / "output_reopened.raw");
  ASSERT_TRUE(again.Opened());
  voice.Play(old, true);
  EXPECT_FALSE(voice.Playing());
  auto fresh = SoundClip::Decode(MakeWav({440, 1.0, 0.5, 44100, 1}));
  ASSERT_TRUE(fresh);
  voice.Play(fresh, true);
  EXPECT_TRUE(voice.Playing());
}

TEST(AudioWithoutDevice, EverythingIsSilentAndNothingFails) {
  // The driver name matches nothing SDL has, so opening fails and the calls below run without a
  // device.
  AudioCapture none(OutputDir() / "none.raw", "no-such-driver");
  ASSERT_FALSE(none.Opened());
  EXPECT_FALSE(AudioDeviceOpen());
  EXPECT_EQ(AudioFormat().frequency, 0);
  EXPECT_EQ(SoundClip::Decode(MakeWav({})), nullptr);
  SoundVoice voice(VoiceMix::kBuffer);
  voice.SetVolume(-100);
  voice.SetPan(300);
  voice.Play(nullptr, true);
  EXPECT_FALSE(voice.Playing());
  // Volume and pan are remembered by the voice itself, so they can be set and read back with no
  // channel behind them.
  EXPECT_EQ(voice.Volume(), -100);
  EXPECT_EQ(voice.Pan(), 300);
  auto keep = std::make_shared<std::vector<uint8_t>>(MakeWav({}));
  EXPECT_FALSE(PlayMusic(*keep, keep));
  EXPECT_FALSE(RestartMusic());
  EXPECT_FALSE(MusicPlaying());
  EXPECT_FALSE(TakeMusicFinished());
  SetMusicVolume(-2000);
  EXPECT_EQ(MusicVolume(), -2000);
  SetPrimaryVolume(-5000);
  EXPECT_EQ(PrimaryVolume(), -5000);
  // The primary volume is not tied to an object of this test, so it is put back to full for
  // whatever runs next in the process.
  SetPrimaryVolume(0);
  CloseAudioDevice();  // closing what never opened
}

}  // namespace
}  // namespace lumen
