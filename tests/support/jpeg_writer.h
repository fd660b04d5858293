// JPEG files for tests and benchmarks, written by libjpeg-turbo's encoder
// from tightly packed R, G, B rows.
#pragma once

#include <turbojpeg.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace lumen {

// Empty when the encoder fails. `subsampling` is a TJSAMP value (TJSAMP_GRAY
// gives a one-channel file), `flags` TJFLAG values (e.g. progressive).
inline std::vector<uint8_t> EncodeJpegRgb(const std::vector<uint8_t>& rgb, int width, int height, int quality,
                                          int subsampling = TJSAMP_420, int flags = 0) {
  std::unique_ptr<void, int (*)(tjhandle)> handle(tjInitCompress(), tjDestroy);
  if (!handle || rgb.size() != size_t(width) * size_t(height) * 3) return {};
  unsigned char* out = nullptr;
  unsigned long size = 0;
  if (tjCompress2(handle.get(), rgb.data(), width, 0, height, TJPF_RGB, &out, &size, subsampling, quality, flags) != 0) {
    tjFree(out);
    return {};
  }
  std::vector<uint8_t> bytes(out, out + size);
  tjFree(out);
  return bytes;
}

}  // namespace lumen
