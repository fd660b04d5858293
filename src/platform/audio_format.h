// Sound files read from untrusted bytes: the kind of a file, the layout of a
// WAV file and the frames of an MP3 stream. Every read is bounded by the
// span; nothing here allocates in proportion to a stored size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace lumen {

enum class SoundFileKind { kUnknown, kWav, kMp3 };

// "RIFF....WAVE" is a WAV file; an ID3v2 tag or a run of valid MPEG audio
// frame headers is an MP3 file; anything else is unknown.
SoundFileKind SniffSoundFile(std::span<const uint8_t> bytes);

// The parts of a RIFF/WAVE file that size and time a sound.
struct WavLayout {
  uint16_t formatTag = 0;
  uint16_t channels = 0;
  uint32_t samplesPerSecond = 0;
  uint32_t averageBytesPerSecond = 0;
  uint16_t blockAlign = 0;
  uint16_t bitsPerSample = 0;
  size_t formatOffset = 0;  // of the format chunk's body
  uint32_t formatSize = 0;  // its length
  size_t dataOffset = 0;  // of the first sample byte
  uint32_t dataSize = 0;  // sample bytes present in the file
  // The sample encoding: formatTag, or for WAVE_FORMAT_EXTENSIBLE the tag its
  // sub-format GUID stands for (0 when the extension is missing or foreign).
  uint16_t encoding = 0;
};

// WAV encodings by their format tags.
inline constexpr uint16_t kWavPcm = 1, kWavMsAdpcm = 2, kWavFloat = 3, kWavALaw = 6, kWavMuLaw = 7,
                          kWavImaAdpcm = 0x11, kWavExtensible = 0xFFFE;

// Walks the chunks of the RIFF form "WAVE" and finds "fmt " and "data".
// A data chunk that claims more bytes than the file holds is cut to the
// bytes present. Fails without both chunks, with a format chunk shorter than
// 16 bytes, or with zero average bytes per second.
std::optional<WavLayout> ParseWav(std::span<const uint8_t> bytes);

// What a WAV file's layout allows before any sample is converted. Decoders
// and converters size their buffers from these fields; an absurd rate or
// frame size makes them overflow (a 100 Hz file asks the converter for a
// 441-fold buffer), so anything outside these bounds is never decoded.
inline constexpr uint32_t kMinWavRate = 1000;
inline constexpr uint32_t kMaxWavRate = 384000;
inline constexpr uint16_t kMaxWavChannels = 8;

enum class WavCheck { kOk, kEncoding, kChannels, kRate, kSampleBits, kBlockAlign, kTooLong };
// Accepts PCM (8, 16, 24, 32 bits), 32-bit float, A-law, mu-law, MS and IMA
// ADPCM with a block size that fits the channels, at kMinWavRate..kMaxWavRate
// with 1..kMaxWavChannels channels, holding at most `maxSeconds` of sound.
WavCheck CheckWav(const WavLayout& wav, int64_t maxSeconds);
const char* WavCheckText(WavCheck check);
// The frames the data holds; for ADPCM an upper bound (every sample in four bits).
uint64_t WavFrames(const WavLayout& wav);
// True for encodings whose samples are stored as they play (PCM and float).
bool WavIsLinear(const WavLayout& wav);

// The data's play time in hundredths of a second, rounded to the nearest:
// floor(dataSize * 100 / averageBytesPerSecond + 0.5).
uint32_t WavDurationHundredths(const WavLayout& wav);

// The MPEG audio frames of an MP3 stream (leading ID3v2 tags skipped; an
// Xing/Info/VBRI header frame, which carries no sound, not counted).
struct Mp3Scan {
  uint64_t frames = 0;
  uint64_t samples = 0;         // per channel
  uint32_t sampleRate = 0;      // of the first frame
  int64_t durationHundredNs = 0;  // sum of every frame's samples / its rate
};
// Fails when no run of at least two consecutive valid frames (or one frame
// filling the rest of the data) is found.
std::optional<Mp3Scan> ScanMp3(std::span<const uint8_t> bytes);

// A WAV or MP3 file's play time read from its layout, without decoding (for
// timing sounds while no output device is open), in units of 100 ns.
std::optional<int64_t> SoundFileDurationHundredNs(std::span<const uint8_t> bytes);

}  // namespace lumen
