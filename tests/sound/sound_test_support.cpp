/*
 * Builds tones as WAV bytes in memory, has them encoded to MP3 through a shell command, and
 * measures what the mixer plays back. AudioCapture copies each mixed buffer, with the tag current
 * at that moment, into a list guarded by a mutex; the test side polls that list and uses its
 * growth as a clock. Once capture is done, the free functions work on a copy of the list: they
 * keep buffers whose neighbours share a tag, group them into runs, and check the tone's level in
 * each.
 */
#include "sound/sound_test_support.h"

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <numbers>

#include "platform/audio.h"
#include "platform/mixer_library.h"

namespace lumen::sound_test {
namespace {

// Little-endian, as RIFF requires; bits above the low 16 are dropped by the casts.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}
void PutTag(std::vector<uint8_t>& out, const char* tag) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(tag[i]));
}

std::vector<uint8_t> WavFile(uint16_t channels, uint32_t rate, uint32_t averageBytes, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> out;
  out.reserve(44 + data.size());
  PutTag(out, "RIFF");
  // The RIFF size leaves out its own tag and size field, so it is the 44 header bytes less 8, plus
  // the data.
  Put32(out, static_cast<uint32_t>(36 + data.size()));
  PutTag(out, "WAVE");
  PutTag(out, "fmt ");
  Put32(out, 16);
  Put16(out, 1);  // PCM
  Put16(out, channels);
  Put32(out, rate);
  Put32(out, averageBytes);
  // Bytes per frame: two for each channel's 16-bit sample.
  Put16(out, static_cast<uint16_t>(channels * 2));
  Put16(out, 16);
  PutTag(out, "data");
  Put32(out, static_cast<uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

}  // namespace

std::vector<uint8_t> MakeWav(const Tone& tone) {
  const auto frames = static_cast<size_t>(std::lround(tone.seconds * tone.sampleRate));
  std::vector<uint8_t> data;
  data.reserve(frames * static_cast<size_t>(tone.channels) * 2);
  for (size_t i = 0; i < frames; ++i) {
    const double s = tone.amplitude * std::sin(2 * std::numbers::pi * tone.frequency * static_cast<double>(i) / tone.sampleRate);
    // Scaling by 32767 rather than 32768 keeps a full-scale peak within int16_t.
    const auto sample = static_cast<int16_t>(std::lround(s * 32767));
    for (int c = 0; c < tone.channels; ++c) Put16(data, static_cast<uint16_t>(sample));
  }
  const auto channels = static_cast<uint16_t>(tone.channels);
  return WavFile(channels, static_cast<uint32_t>(tone.sampleRate),
                 static_cast<uint32_t>(tone.sampleRate * tone.channels * 2), data);
}

std::vector<uint8_t> MakeSilentWav(uint32_t dataBytes, uint32_t averageBytesPerSecond) {
  // Mono 16-bit at half the byte rate in frames, so the format is consistent.
  return WavFile(1, averageBytesPerSecond / 2, averageBytesPerSecond, std::vector<uint8_t>(dataBytes, 0));
}

std::filesystem::path OutputDir() {
  const auto dir = std::filesystem::path(LUMEN_TEST_OUTPUT_DIR) / "sound";
  std::filesystem::create_directories(dir);
  return dir;
}

void WriteFile(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> MakeMp3(const Tone& tone, const std::string& name, const std::string& lameArguments) {
  const auto wav = OutputDir() / (name + ".wav");
  const auto mp3 = OutputDir() / (name + ".mp3");
  WriteFile(wav, MakeWav(tone));
  // A file left by an earlier run must go first, or its contents could be taken for this encode's
  // result.
  std::filesystem::remove(mp3);
  // The paths are quoted to survive spaces, while the arguments stay bare so that the shell splits
  // "-b 128" into two words.
  const std::string command = "lame --quiet " + lameArguments + " '" + wav.string() + "' '" + mp3.string() + "'";
  if (std::system(command.c_str()) != 0) return {};
  std::ifstream in(mp3, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

double ToneLevel(std::span<const int16_t> samples, int channels, int channel, double frequency, double sampleRate) {
  const size_t n = samples.size() / static_cast<size_t>(channels);
  // With a single frame the window's divisor n - 1 would be zero.
  if (n < 2) return 0;
  const double w = 2 * std::numbers::pi * frequency / sampleRate;
  const double coefficient = 2 * std::cos(w);
  double s1 = 0, s2 = 0, windowSum = 0;
  for (size_t i = 0; i < n; ++i) {
    const double window = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n - 1));
    windowSum += window;
    const double x = window * samples[i * static_cast<size_t>(channels) + static_cast<size_t>(channel)] / 32768.0;
    const double s0 = x + coefficient * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
  // A sine of amplitude A gives a filter magnitude near A * windowSum / 2, so this scaling returns
  // A whatever the sample count. Rounding can push a power near zero below it, hence the clamp
  // before the root.
  return 2 * std::sqrt(std::max(power, 0.0)) / windowSum;
}

AudioCapture::AudioCapture(const std::filesystem::path& file, const char* driver) {
  // SDL reads these when its audio part starts, so they are set first.
  setenv("SDL_AUDIODRIVER", driver, 1);
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  opened_ = OpenAudioDevice();
  if (opened_) Mixer().SetPostMix(&AudioCapture::PostMix, this);
}

// The callback holds a raw pointer to this object, so the device is closed before the members go
// away. After an explicit Close() this does nothing.
AudioCapture::~AudioCapture() { Close(); }

void AudioCapture::Close() {
  if (!opened_) return;
  // The tap stays until the device is closed, so every buffer written is captured.
  CloseAudioDevice();
  opened_ = false;
}

void AudioCapture::PostMix(void* self, uint8_t* stream, int length) {
  auto* capture = static_cast<AudioCapture*>(self);
  MixedBuffer buffer;
  buffer.tag = capture->tag_.load();
  buffer.samples.resize(static_cast<size_t>(length) / 2);
  std::memcpy(buffer.samples.data(), stream, buffer.samples.size() * 2);
  // Taken only for the append, after the samples are copied, so that the mixing callback and the
  // polling test hold each other up as little as possible.
  std::lock_guard lock(capture->mutex_);
  capture->buffers_.push_back(std::move(buffer));
}

size_t AudioCapture::BufferCount() const {
  std::lock_guard lock(mutex_);
  return buffers_.size();
}

std::vector<MixedBuffer> AudioCapture::Buffers() const {
  std::lock_guard lock(mutex_);
  return buffers_;
}

double AudioCapture::BufferSeconds() const {
  std::lock_guard lock(mutex_);
  if (buffers_.empty()) return 1024.0 / 44100.0;
  const AudioOutputFormat format = AudioFormat();
  // Samples are interleaved stereo, so 2048 of them are 1024 frames, about 23 ms at 44100 Hz. The
  // first buffer's length stands for all of them.
  return static_cast<double>(buffers_.front().samples.size() / 2) / (format.frequency ? format.frequency : 44100);
}

bool AudioCapture::WaitBuffers(size_t count) {
  // Counted from the moment of the call, so buffers captured earlier do not satisfy the wait.
  const size_t target = BufferCount() + count;
  // A bound against a stalled device, not a measure of speed.
  for (int waited = 0; waited < 60000; waited += 2) {
    if (BufferCount() >= target) return true;
    SDL_Delay(2);
  }
  return false;
}

void AudioCapture::RunFrames(int frames, const std::function<int(float clock)>& frame) {
  for (int i = 0; i < frames; ++i) {
    if (!WaitBuffers(1)) return;
    // The clock follows the captured audio, not the number of iterations: after a slow frame it
    // jumps by several buffers. 100 buffers of 1024 frames at 44100 Hz give about 2.32 seconds.
    const auto clock = static_cast<float>(static_cast<double>(BufferCount()) * BufferSeconds());
    // Set before the callback touches anything, so a buffer mixed halfway through the change is
    // not credited to the old or the new state.
    Tag(kChanging);
    Tag(frame(clock));
  }
}

}  // namespace lumen::sound_test

namespace lumen::sound_test {

int Peak(const MixedBuffer& buffer) {
  int peak = 0;
  // Widened to int first, so that -32768 yields 32768.
  for (int16_t s : buffer.samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
  return peak;
}

double Level(const MixedBuffer& buffer, double frequency, int channel) {
  const AudioOutputFormat format = AudioFormat();
  return ToneLevel(buffer.samples, 2, channel, frequency, format.frequency ? format.frequency : 44100);
}

std::vector<const MixedBuffer*> Settled(const std::vector<MixedBuffer>& buffers, int tag, size_t margin) {
  std::vector<const MixedBuffer*> settled;
  // Buffers without a full margin on both sides are skipped: 10 buffers with margin 3 leave
  // indices 3 to 6. Adding the margin to i, instead of subtracting it from the size, avoids
  // unsigned wrap-around on short lists.
  for (size_t i = margin; i + margin < buffers.size(); ++i) {
    bool clear = true;
    // If indices 4 to 12 carry the tag, margin 3 keeps 7 to 9.
    for (size_t j = i - margin; j <= i + margin && clear; ++j) clear = buffers[j].tag == tag;
    if (clear) settled.push_back(&buffers[i]);
  }
  return settled;
}

}  // namespace lumen::sound_test

namespace lumen::sound_test {

std::vector<std::vector<const MixedBuffer*>> SettledRuns(const std::vector<MixedBuffer>& buffers, int tag,
                                                         size_t margin) {
  std::vector<std::vector<const MixedBuffer*>> runs;
  const MixedBuffer* last = nullptr;
  for (const MixedBuffer* b : Settled(buffers, tag, margin)) {
    // All pointers lead into the same vector, so neighbours differ by exactly one; indices 7, 8,
    // 9, 20 make two runs. The null check opens the first run before back() is used.
    if (!last || b != last + 1) runs.emplace_back();
    runs.back().push_back(b);
    last = b;
  }
  return runs;
}

size_t ExpectToneRuns(const std::vector<MixedBuffer>& buffers, int tag, double frequency, double level,
                      bool silentTailAllowed) {
  const auto runs = SettledRuns(buffers, tag);
  EXPECT_FALSE(runs.empty()) << "no settled buffers tagged " << tag;
  for (size_t r = 0; r < runs.size(); ++r) {
    const auto& run = runs[r];
    size_t heard = 0;
    // Counts only the unbroken stretch from the run's start; a tone that returns after a gap does
    // not add to it.
    while (heard < run.size() && Level(*run[heard], frequency, 0) >= level &&
           Level(*run[heard], frequency, 1) >= level)
      ++heard;
    if (silentTailAllowed) {
      // The buffer where the sound ran out may hold its last samples.
      for (size_t i = heard + 1; i < run.size(); ++i) EXPECT_EQ(Peak(*run[i]), 0) << "run " << r << ", buffer " << i;
      // In a run of 10, at least 5 buffers must be heard; with exactly 5, index 5 is exempt from
      // the silence check and 6 to 9 must be zero.
      EXPECT_GE(2 * heard, run.size()) << "run " << r;
    } else {
      EXPECT_EQ(heard, run.size()) << "run " << r << " loses the tone at buffer " << heard;
    }
  }
  return runs.size();
}

LoopGaps CountLoopGaps(const std::vector<const MixedBuffer*>& heard, double frequency) {
  LoopGaps gaps;
  for (size_t i = 0; i < heard.size(); ++i) {
    // Judged on the left channel alone.
    const bool isQuiet = Level(*heard[i], frequency, 0) < 0.2;
    gaps.quiet += isQuiet;
    // Of 20 buffers, indices 12 to 19 count as the end; with eight or fewer, every buffer does.
    gaps.quietAtEnd += isQuiet && i + 8 >= heard.size();
  }
  return gaps;
}

}  // namespace lumen::sound_test
