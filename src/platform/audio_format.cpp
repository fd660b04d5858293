#include "platform/audio_format.h"

#include <algorithm>
#include <cstring>

namespace lumen {
namespace {

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
bool Tag(const uint8_t* p, const char* fourcc) { return std::memcmp(p, fourcc, 4) == 0; }

// --- MPEG audio frame headers ---

struct FrameHeader {
  uint32_t length = 0;      // bytes, header included
  uint32_t samples = 0;     // per channel
  uint32_t sampleRate = 0;
  uint32_t sideInfoBytes = 0;  // layer III only
};

std::optional<FrameHeader> ParseFrameHeader(const uint8_t* p) {
  if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return std::nullopt;
  const int version = (p[1] >> 3) & 3;  // 0 MPEG 2.5, 1 reserved, 2 MPEG 2, 3 MPEG 1
  const int layer = (p[1] >> 1) & 3;    // 1 layer III, 2 layer II, 3 layer I
  const int bitrateIndex = p[2] >> 4;
  const int rateIndex = (p[2] >> 2) & 3;
  const uint32_t padding = (p[2] >> 1) & 1;
  const bool mono = (p[3] >> 6) == 3;
  // Free-format streams (index 0) carry no frame length; they are refused.
  if (version == 1 || layer == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) return std::nullopt;
  static constexpr uint16_t kBitrates[2][3][15] = {
      // MPEG 1: layer I, II, III
      {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
       {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
       {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
      // MPEG 2 and 2.5: layer I, II, III
      {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
       {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
       {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
  static constexpr uint32_t kRates[3] = {44100, 48000, 32000};
  const bool mpeg1 = version == 3;
  const int layerIndex = 3 - layer;  // 0 layer I, 1 layer II, 2 layer III
  const uint32_t bitrate = kBitrates[mpeg1 ? 0 : 1][layerIndex][bitrateIndex] * 1000u;
  const uint32_t rate = kRates[rateIndex] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
  FrameHeader h;
  h.sampleRate = rate;
  if (layerIndex == 0) {
    h.samples = 384;
    h.length = (12 * bitrate / rate + padding) * 4;
  } else if (layerIndex == 1) {
    h.samples = 1152;
    h.length = 144 * bitrate / rate + padding;
  } else {
    h.samples = mpeg1 ? 1152 : 576;
    h.length = (mpeg1 ? 144 : 72) * bitrate / rate + padding;
    h.sideInfoBytes = mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
  }
  if (h.length < 4) return std::nullopt;
  return h;
}

// The size of the ID3v2 tags at the start, if any (each: 10-byte header,
// synch-safe size, optional 10-byte footer).
size_t Id3v2Size(std::span<const uint8_t> b) {
  size_t at = 0;
  while (b.size() - at >= 10 && std::memcmp(&b[at], "ID3", 3) == 0) {
    const uint8_t* p = &b[at];
    if ((p[6] | p[7] | p[8] | p[9]) & 0x80) break;  // not synch-safe: not a tag
    const size_t size = size_t{p[6]} << 21 | size_t{p[7]} << 14 | size_t{p[8]} << 7 | p[9];
    const size_t footer = (p[5] & 0x10) ? 10 : 0;
    if (size + footer > b.size() - at - 10) return b.size();
    at += 10 + size + footer;
  }
  return at;
}

bool IsMetadataFrame(const uint8_t* frame, const FrameHeader& h) {
  const size_t at = 4 + h.sideInfoBytes;
  if (h.sideInfoBytes != 0 && at + 4 <= h.length && (Tag(frame + at, "Xing") || Tag(frame + at, "Info")))
    return true;
  return 36 + 4 <= h.length && Tag(frame + 36, "VBRI");
}

// A frame at `at` whose successor is also a frame (or which ends the data).
bool IsFrameRun(std::span<const uint8_t> b, size_t at) {
  if (b.size() - at < 4) return false;
  const auto h = ParseFrameHeader(&b[at]);
  if (!h || h->length > b.size() - at) return false;
  const size_t next = at + h->length;
  if (next == b.size()) return true;
  return b.size() - next >= 4 && ParseFrameHeader(&b[next]).has_value();
}

size_t FirstFrame(std::span<const uint8_t> b) {
  for (size_t at = Id3v2Size(b); at + 4 <= b.size(); ++at)
    if (IsFrameRun(b, at)) return at;
  return b.size();
}

}  // namespace

SoundFileKind SniffSoundFile(std::span<const uint8_t> bytes) {
  if (bytes.size() >= 12 && Tag(bytes.data(), "RIFF") && Tag(bytes.data() + 8, "WAVE")) return SoundFileKind::kWav;
  if (bytes.size() >= 10 && std::memcmp(bytes.data(), "ID3", 3) == 0) return SoundFileKind::kMp3;
  if (bytes.size() >= 4 && IsFrameRun(bytes, 0)) return SoundFileKind::kMp3;
  return SoundFileKind::kUnknown;
}

std::optional<WavLayout> ParseWav(std::span<const uint8_t> b) {
  if (SniffSoundFile(b) != SoundFileKind::kWav) return std::nullopt;
  // The RIFF size may lie; the chunks are read within the bytes present.
  const uint64_t riffEnd = std::min<uint64_t>(b.size(), uint64_t{Le32(&b[4])} + 8);
  WavLayout wav;
  bool haveFormat = false, haveData = false;
  uint64_t at = 12;
  while (at + 8 <= riffEnd && !(haveFormat && haveData)) {
    const uint8_t* chunk = &b[at];
    const uint64_t size = Le32(chunk + 4);
    const uint64_t body = at + 8;
    const uint64_t present = riffEnd - body;
    if (Tag(chunk, "fmt ") && !haveFormat) {
      if (size < 16 || size > present) return std::nullopt;
      const uint8_t* f = &b[body];
      wav.formatOffset = static_cast<size_t>(body);
      wav.formatSize = static_cast<uint32_t>(size);
      wav.formatTag = Le16(f);
      wav.channels = Le16(f + 2);
      wav.samplesPerSecond = Le32(f + 4);
      wav.averageBytesPerSecond = Le32(f + 8);
      wav.blockAlign = Le16(f + 12);
      wav.bitsPerSample = Le16(f + 14);
      wav.encoding = wav.formatTag;
      if (wav.formatTag == kWavExtensible) {
        // cbSize (22), valid bits, channel mask, then the sub-format GUID,
        // whose first two bytes are a format tag for the standard base GUID.
        static constexpr uint8_t kBaseGuid[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                  0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        const bool extended = size >= 40 && Le16(f + 16) >= 22 && std::memcmp(f + 26, kBaseGuid, 14) == 0;
        wav.encoding = extended ? Le16(f + 24) : 0;
      }
      haveFormat = true;
    } else if (Tag(chunk, "data") && !haveData) {
      wav.dataOffset = static_cast<size_t>(body);
      wav.dataSize = static_cast<uint32_t>(std::min(size, present));
      haveData = true;
    }
    at = body + size + (size & 1);  // chunks are padded to an even size
  }
  if (!haveFormat || !haveData || wav.averageBytesPerSecond == 0) return std::nullopt;
  return wav;
}

bool WavIsLinear(const WavLayout& wav) { return wav.encoding == kWavPcm || wav.encoding == kWavFloat; }

uint64_t WavFrames(const WavLayout& wav) {
  if (wav.channels == 0 || wav.blockAlign == 0) return 0;
  if (wav.encoding == kWavMsAdpcm || wav.encoding == kWavImaAdpcm) return uint64_t{wav.dataSize} * 2 / wav.channels;
  return wav.dataSize / wav.blockAlign;
}

WavCheck CheckWav(const WavLayout& wav, int64_t maxSeconds) {
  const uint32_t channels = wav.channels, bits = wav.bitsPerSample, align = wav.blockAlign;
  switch (wav.encoding) {
    case kWavPcm: case kWavFloat: case kWavALaw: case kWavMuLaw: case kWavMsAdpcm: case kWavImaAdpcm: break;
    default: return WavCheck::kEncoding;
  }
  // Before any arithmetic with the channel count (a block size is divided by it).
  if (channels == 0 || channels > kMaxWavChannels) return WavCheck::kChannels;
  bool bitsFit = false;
  bool alignFits = false;
  switch (wav.encoding) {
    case kWavPcm:
      bitsFit = bits == 8 || bits == 16 || bits == 24 || bits == 32;
      alignFits = align == channels * bits / 8;
      break;
    case kWavFloat:
      bitsFit = bits == 32;
      alignFits = align == channels * 4;
      break;
    case kWavALaw:
    case kWavMuLaw:
      bitsFit = bits == 8;
      alignFits = align == channels;
      break;
    case kWavMsAdpcm:
      // A block starts with 7 header bytes a channel and holds whole samples after them.
      bitsFit = bits == 4;
      alignFits = align >= 7 * channels + channels;
      break;
    case kWavImaAdpcm:
      // 4 header bytes a channel, then groups of 4 bytes a channel.
      bitsFit = bits == 4;
      alignFits = align >= 8 * channels && align % (4 * channels) == 0;
      break;
    default:
      return WavCheck::kEncoding;
  }
  if (wav.samplesPerSecond < kMinWavRate || wav.samplesPerSecond > kMaxWavRate) return WavCheck::kRate;
  if (!bitsFit) return WavCheck::kSampleBits;
  if (!alignFits) return WavCheck::kBlockAlign;
  if (WavFrames(wav) > uint64_t(maxSeconds) * wav.samplesPerSecond) return WavCheck::kTooLong;
  return WavCheck::kOk;
}

const char* WavCheckText(WavCheck check) {
  switch (check) {
    case WavCheck::kOk: return "playable";
    case WavCheck::kEncoding: return "an encoding other than PCM, float, A-law, mu-law or ADPCM";
    case WavCheck::kChannels: return "no channels or more than 8";
    case WavCheck::kRate: return "a sample rate outside 1000..384000 Hz";
    case WavCheck::kSampleBits: return "a sample size its encoding does not use";
    case WavCheck::kBlockAlign: return "a frame size that does not fit its channels and samples";
    case WavCheck::kTooLong: return "longer than a sound may play";
  }
  return "unknown";
}

uint32_t WavDurationHundredths(const WavLayout& wav) {
  const double seconds100 = static_cast<double>(wav.dataSize) * 100.0 / wav.averageBytesPerSecond;
  return static_cast<uint32_t>(seconds100 + 0.5);
}

std::optional<Mp3Scan> ScanMp3(std::span<const uint8_t> b) {
  size_t at = FirstFrame(b);
  if (at >= b.size()) return std::nullopt;
  Mp3Scan scan;
  bool first = true;
  bool oneRate = true;
  // The stream ends at the first position that does not hold a whole frame
  // (an ID3v1 tag, padding or damage).
  while (b.size() - at >= 4) {
    const auto h = ParseFrameHeader(&b[at]);
    if (!h || h->length > b.size() - at) break;
    if (!(first && IsMetadataFrame(&b[at], *h))) {
      if (scan.sampleRate == 0) scan.sampleRate = h->sampleRate;
      oneRate = oneRate && h->sampleRate == scan.sampleRate;
      ++scan.frames;
      scan.samples += h->samples;
      scan.durationHundredNs += int64_t{h->samples} * 10'000'000 / h->sampleRate;
    }
    first = false;
    at += h->length;
  }
  if (scan.frames == 0) return std::nullopt;
  // One rate throughout (the usual case): time the whole run at once rather
  // than summing per-frame truncations.
  if (oneRate) scan.durationHundredNs = static_cast<int64_t>(scan.samples * 10'000'000 / scan.sampleRate);
  return scan;
}

std::optional<int64_t> SoundFileDurationHundredNs(std::span<const uint8_t> bytes) {
  switch (SniffSoundFile(bytes)) {
    case SoundFileKind::kWav:
      if (const auto wav = ParseWav(bytes))
        return static_cast<int64_t>(uint64_t{wav->dataSize} * 10'000'000 / wav->averageBytesPerSecond);
      return std::nullopt;
    case SoundFileKind::kMp3:
      if (const auto scan = ScanMp3(bytes)) return scan->durationHundredNs;
      return std::nullopt;
    case SoundFileKind::kUnknown:
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace lumen
