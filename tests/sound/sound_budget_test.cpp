// Sound files with hostile headers and very long sounds: a WAV layout outside
// the bounds never reaches a converter, every accepted encoding decodes to its
// tone, and clips too long to decode whole stream within the memory budget,
// sounding like clips decoded whole.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <cstring>
#include <numbers>

#include "platform/audio.h"
#include "platform/audio_clip.h"
#include "platform/audio_format.h"
#include "platform/sound_decoder.h"
#include "sound/sound_test_support.h"
#include "support/peak_memory.h"

namespace lumen {
namespace {

using namespace sound_test;
using test_support::kMiB;

// A WAV file of any layout. Its data is a sine tone in every channel, or,
// with `dataBytes`, that many bytes of a square wave of the given sample size.
struct WavSpec {
  uint16_t tag = kWavPcm;
  uint16_t channels = 1;
  uint32_t rate = 8000;
  uint16_t bits = 16;
  uint16_t blockAlign = 0;  // 0: channels * bits / 8
  double seconds = 0.5;
  double frequency = 440;
  uint32_t dataBytes = 0;
  bool extensible = false;  // the tag goes into a WAVE_FORMAT_EXTENSIBLE sub-format
};

void Put(std::vector<uint8_t>& out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

std::vector<uint8_t> WavOf(const WavSpec& s) {
  const uint16_t align = s.blockAlign ? s.blockAlign : static_cast<uint16_t>(s.channels * s.bits / 8);
  std::vector<uint8_t> data;
  if (s.dataBytes) {
    data.resize(s.dataBytes);
    for (size_t i = 0; i < data.size(); ++i) data[i] = (i / 7) % 2 ? 0xA0 : 0x60;
  } else {
    const auto frames = static_cast<size_t>(std::lround(s.seconds * s.rate));
    for (size_t i = 0; i < frames; ++i) {
      const double v = 0.5 * std::sin(2 * std::numbers::pi * s.frequency * static_cast<double>(i) / s.rate);
      for (int c = 0; c < s.channels; ++c) {
        if (s.tag == kWavFloat) {
          const float f = static_cast<float>(v);
          uint32_t word;
          std::memcpy(&word, &f, 4);
          Put(data, word, 4);
        } else if (s.bits == 8) {
          data.push_back(static_cast<uint8_t>(std::lround(128 + v * 127)));
        } else {
          const int64_t full = (int64_t{1} << (s.bits - 1)) - 1;
          Put(data, static_cast<uint64_t>(std::llround(v * static_cast<double>(full))), s.bits / 8);
        }
      }
    }
  }
  std::vector<uint8_t> out;
  const uint32_t formatSize = s.extensible ? 40 : 16;
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  Put(out, 4 + 8 + formatSize + 8 + data.size(), 4);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Put(out, formatSize, 4);
  Put(out, s.extensible ? kWavExtensible : s.tag, 2);
  Put(out, s.channels, 2);
  Put(out, s.rate, 4);
  Put(out, uint64_t{s.rate} * align, 4);
  Put(out, align, 2);
  Put(out, s.bits, 2);
  if (s.extensible) {
    Put(out, 22, 2);          // extension size
    Put(out, s.bits, 2);      // valid bits
    Put(out, 0x3F, 4);        // channel mask
    Put(out, s.tag, 2);       // the sub-format GUID: the tag, then the base GUID
    out.insert(out.end(), {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71});
  }
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  Put(out, data.size(), 4);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// A WAV file in an encoding only sox writes here (mu-law, ADPCM).
std::vector<uint8_t> SoxWav(const std::string& name, const std::string& encoding, double seconds) {
  const auto path = OutputDir() / (name + ".wav");
  std::filesystem::remove(path);
  const std::string command = "sox -q -n -r 8000 -c 1 -e " + encoding + " '" + path.string() + "' synth " +
                              std::to_string(seconds) + " sine 440 vol 0.5";
  if (std::system(command.c_str()) != 0) return {};
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The file with the size of its data chunk replaced (the samples stay).
std::vector<uint8_t> WithDataSize(std::vector<uint8_t> wav, uint32_t size) {
  for (size_t at = 12; at + 8 <= wav.size(); ++at) {
    if (std::memcmp(&wav[at], "data", 4) == 0) {
      for (int i = 0; i < 4; ++i) wav[at + 4 + size_t(i)] = static_cast<uint8_t>(size >> (8 * i));
      return wav;
    }
  }
  return {};
}

TEST(WavCheck, LayoutsOutsideTheBoundsAreRefused) {
  struct Case {
    const char* what;
    WavSpec spec;
    WavCheck expected;
  };
  const Case cases[] = {
      {"16-bit mono at 8 kHz", {}, WavCheck::kOk},
      {"8-bit at the lowest rate", {.rate = 1000, .bits = 8}, WavCheck::kOk},
      {"32-bit float at the highest rate", {.tag = kWavFloat, .rate = 384000, .bits = 32, .seconds = 0.01}, WavCheck::kOk},
      {"eight channels of 24 bits", {.channels = 8, .bits = 24, .seconds = 0.01}, WavCheck::kOk},
      {"extensible PCM", {.channels = 6, .rate = 48000, .seconds = 0.01, .extensible = true}, WavCheck::kOk},
      {"100 Hz", {.rate = 100, .bits = 8}, WavCheck::kRate},
      {"999 Hz", {.rate = 999}, WavCheck::kRate},
      {"384001 Hz", {.rate = 384001, .seconds = 0.01}, WavCheck::kRate},
      {"no channels", {.channels = 0, .blockAlign = 2}, WavCheck::kChannels},
      {"nine channels", {.channels = 9, .seconds = 0.01}, WavCheck::kChannels},
      {"MPEG audio inside a WAV", {.tag = 0x55}, WavCheck::kEncoding},
      {"an unknown tag", {.tag = 0x1234}, WavCheck::kEncoding},
      {"12-bit PCM", {.bits = 12, .blockAlign = 2, .seconds = 0.01}, WavCheck::kSampleBits},
      {"64-bit float", {.tag = kWavFloat, .bits = 64, .seconds = 0.01}, WavCheck::kSampleBits},
      {"16-bit stereo in 1-byte frames", {.channels = 2, .blockAlign = 1}, WavCheck::kBlockAlign},
      {"frames wider than the samples", {.blockAlign = 6}, WavCheck::kBlockAlign},
      {"IMA ADPCM in 2-byte blocks", {.tag = kWavImaAdpcm, .bits = 4, .blockAlign = 2, .dataBytes = 64},
       WavCheck::kBlockAlign},
      // The block size is checked against the channels, never divided by none.
      {"IMA ADPCM without channels", {.tag = kWavImaAdpcm, .channels = 0, .bits = 4, .blockAlign = 36, .dataBytes = 64},
       WavCheck::kChannels},
      {"899 s at 1000 Hz", {.rate = 1000, .bits = 8, .dataBytes = 899'000}, WavCheck::kOk},
      {"901 s at 1000 Hz", {.rate = 1000, .bits = 8, .dataBytes = 901'000}, WavCheck::kTooLong},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto layout = ParseWav(WavOf(c.spec));
    ASSERT_TRUE(layout);
    EXPECT_EQ(CheckWav(*layout, SoundClip::kMaxDecodedSeconds), c.expected) << WavCheckText(CheckWav(*layout, 900));
  }
  // A sub-format GUID not built on the standard base names no encoding.
  auto foreign = WavOf({.extensible = true});
  foreign[12 + 8 + 24 + 4] ^= 0xFF;
  ASSERT_TRUE(ParseWav(foreign));
  EXPECT_EQ(CheckWav(*ParseWav(foreign), 900), WavCheck::kEncoding);
}

class SoundDecoding : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_TRUE(OpenAudioDevice());
  }
  void TearDown() override {
    SetSoundMemoryBudget({});
    CloseAudioDevice();
  }
};

// Every sample a decoder gives for `bytes`, as the mixer's stereo.
std::vector<int16_t> DecodeAll(std::span<const uint8_t> bytes) {
  const AudioOutputFormat out = AudioFormat();
  auto decoder = SoundDecoder::Open(bytes, {AUDIO_S16SYS, out.channels, out.frequency}, SoundClip::kMaxDecodedSeconds,
                                    64 * kMiB);
  if (!decoder) return {};
  std::vector<int16_t> samples;
  std::vector<uint8_t> piece(1000 * 4);  // not a multiple of any source's block
  for (size_t read; (read = decoder->Read(piece.data(), piece.size())) != 0;) {
    const size_t at = samples.size();
    samples.resize(at + read / 2);
    std::memcpy(&samples[at], piece.data(), read);
  }
  return samples;
}

TEST_F(SoundDecoding, HostileWavsAreRefusedAndEveryEncodingPlaysItsTone) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool decodes;
    double seconds = 0;
    double frequency = 440;
    double level = 0;  // at least, in both output channels
    double lengthTolerance = 0.002;  // seconds
  };
  const std::vector<Case> cases = {
      // Each of these asked SDL's converter for a buffer hundreds of times
      // the data: gigabytes, or a size that wrapped around to negative.
      {"8 MB of 8-bit mono at 100 Hz", WavOf({.rate = 100, .bits = 8, .dataBytes = 8 << 20}), false},
      {"2 MB at 100 Hz", WavOf({.rate = 100, .bits = 8, .dataBytes = 2 << 20}), false},
      {"6 MB at 100 Hz", WavOf({.rate = 100, .bits = 8, .dataBytes = 6 << 20}), false},
      {"16-bit stereo in 1-byte frames", WavOf({.channels = 2, .blockAlign = 1, .dataBytes = 1 << 20}), false},
      {"901 s at 1000 Hz", WavOf({.rate = 1000, .bits = 8, .dataBytes = 901'000}), false},
      {"8-bit at 1000 Hz", WavOf({.rate = 1000, .bits = 8, .seconds = 2, .frequency = 200}), true, 2, 200, 0.45},
      {"24-bit stereo at 96 kHz", WavOf({.channels = 2, .rate = 96000, .bits = 24}), true, 0.5, 440, 0.48},
      {"32-bit PCM at 22050 Hz", WavOf({.rate = 22050, .bits = 32}), true, 0.5, 440, 0.48},
      {"float at 384 kHz", WavOf({.tag = kWavFloat, .rate = 384000, .bits = 32, .seconds = 0.25}), true, 0.25, 440,
       0.48},
      // Six channels fold into two; each output channel gets some of them.
      {"extensible 5.1 at 48 kHz", WavOf({.channels = 6, .rate = 48000, .extensible = true}), true, 0.5, 440, 0.2},
      {"mu-law", SoxWav("mu_law", "mu-law", 1), true, 1, 440, 0.45},
      // ADPCM files end on a whole block (505 or 500 samples here).
      {"IMA ADPCM", SoxWav("ima_adpcm", "ima-adpcm", 1), true, 1, 440, 0.4, 0.07},
      {"MS ADPCM", SoxWav("ms_adpcm", "ms-adpcm", 1), true, 1, 440, 0.4, 0.07},
      // SDL's reader allocates what a data chunk claims before reading it;
      // it only ever sees the bytes that are there.
      {"A-law claiming 1.3 GB of data", WithDataSize(SoxWav("a_law", "a-law", 1), 0x52000640), true, 1, 440, 0.45},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(c.bytes.empty()) << "sox failed";
    const auto clip = SoundClip::Decode(c.bytes);
    ASSERT_EQ(clip != nullptr, c.decodes);
    if (!clip) continue;
    EXPECT_NEAR(static_cast<double>(clip->DurationHundredNs()), c.seconds * 1e7, c.lengthTolerance * 1e7);
    const auto samples = DecodeAll(c.bytes);
    ASSERT_EQ(samples.size(), clip->Frames() * 2);
    // The middle half, clear of any edge the resampler smooths.
    const std::span<const int16_t> middle(samples.data() + samples.size() / 4 / 2 * 2, samples.size() / 2 / 2 * 2);
    for (int channel : {0, 1}) {
      const double level = ToneLevel(middle, 2, channel, c.frequency, AudioFormat().frequency);
      EXPECT_GE(level, c.level) << "channel " << channel;
      EXPECT_LE(level, 0.52) << "channel " << channel;
    }
  }
}

TEST_F(SoundDecoding, WholeClipsShareTheBudgetAndLongerOnesStream) {
  // One second of 44.1 kHz stereo is 176 400 bytes: two such clips fit, a
  // third streams, and a sound over the clip limit streams from the start.
  SetSoundMemoryBudget({.wholeClipBytes = 1 * kMiB, .totalBytes = 600 * 1024});
  const auto second = MakeWav({440, 1.0, 0.5, 44100, 1});
  const auto longer = MakeWav({440, 7.0, 0.5, 44100, 1});
  const auto adpcm = SoxWav("ima_adpcm_long", "ima-adpcm", 60);  // 21 MB decoded
  ASSERT_FALSE(adpcm.empty());
  const size_t before = SoundMemoryInUse();
  std::vector<std::shared_ptr<const SoundClip>> clips;
  for (int i = 0; i < 3; ++i) clips.push_back(SoundClip::Decode(second));
  for (const auto& clip : clips) ASSERT_TRUE(clip);
  EXPECT_FALSE(clips[0]->Streamed());
  EXPECT_FALSE(clips[1]->Streamed());
  EXPECT_TRUE(clips[2]->Streamed());
  // Whole clips hold their samples; a streamed clip its copy of the file.
  EXPECT_GE(SoundMemoryInUse() - before, 2 * 176'400 + second.size());
  const size_t held = SoundMemoryInUse();
  // With an owner keeping the bytes, a streamed clip holds nothing.
  auto owned = std::make_shared<std::vector<uint8_t>>(longer);
  const auto streamed = SoundClip::Decode(*owned, owned);
  ASSERT_TRUE(streamed);
  EXPECT_TRUE(streamed->Streamed());
  EXPECT_EQ(SoundMemoryInUse(), held);
  EXPECT_NEAR(static_cast<double>(streamed->DurationHundredNs()), 7e7, 0.001e7);
  // ADPCM cannot stream: past the clip limit it is refused.
  EXPECT_EQ(SoundClip::Decode(adpcm), nullptr);
  clips.clear();
  EXPECT_EQ(SoundMemoryInUse(), before);
}

TEST_F(SoundDecoding, TwelveLongMp3sStayUnderTheCeiling) {
  // Fifteen minutes at 8 kbit/s: decoded whole to 44.1 kHz stereo each would
  // take 159 MB, twelve of them 1.9 GB.
  const auto mp3 = MakeMp3({440, 899, 0.5, 8000, 1}, "long_899s", "-b 8");
  ASSERT_FALSE(mp3.empty()) << "lame failed";
  ASSERT_TRUE(test_support::ResetPeakRss());
  std::vector<std::shared_ptr<const SoundClip>> clips;
  for (int i = 0; i < 12; ++i) clips.push_back(SoundClip::Decode(mp3));
  std::vector<std::unique_ptr<SoundVoice>> voices;
  for (const auto& clip : clips) {
    ASSERT_TRUE(clip);
    EXPECT_TRUE(clip->Streamed());
    EXPECT_NEAR(static_cast<double>(clip->DurationHundredNs()), 899e7, 0.5e7);
    voices.push_back(std::make_unique<SoundVoice>(VoiceMix::kStream));
    voices.back()->Play(clip, true);
  }
  SDL_Delay(300);  // the mixer decodes from all twelve meanwhile
  for (const auto& voice : voices) EXPECT_TRUE(voice->Playing());
  EXPECT_LT(test_support::PeakRssBytes(), 300 * kMiB);
  RecordProperty("peak_rss_mib", std::to_string(test_support::PeakRssBytes() / kMiB));
}

class StreamedPlayback : public ::testing::Test {
 protected:
  void SetUp() override {
    capture_ = std::make_unique<AudioCapture>(
        OutputDir() / (std::string("streamed_") + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                       ".raw"));
    ASSERT_TRUE(capture_->Opened());
    // Anything over 64 KB streams.
    SetSoundMemoryBudget({.wholeClipBytes = 64 * 1024});
  }
  void TearDown() override { SetSoundMemoryBudget({}); }

  std::unique_ptr<AudioCapture> capture_;
};

TEST_F(StreamedPlayback, AStreamedClipSoundsLikeAWholeOne) {
  const auto mp3 = MakeMp3({440, 1.0, 0.5, 44100, 2}, "streamed_tone", "-b 128");
  ASSERT_FALSE(mp3.empty());
  for (const auto& bytes : {MakeWav({440, 1.0, 0.5, 22050, 1}), mp3}) {
    const auto clip = SoundClip::Decode(bytes);
    ASSERT_TRUE(clip);
    ASSERT_TRUE(clip->Streamed());
    SoundVoice voice(VoiceMix::kStream);
    capture_->Tag(kChanging);
    voice.Play(clip, false);
    capture_->Tag(1);
    capture_->WaitBuffers(20);  // 0.46 s
    EXPECT_TRUE(voice.Playing());
    capture_->WaitBuffers(40);  // past its end
    EXPECT_FALSE(voice.Playing());
    capture_->Tag(2);
    capture_->WaitBuffers(5);
    const auto buffers = capture_->Buffers();
    ExpectToneRuns(buffers, 1, 440, 0.45, true);
    for (const MixedBuffer* b : Settled(buffers, 2, 1)) EXPECT_EQ(Peak(*b), 0);
    capture_->Tag(0);
  }
}

TEST_F(StreamedPlayback, AStreamedClipLoopsAndFollowsItsPan) {
  const auto clip = SoundClip::Decode(MakeWav({440, 0.5, 0.5, 44100, 1}));
  ASSERT_TRUE(clip);
  ASSERT_TRUE(clip->Streamed());
  SoundVoice voice(VoiceMix::kStream);
  voice.SetPan(-2000);  // the right channel at a tenth
  capture_->Tag(kChanging);
  voice.Play(clip, true);
  capture_->Tag(1);
  capture_->WaitBuffers(60);  // 1.4 s: almost three rounds
  EXPECT_TRUE(voice.Looping());
  capture_->Tag(kChanging);
  voice.Stop();
  capture_->Tag(2);
  capture_->WaitBuffers(5);
  const auto buffers = capture_->Buffers();
  const auto heard = Settled(buffers, 1);
  ASSERT_GE(heard.size(), 40u);
  EXPECT_EQ(CountLoopGaps(heard, 440).quiet, 0u);
  for (const MixedBuffer* b : heard) {
    EXPECT_NEAR(Level(*b, 440, 0), 0.5, 0.03);
    EXPECT_NEAR(Level(*b, 440, 1), 0.05, 0.02);
  }
  for (const MixedBuffer* b : Settled(buffers, 2, 1)) EXPECT_EQ(Peak(*b), 0);
}

}  // namespace
}  // namespace lumen
