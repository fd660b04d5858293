// Sound files decoded piece by piece into the output format: PCM and float
// WAV read straight from the file's bytes, MP3 through libmpg123, and the
// other WAV encodings (A-law, mu-law, ADPCM) expanded by SDL first. Rates and
// channels are converted by an SDL_AudioStream, so no step ever holds more
// than a few kilobytes beyond what its caller asks for, whatever the file's
// length or rate, except the expanded WAV encodings, which hold the file's
// samples at their own rate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace lumen {

// The format decoded samples come out in.
struct SoundSinkFormat {
  uint16_t sdlFormat = 0;  // an SDL_AudioFormat (AUDIO_S16SYS for the mixer)
  int channels = 0;
  int frequency = 0;
  int FrameBytes() const;
};

class SoundDecoder {
 public:
  // Null for bytes that are not a WAV or MP3 file this layer accepts: a WAV
  // file must pass CheckWav with `maxSeconds`, an MP3 stream last no longer.
  // The bytes must outlive the decoder. The WAV encodings that are expanded
  // whole first open only when their expanded samples take at most
  // `maxExpandedBytes` (0: never).
  static std::unique_ptr<SoundDecoder> Open(std::span<const uint8_t> bytes, const SoundSinkFormat& sink,
                                            int64_t maxSeconds, size_t maxExpandedBytes);
  virtual ~SoundDecoder();
  SoundDecoder(const SoundDecoder&) = delete;
  SoundDecoder& operator=(const SoundDecoder&) = delete;

  // Up to `size` bytes (whole frames) of decoded sound; fewer only at the end.
  size_t Read(uint8_t* out, size_t size);
  // Starts again from the first sample; false when the file cannot be reopened.
  bool Rewind();
  bool Ended() const { return ended_; }

  // The source's own rate and the frames it holds as far as its headers tell
  // (MP3: every frame's samples, encoder delay included).
  int SourceRate() const { return sourceRate_; }
  uint64_t SourceFrames() const { return sourceFrames_; }

  class Source;

 private:
  SoundDecoder(std::unique_ptr<Source> source, const SoundSinkFormat& sink);
  bool Start();

  std::unique_ptr<Source> source_;
  SoundSinkFormat sink_;
  struct StreamDeleter {
    void operator()(void* stream) const;
  };
  std::unique_ptr<void, StreamDeleter> stream_;  // SDL_AudioStream
  int sourceRate_ = 0;
  uint64_t sourceFrames_ = 0;
  uint64_t framesIn_ = 0;    // source frames put into the stream
  uint64_t framesOut_ = 0;   // frames read out of it
  uint64_t outputLimit_ = 0;  // once drained: the frames the input makes
  bool drained_ = false;  // the source gave its last sample and the stream was flushed
  bool ended_ = false;
};

}  // namespace lumen
