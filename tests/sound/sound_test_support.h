// Test support for the sound suite: tones written as WAV files by the test
// itself, MP3 files made from them with the lame encoder, a tone detector,
// and an output device on SDL's disk driver whose mixed buffers are captured
// and tagged by the test.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace lumen::sound_test {

// A sine tone as 16-bit PCM.
struct Tone {
  double frequency = 440;
  double seconds = 1.0;
  double amplitude = 0.5;  // of full scale
  int sampleRate = 44100;
  int channels = 1;
};
std::vector<uint8_t> MakeWav(const Tone& tone);
// A WAV file with `dataBytes` bytes of silence at `averageBytesPerSecond`.
std::vector<uint8_t> MakeSilentWav(uint32_t dataBytes, uint32_t averageBytesPerSecond);

// The tone encoded by `lame` with extra command-line arguments (e.g. "-b 128",
// "-V 5"). The files go to the test output folder under `name`. Empty when
// encoding fails.
std::vector<uint8_t> MakeMp3(const Tone& tone, const std::string& name, const std::string& lameArguments);

// A folder for this suite's files under the test output folder.
std::filesystem::path OutputDir();
void WriteFile(const std::filesystem::path& path, std::span<const uint8_t> bytes);

// The amplitude (fraction of full scale) of one frequency in one channel of
// interleaved 16-bit samples, by a Hann-windowed Goertzel filter.
double ToneLevel(std::span<const int16_t> samples, int channels, int channel, double frequency, double sampleRate);

// A buffer the mixer produced, with the tag that was current when it was mixed.
struct MixedBuffer {
  int tag = 0;
  std::vector<int16_t> samples;  // interleaved stereo
};

// Buffers mixed while the tested state was changing carry this tag.
inline constexpr int kChanging = -1;

// Opens the output on SDL's disk driver (writing to `file`) or, with
// `driver`, on another driver, and captures every buffer mixed after it
// opened. Closes the device when destroyed.
class AudioCapture {
 public:
  explicit AudioCapture(const std::filesystem::path& file, const char* driver = "disk");
  ~AudioCapture();
  AudioCapture(const AudioCapture&) = delete;
  AudioCapture& operator=(const AudioCapture&) = delete;

  bool Opened() const { return opened_; }
  // Every buffer mixed from now on carries `tag`.
  void Tag(int tag) { tag_.store(tag); }
  // Waits until `count` more buffers have been mixed (a bound of a minute
  // guards against a stalled device; then returns false).
  bool WaitBuffers(size_t count);
  size_t BufferCount() const;
  double BufferSeconds() const;
  std::vector<MixedBuffer> Buffers() const;
  // Closes the device; the disk file then holds the whole output.
  void Close();

  // Runs `frames` frames clocked by the mixer: each waits for the next
  // buffer, then calls `frame(clock)` with the mixed time in seconds since
  // the device opened; the buffers that follow carry the returned tag.
  void RunFrames(int frames, const std::function<int(float clock)>& frame);

 private:
  static void PostMix(void* self, uint8_t* stream, int length);

  bool opened_ = false;
  std::atomic<int> tag_{0};
  mutable std::mutex mutex_;
  std::vector<MixedBuffer> buffers_;
};

}  // namespace lumen::sound_test

namespace lumen::sound_test {

// The largest sample magnitude of a buffer (0 for digital silence).
int Peak(const MixedBuffer& buffer);
// The 440 Hz-style level of a captured buffer in one channel (0 left, 1 right).
double Level(const MixedBuffer& buffer, double frequency, int channel);
// The buffers whose tag equals that of the `margin` buffers on either side:
// those mixed well clear of any change of the tested state.
std::vector<const MixedBuffer*> Settled(const std::vector<MixedBuffer>& buffers, int tag, size_t margin = 3);

// How often a looping tone was not heard: quiet buffers in all and among the last eight.
struct LoopGaps {
  size_t quiet = 0;
  size_t quietAtEnd = 0;
};
LoopGaps CountLoopGaps(const std::vector<const MixedBuffer*>& heard, double frequency);
// The result points into `buffers`, which must outlive it.
std::vector<const MixedBuffer*> Settled(std::vector<MixedBuffer>&& buffers, int tag, size_t margin = 3) = delete;

}  // namespace lumen::sound_test

namespace lumen::sound_test {

// The settled buffers of `tag` (see Settled), in runs of consecutive buffers.
std::vector<std::vector<const MixedBuffer*>> SettledRuns(const std::vector<MixedBuffer>& buffers, int tag,
                                                         size_t margin = 3);

// Expects every settled run of `tag` to carry the tone at `frequency` (at
// least `level` in both channels). With `silentTailAllowed`, a run may end in
// digital silence (a sound that ran out before the frame loop saw its state
// change), but at most its second half; the first buffer of that tail may
// still hold the sound's last samples. Returns the number of runs.
size_t ExpectToneRuns(const std::vector<MixedBuffer>& buffers, int tag, double frequency, double level,
                      bool silentTailAllowed);

}  // namespace lumen::sound_test
