#include "platform/sound_decoder.h"

#include <SDL2/SDL.h>
#include <mpg123.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/audio_format.h"

namespace lumen {

int SoundSinkFormat::FrameBytes() const { return channels * static_cast<int>(SDL_AUDIO_BITSIZE(sdlFormat) / 8); }

// Samples in the file's own rate and channels, in an SDL format.
class SoundDecoder::Source {
 public:
  virtual ~Source() = default;
  // Up to `size` bytes of whole frames; 0 at the end.
  virtual size_t Read(uint8_t* out, size_t size) = 0;
  virtual bool Rewind() = 0;

  SDL_AudioFormat format = 0;
  int channels = 0;
  int rate = 0;
  uint64_t frames = 0;
  int FrameBytes() const { return channels * static_cast<int>(SDL_AUDIO_BITSIZE(format) / 8); }
};

namespace {

// PCM and float samples as the file stores them; 24-bit samples, which SDL's
// converter does not take, are widened to 32 bits on the way.
class LinearSource final : public SoundDecoder::Source {
 public:
  LinearSource(std::span<const uint8_t> samples, int bitsPerSample, bool isFloat, int channelCount, int sampleRate)
      : bytesPerSample_(bitsPerSample / 8) {
    channels = channelCount;
    rate = sampleRate;
    switch (bitsPerSample) {
      case 8: format = AUDIO_U8; break;
      case 16: format = AUDIO_S16LSB; break;
      default: format = isFloat ? AUDIO_F32LSB : AUDIO_S32LSB; break;
    }
    const size_t stored = size_t(bytesPerSample_) * size_t(channels);
    samples_ = samples.first(samples.size() - samples.size() % stored);
    frames = samples_.size() / stored;
  }

  size_t Read(uint8_t* out, size_t size) override {
    const size_t outFrame = size_t(FrameBytes());
    const size_t storedFrame = size_t(bytesPerSample_) * size_t(channels);
    const size_t count = std::min(size / outFrame, (samples_.size() - at_) / storedFrame);
    const uint8_t* in = samples_.data() + at_;
    if (bytesPerSample_ != 3) {
      std::memcpy(out, in, count * storedFrame);
    } else {
      for (size_t i = 0; i < count * size_t(channels); ++i, in += 3, out += 4) {
        out[0] = 0;
        out[1] = in[0];
        out[2] = in[1];
        out[3] = in[2];
      }
    }
    at_ += count * storedFrame;
    return count * outFrame;
  }

  bool Rewind() override {
    at_ = 0;
    return true;
  }

 private:
  std::span<const uint8_t> samples_;
  int bytesPerSample_;
  size_t at_ = 0;
};

// A-law, mu-law and ADPCM files, expanded whole by SDL's WAV reader. SDL
// trusts a data chunk's stated size (and a "fact" chunk's sample count) and
// allocates that much before reading, so it is handed a file rebuilt from
// the checked layout: the format chunk and the data actually present.
class ExpandedWavSource final : public SoundDecoder::Source {
 public:
  static std::unique_ptr<ExpandedWavSource> Open(std::span<const uint8_t> bytes, const WavLayout& wav) {
    std::vector<uint8_t> file;
    auto put = [&](const char* tag, uint32_t size) {
      file.insert(file.end(), tag, tag + 4);
      for (int i = 0; i < 4; ++i) file.push_back(static_cast<uint8_t>(size >> (8 * i)));
    };
    const uint32_t formatPadded = wav.formatSize + (wav.formatSize & 1);
    file.reserve(size_t(12) + 8 + formatPadded + 8 + wav.dataSize);
    put("RIFF", 4 + 8 + formatPadded + 8 + wav.dataSize);
    file.insert(file.end(), {'W', 'A', 'V', 'E'});
    put("fmt ", wav.formatSize);
    const auto format = bytes.subspan(wav.formatOffset, wav.formatSize);
    file.insert(file.end(), format.begin(), format.end());
    if (wav.formatSize & 1) file.push_back(0);
    put("data", wav.dataSize);
    const auto data = bytes.subspan(wav.dataOffset, wav.dataSize);
    file.insert(file.end(), data.begin(), data.end());

    SDL_RWops* rw = SDL_RWFromConstMem(file.data(), static_cast<int>(file.size()));
    if (!rw) return nullptr;
    SDL_AudioSpec spec{};
    Uint8* buffer = nullptr;
    Uint32 length = 0;
    if (!SDL_LoadWAV_RW(rw, 1, &spec, &buffer, &length)) return nullptr;
    auto source = std::unique_ptr<ExpandedWavSource>(new ExpandedWavSource(buffer));
    source->format = spec.format;
    source->channels = spec.channels;
    source->rate = spec.freq;
    if (source->channels <= 0 || source->FrameBytes() <= 0) return nullptr;
    source->frames = length / uint32_t(source->FrameBytes());
    return source;
  }
  ~ExpandedWavSource() override { SDL_FreeWAV(buffer_); }

  size_t Read(uint8_t* out, size_t size) override {
    const size_t frame = size_t(FrameBytes());
    const size_t count = std::min(size / frame, size_t(frames) - at_ / frame) * frame;
    std::memcpy(out, buffer_ + at_, count);
    at_ += count;
    return count;
  }
  bool Rewind() override {
    at_ = 0;
    return true;
  }

 private:
  explicit ExpandedWavSource(Uint8* buffer) : buffer_(buffer) {}
  Uint8* buffer_;
  size_t at_ = 0;
};

// MP3 through libmpg123 in feed mode: the file's bytes are handed over a
// slice at a time, so the decoder never holds more than a slice of input.
class Mp3Source final : public SoundDecoder::Source {
 public:
  static std::unique_ptr<Mp3Source> Open(std::span<const uint8_t> bytes, uint64_t scannedFrames) {
    static std::once_flag once;
    std::call_once(once, [] { mpg123_init(); });
    int error = MPG123_OK;
    mpg123_handle* handle = mpg123_new(nullptr, &error);
    if (!handle) return nullptr;
    auto source = std::unique_ptr<Mp3Source>(new Mp3Source(handle, bytes));
    mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    // Every rate at its own speed, 16-bit; SDL converts rates and channels.
    mpg123_format_none(handle);
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i) mpg123_format(handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (!source->Restart()) return nullptr;
    source->frames = scannedFrames;
    return source;
  }
  ~Mp3Source() override { mpg123_delete(handle_); }

  size_t Read(uint8_t* out, size_t size) override {
    size -= size % size_t(FrameBytes());
    size_t total = 0;
    int idle = 0;
    while (total < size && !finished_) {
      size_t done = 0;
      const int result = Pump(out + total, size - total, &done);
      total += done;
      if (result == MPG123_NEW_FORMAT) {
        // A stream that changes its rate or channels midway ends there.
        if (!SameFormat()) finished_ = true;
      } else if (result != MPG123_OK && result != MPG123_NEED_MORE) {
        finished_ = true;  // the end, or damage the decoder cannot pass
      } else if (done == 0 && ++idle > 64) {
        finished_ = true;
      }
    }
    return total;
  }

  bool Rewind() override { return Restart() && SameFormat(); }

 private:
  static constexpr size_t kFeedBytes = 16 * 1024;

  Mp3Source(mpg123_handle* handle, std::span<const uint8_t> bytes) : handle_(handle), bytes_(bytes) {}

  // Reads decoded bytes, feeding input as the decoder asks; MPG123_DONE once
  // every byte was fed and nothing more comes out.
  int Pump(uint8_t* out, size_t size, size_t* done) {
    for (;;) {
      const int result = mpg123_read(handle_, out, size, done);
      if (result != MPG123_NEED_MORE || *done != 0) return result;
      if (fed_ == bytes_.size()) return MPG123_DONE;
      const size_t slice = std::min(kFeedBytes, bytes_.size() - fed_);
      if (mpg123_feed(handle_, bytes_.data() + fed_, slice) != MPG123_OK) return MPG123_ERR;
      fed_ += slice;
    }
  }

  // Opens the stream again and reads up to its first format.
  bool Restart() {
    if (mpg123_open_feed(handle_) != MPG123_OK) return false;
    fed_ = 0;
    finished_ = false;
    uint8_t none[4];
    size_t done = 0;
    if (Pump(none, 0, &done) != MPG123_NEW_FORMAT) return false;
    long sampleRate = 0;
    int channelCount = 0, encoding = 0;
    if (mpg123_getformat(handle_, &sampleRate, &channelCount, &encoding) != MPG123_OK) return false;
    if (encoding != MPG123_ENC_SIGNED_16 || channelCount < 1 || channelCount > 2) return false;
    if (format == 0) {
      format = AUDIO_S16SYS;
      rate = static_cast<int>(sampleRate);
      channels = channelCount;
    }
    return true;
  }

  bool SameFormat() {
    long sampleRate = 0;
    int channelCount = 0, encoding = 0;
    if (mpg123_getformat(handle_, &sampleRate, &channelCount, &encoding) != MPG123_OK) return false;
    return sampleRate == rate && channelCount == channels && encoding == MPG123_ENC_SIGNED_16;
  }

  mpg123_handle* handle_;
  std::span<const uint8_t> bytes_;
  size_t fed_ = 0;
  bool finished_ = false;
};

}  // namespace

void SoundDecoder::StreamDeleter::operator()(void* stream) const {
  SDL_FreeAudioStream(static_cast<SDL_AudioStream*>(stream));
}

SoundDecoder::SoundDecoder(std::unique_ptr<Source> source, const SoundSinkFormat& sink)
    : source_(std::move(source)), sink_(sink), sourceRate_(source_->rate), sourceFrames_(source_->frames) {}

SoundDecoder::~SoundDecoder() = default;

std::unique_ptr<SoundDecoder> SoundDecoder::Open(std::span<const uint8_t> bytes, const SoundSinkFormat& sink,
                                                 int64_t maxSeconds, size_t maxExpandedBytes) {
  if (sink.channels <= 0 || sink.frequency <= 0 || sink.FrameBytes() <= 0) return nullptr;
  // SDL's readers take an int size.
  if (bytes.empty() || bytes.size() > size_t(INT32_MAX)) return nullptr;
  std::unique_ptr<Source> source;
  switch (SniffSoundFile(bytes)) {
    case SoundFileKind::kWav: {
      const auto wav = ParseWav(bytes);
      if (!wav || CheckWav(*wav, maxSeconds) != WavCheck::kOk) return nullptr;
      if (WavIsLinear(*wav)) {
        source = std::make_unique<LinearSource>(bytes.subspan(wav->dataOffset, wav->dataSize), wav->bitsPerSample,
                                                wav->encoding == kWavFloat, wav->channels,
                                                static_cast<int>(wav->samplesPerSecond));
      } else if (WavFrames(*wav) * wav->channels * 2 <= maxExpandedBytes) {  // expanded to 16 bits
        source = ExpandedWavSource::Open(bytes, *wav);
        // What SDL expanded must agree with what the layout promised.
        if (source && (source->rate != static_cast<int>(wav->samplesPerSecond) || source->frames > WavFrames(*wav)))
          source.reset();
      }
      break;
    }
    case SoundFileKind::kMp3: {
      const auto scan = ScanMp3(bytes);
      if (!scan || scan->durationHundredNs > maxSeconds * 10'000'000) return nullptr;
      source = Mp3Source::Open(bytes, scan->samples);
      break;
    }
    case SoundFileKind::kUnknown:
      break;
  }
  if (!source || source->frames == 0) return nullptr;
  auto decoder = std::unique_ptr<SoundDecoder>(new SoundDecoder(std::move(source), sink));
  if (!decoder->Start()) return nullptr;
  return decoder;
}

bool SoundDecoder::Start() {
  SDL_AudioStream* stream = SDL_NewAudioStream(source_->format, static_cast<Uint8>(source_->channels), source_->rate,
                                               sink_.sdlFormat, static_cast<Uint8>(sink_.channels), sink_.frequency);
  stream_.reset(stream);
  return stream != nullptr;
}

size_t SoundDecoder::Read(uint8_t* out, size_t size) {
  auto* stream = static_cast<SDL_AudioStream*>(stream_.get());
  const size_t frameBytes = size_t(sink_.FrameBytes());
  size -= size % frameBytes;
  size_t total = 0;
  // A few kilobytes: the mixer thread calls this, so nothing large is allocated.
  alignas(8) uint8_t buffer[4096];
  while (total < size && !ended_) {
    size_t wanted = size - total;
    if (drained_) wanted = std::min(wanted, size_t(outputLimit_ - framesOut_) * frameBytes);
    const int got = wanted ? SDL_AudioStreamGet(stream, out + total, static_cast<int>(wanted)) : 0;
    if (got < 0) {
      ended_ = true;
      break;
    }
    total += size_t(got);
    framesOut_ += uint64_t(got) / frameBytes;
    if (total == size) break;
    if (drained_) {
      if (got == 0) ended_ = true;
      continue;
    }
    // No more input than the rest of the request needs, so a heavily
    // upsampled source does not pile up converted samples.
    const size_t sourceFrame = size_t(source_->FrameBytes());
    const size_t needed = ((size - total) / frameBytes * size_t(source_->rate) / size_t(sink_.frequency) + 64) * sourceFrame;
    const size_t read = source_->Read(buffer, std::min(sizeof buffer, needed));
    if (read != 0 && SDL_AudioStreamPut(stream, buffer, static_cast<int>(read)) == 0) {
      framesIn_ += read / sourceFrame;
      continue;
    }
    // The end. The stream keeps the resampler's last input frames back, and
    // a flush does not always release them: silence pushes them through, and
    // the output stops at the length of the input.
    std::memset(buffer, source_->format == AUDIO_U8 ? 0x80 : 0, sizeof buffer);
    const size_t padFrames = 2048 * size_t(std::max(1, source_->rate / sink_.frequency + 1));
    for (size_t padded = 0; padded < padFrames * sourceFrame;) {
      const size_t piece = sizeof buffer - sizeof buffer % sourceFrame;
      if (SDL_AudioStreamPut(stream, buffer, static_cast<int>(piece)) != 0) break;
      padded += piece;
    }
    SDL_AudioStreamFlush(stream);
    outputLimit_ = (framesIn_ * uint64_t(sink_.frequency) + uint64_t(source_->rate) - 1) / uint64_t(source_->rate);
    drained_ = true;
  }
  return total;
}

bool SoundDecoder::Rewind() {
  SDL_AudioStreamClear(static_cast<SDL_AudioStream*>(stream_.get()));
  drained_ = false;
  framesIn_ = framesOut_ = outputLimit_ = 0;
  ended_ = !source_->Rewind();
  return !ended_;
}

}  // namespace lumen
