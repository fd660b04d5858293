// Reading sound files from untrusted bytes: WAV layout, MP3 frames, and the
// decoded length of files made by the lame encoder.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/audio.h"
#include "platform/audio_clip.h"
#include "platform/audio_format.h"
#include "sound/sound_test_support.h"

namespace lumen {
namespace {

using sound_test::MakeMp3;
using sound_test::MakeSilentWav;
using sound_test::MakeWav;
using sound_test::Tone;

// Overwrites four bytes in little-endian order, as RIFF stores its numbers: 1000 becomes E8 03 00
// 00. The vector must already reach to at + 4.
void Put32At(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// The offsets of the plain files MakeWav writes.
constexpr size_t kRiffSize = 4, kFormatSize = 16, kAverageBytes = 28, kDataTag = 36, kDataSize = 40;

TEST(WavLayout, DataChunkTimesTheSound) {
  // 88 200 bytes at 44 100 bytes per second: 200 hundredths.
  const auto wav = MakeSilentWav(88200, 44100);
  const auto layout = ParseWav(wav);
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->dataSize, 88200u);
  // 12 bytes of RIFF header, 24 of format chunk (8 of header, 16 of content) and 8 of data chunk
  // header put the samples at 44.
  EXPECT_EQ(layout->dataOffset, 44u);
  EXPECT_EQ(layout->averageBytesPerSecond, 44100u);
  EXPECT_EQ(layout->formatTag, 1);
  EXPECT_EQ(WavDurationHundredths(*layout), 200u);
  // The same two seconds, counted in units of 100 ns.
  EXPECT_EQ(SoundFileDurationHundredNs(wav), 20'000'000);

  struct Rounding {
    uint32_t bytes, rate, hundredths;
  };
  // The length is bytes * 100 / rate, rounded to the nearest hundredth: 220 bytes at 44100 are
  // 0.499 and give 0, while 221 are 0.501 and give 1.
  for (Rounding r : {Rounding{44100, 44100, 100}, Rounding{440, 44100, 1}, Rounding{220, 44100, 0},
                     Rounding{221, 44100, 1}, Rounding{3, 2, 150}}) {
    SCOPED_TRACE(std::to_string(r.bytes) + " bytes at " + std::to_string(r.rate));
    WavLayout w;
    w.dataSize = r.bytes;
    w.averageBytesPerSecond = r.rate;
    EXPECT_EQ(WavDurationHundredths(w), r.hundredths);
  }
}

// Each case builds a file by altering a plain one of 1000 data bytes. Sizes claimed in the headers
// may exceed the file, but the layout must not: an oversized data chunk is cut to the bytes
// present, while a missing or unusable format chunk makes the parse fail.
TEST(WavLayout, ChunksAreWalkedWithinTheBytes) {
  const auto plain = MakeSilentWav(1000, 8000);
  struct Case {
    const char* what;
    std::function<std::vector<uint8_t>()> make;
    bool parses;
    uint32_t dataSize;
  };
  const std::vector<Case> cases = {
      {"plain", [&] { return plain; }, true, 1000},
      {"an odd-sized chunk before the data is padded",
       [&] {
         auto b = plain;
         // The chunk states a size of 3 but occupies 4 bytes, since RIFF chunks start at even
         // offsets. A walk that advances by 3 would land on the padding byte and miss the data
         // chunk.
         const std::vector<uint8_t> list = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
         b.insert(b.begin() + kDataTag, list.begin(), list.end());
         // The RIFF size leaves out the 8 bytes of its own tag and size field.
         Put32At(b, kRiffSize, static_cast<uint32_t>(b.size() - 8));
         return b;
       },
       true, 1000},
      {"data before the format",
       [&] {
         // Keeps the 12-byte RIFF header, then puts the data chunk ahead of the format chunk. The
         // parser cannot stop at the data; it has to walk on to find the format.
         std::vector<uint8_t> b(plain.begin(), plain.begin() + 12);
         b.insert(b.end(), plain.begin() + kDataTag, plain.end());
         b.insert(b.end(), plain.begin() + 12, plain.begin() + kDataTag);
         return b;
       },
       true, 1000},
      {"data cut short: the bytes present count",
       [&] { return std::vector<uint8_t>(plain.begin(), plain.end() - 400); }, true, 600},
      {"a RIFF size beyond the file",
       [&] {
         auto b = plain;
         Put32At(b, kRiffSize, 0xFFFFFFF0u);
         return b;
       },
       true, 1000},
      {"a data size of 4 GB",
       [&] {
         auto b = plain;
         // The sum of offset and size does not fit in 32 bits: 44 + 0xFFFFFFFF would wrap to 43
         // and pass a naive bounds check.
         Put32At(b, kDataSize, 0xFFFFFFFFu);
         return b;
       },
       true, 1000},
      {"no data chunk", [&] { return std::vector<uint8_t>(plain.begin(), plain.begin() + kDataTag); }, false, 0},
      {"no format chunk",
       [&] {
         auto b = plain;
         std::memcpy(&b[12], "junk", 4);
         return b;
       },
       false, 0},
      {"a format chunk of 8 bytes",
       [&] {
         auto b = plain;
         // The average byte rate lies 8 bytes into the chunk's content (28 - 20), so a chunk of 8
         // bytes ends just before it.
         Put32At(b, kFormatSize, 8);
         return b;
       },
       false, 0},
      {"a format chunk longer than the file",
       [&] {
         auto b = plain;
         Put32At(b, kFormatSize, 0x7FFFFFFF);
         return b;
       },
       false, 0},
      {"zero bytes per second",
       [&] {
         auto b = plain;
         // The rate is the divisor when the duration is computed, so a zero has to be refused
         // while parsing.
         Put32At(b, kAverageBytes, 0);
         return b;
       },
       false, 0},
      {"not WAVE", [&] {
         auto b = plain;
         std::memcpy(&b[8], "AVI ", 4);
         return b;
       },
       false, 0},
      {"the header only", [&] { return std::vector<uint8_t>(plain.begin(), plain.begin() + 12); }, false, 0},
      {"empty", [] { return std::vector<uint8_t>(); }, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto bytes = c.make();
    const auto layout = ParseWav(bytes);
    ASSERT_EQ(layout.has_value(), c.parses);
    if (!layout) continue;
    EXPECT_EQ(layout->dataSize, c.dataSize);
    // The rule callers depend on when they read the samples: offset plus size stays within the
    // file.
    EXPECT_LE(layout->dataOffset + layout->dataSize, bytes.size());
  }
}

TEST(WavLayout, EveryCutOfAFileIsReadWithinItsBytes) {
  const auto wav = MakeSilentWav(64, 8000);
  // Goes from the empty file to the whole one of 108 bytes. At 44 the headers are complete and the
  // layout has zero data bytes, which still counts as a valid file.
  for (size_t n = 0; n <= wav.size(); ++n) {
    const std::vector<uint8_t> cut(wav.begin(), wav.begin() + static_cast<long>(n));
    const auto layout = ParseWav(cut);
    // Whole headers parse, with the data present so far; anything shorter does not.
    EXPECT_EQ(layout.has_value(), n >= 44) << n;
    if (layout) {
      EXPECT_EQ(layout->dataSize, n - 44) << n;
    }
  }
}

TEST(SoundFileKinds, AreToldByContent) {
  const auto mp3 = MakeMp3({}, "kind", "-b 64");
  ASSERT_FALSE(mp3.empty()) << "lame failed";
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    SoundFileKind kind;
  };
  const std::vector<Case> cases = {
      {"wav", MakeSilentWav(10, 8000), SoundFileKind::kWav},
      {"mp3 frames", mp3, SoundFileKind::kMp3},
      {"id3 tag", {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 0}, SoundFileKind::kMp3},
      {"one frame header without its frame", {0xFF, 0xFB, 0x90, 0x64}, SoundFileKind::kUnknown},
      {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'}, SoundFileKind::kUnknown},
      {"nothing", {}, SoundFileKind::kUnknown},
  };
  for (const auto& c : cases) {
    // The ID3 mark is enough by itself for an MP3. A frame header is not: four bytes that look
    // like one, with no frame behind them, stay unknown.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(SniffSoundFile(c.bytes), c.kind);
  }
}

// Decoding needs an open output; the dummy driver serves.
class DecodedLength : public ::testing::Test {
 protected:
  void SetUp() override {
    // SDL chooses its driver when audio is initialized, so the variable must be set before the
    // device opens. The 1 replaces a value already in the environment.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_TRUE(OpenAudioDevice());
  }
  void TearDown() override { CloseAudioDevice(); }
};

// Measures each file in two ways, by decoding it and by scanning its frame headers, and holds both
// against the length of the tone that was encoded.
TEST_F(DecodedLength, Mp3FilesFromLameDecodeToTheirLength) {
  struct Case {
    const char* name;
    Tone tone;
    const char* lame;
    // A Layer III frame carries 1152 samples per channel in MPEG-1 and 576 in MPEG-2 and 2.5,
    // which serve the lower sample rates.
    uint32_t samplesPerFrame;
  };
  const Case cases[] = {
      {"cbr_44k_stereo", {440, 2.5, 0.5, 44100, 2}, "-b 128", 1152},
      {"vbr_48k", {440, 3.0, 0.5, 48000, 1}, "-V 5", 1152},
      {"mpeg2_22k_mono", {440, 1.25, 0.5, 22050, 1}, "-b 32", 576},
      {"mpeg25_8k", {300, 2.2, 0.5, 8000, 1}, "-b 16", 576},
      {"id3v2_tagged", {440, 1.5, 0.5, 44100, 2}, "-b 96 --resample 44.1 --add-id3v2 --tt Tone --ta Test", 1152},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto mp3 = MakeMp3(c.tone, c.name, c.lame);
    ASSERT_FALSE(mp3.empty()) << "lame failed";
    // Both lengths may include the encoder's delay and padding (the decoder
    // trims them for some streams only), at most three frames, and the
    // resampling to the output rate may lose a few milliseconds.
    const double tone = c.tone.seconds * 1e7;
    // The time of one frame in 100 ns units. 1152 samples at 44100 Hz last about 26 ms, so the
    // allowance of three frames is some 78 ms; at 8000 Hz a frame of 576 lasts 72 ms.
    const double frameTime = 1e7 * c.samplesPerFrame / c.tone.sampleRate;
    const auto clip = SoundClip::Decode(mp3);
    ASSERT_TRUE(clip);
    // The decoded clip may fall 20 ms short, because it is resampled to the output rate. The scan
    // below gets no such allowance, since it only counts frames.
    EXPECT_GE(static_cast<double>(clip->DurationHundredNs()), tone - 0.02e7);
    EXPECT_LE(static_cast<double>(clip->DurationHundredNs()), tone + 3 * frameTime);
    const auto scan = ScanMp3(mp3);
    ASSERT_TRUE(scan);
    EXPECT_EQ(scan->sampleRate, static_cast<uint32_t>(c.tone.sampleRate));
    // Samples are counted per channel, so a stereo frame adds no more than a mono one.
    EXPECT_EQ(scan->samples, scan->frames * c.samplesPerFrame);
    EXPECT_GE(static_cast<double>(scan->durationHundredNs), tone);
    EXPECT_LE(static_cast<double>(scan->durationHundredNs), tone + 3 * frameTime);
    EXPECT_EQ(SoundFileDurationHundredNs(mp3), scan->durationHundredNs);
  }
}

TEST_F(DecodedLength, WavFilesDecodeToTheirLength) {
  for (Tone tone : {Tone{440, 2.0, 0.5, 44100, 1}, Tone{440, 0.5, 0.5, 22050, 2}, Tone{1000, 1.0, 0.5, 48000, 2}}) {
    SCOPED_TRACE(std::to_string(tone.sampleRate) + " Hz");
    const auto clip = SoundClip::Decode(MakeWav(tone));
    ASSERT_TRUE(clip);
    // The tolerance is 1 ms; uncompressed sound has no encoder delay or padding to allow for.
    EXPECT_NEAR(static_cast<double>(clip->DurationHundredNs()), tone.seconds * 1e7, 0.001e7);
  }
}

// Both ways into the decoder must refuse these bytes: Decode returns null and the duration is
// absent, not zero.
TEST_F(DecodedLength, DamagedFilesDecodeToNothing) {
  const auto mp3 = MakeMp3({440, 1.0, 0.5, 44100, 2}, "damaged_source", "-b 128");
  ASSERT_FALSE(mp3.empty()) << "lame failed";
  std::vector<uint8_t> noise(20000);
  uint32_t x = 12345;
  // A linear congruential generator with a fixed seed, so each run tests the same bytes. The
  // unsigned product wraps by definition, and the shift skips the low bits, which repeat after
  // short periods.
  for (auto& b : noise) b = static_cast<uint8_t>((x = x * 1103515245 + 12345) >> 16);
  auto wav = MakeWav({});
  Put32At(wav, kFormatSize, 4);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  // At 128 kbit/s and 44100 Hz a frame takes about 417 bytes (144 * 128000 / 44100), so 100 bytes
  // end inside the first one. The ID3 case has just three bytes after its ten-byte tag header.
  const std::vector<Case> cases = {
      {"noise", noise},
      {"mp3 cut inside its first frame", std::vector<uint8_t>(mp3.begin(), mp3.begin() + 100)},
      {"id3 tag claiming more than the file", {'I', 'D', '3', 4, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F, 1, 2, 3}},
      {"wav with a 4-byte format chunk", wav},
      {"empty", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(SoundClip::Decode(c.bytes), nullptr);
    EXPECT_FALSE(SoundFileDurationHundredNs(c.bytes));
  }
}

TEST(DecodedLengthWithoutDevice, NothingDecodesWhileTheDeviceIsClosed) {
  // A precondition: a device left open by an earlier test would let the decode below succeed.
  ASSERT_FALSE(AudioDeviceOpen());
  const auto wav = MakeWav({});
  EXPECT_EQ(SoundClip::Decode(wav), nullptr);
  // The layout still times the file.
  EXPECT_EQ(SoundFileDurationHundredNs(wav), 10'000'000);
}

}  // namespace
}  // namespace lumen
