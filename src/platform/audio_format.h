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
  size_t dataOffset = 0;  // of the first sample byte
  uint32_t dataSize = 0;  // sample bytes present in the file
};

// Walks the chunks of the RIFF form "WAVE" and finds "fmt " and "data".
// A data chunk that claims more bytes than the file holds is cut to the
// bytes present. Fails without both chunks, with a format chunk shorter than
// 16 bytes, or with zero average bytes per second.
std::optional<WavLayout> ParseWav(std::span<const uint8_t> bytes);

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
