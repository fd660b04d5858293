// Feeds arbitrary bytes to the sound file readers: the WAV layout and its
// bounds, the MP3 frame scan, and the decoder that turns either into the
// mixer's format (libmpg123, SDL's WAV expansion and its rate converter).
// No audio device is needed: the decoder writes into memory.
#include <SDL2/SDL.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "platform/audio_format.h"
#include "platform/sound_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  lumen::SniffSoundFile(bytes);
  lumen::SoundFileDurationHundredNs(bytes);
  if (const auto wav = lumen::ParseWav(bytes)) {
    if (wav->dataOffset + wav->dataSize > size) std::abort();
    lumen::CheckWav(*wav, 4);
    lumen::WavFrames(*wav);
  }
  if (const auto scan = lumen::ScanMp3(bytes)) {
    if (scan->frames == 0 || scan->sampleRate == 0) std::abort();
  }
  // Short sounds only, so one input decodes in a few milliseconds.
  auto decoder = lumen::SoundDecoder::Open(bytes, {AUDIO_S16SYS, 2, 44100}, 4, 8u << 20);
  if (!decoder) return 0;
  std::vector<uint8_t> out(4096 * 4 + 3);  // an odd size: reads keep to whole frames
  size_t total = 0;
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t read; (read = decoder->Read(out.data(), out.size())) != 0;) {
      if (read % 4 != 0 || read > out.size()) std::abort();
      total += read;
      // 4 s is 0.7 MiB at 44.1 kHz stereo; an MP3 decoder that resyncs past
      // damage may find more frames than the scan, but not without bound.
      if (total > (size_t(64) << 20)) std::abort();
    }
    if (!decoder->Rewind()) break;
  }
  return 0;
}
