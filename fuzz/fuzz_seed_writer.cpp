// fuzz_seed_writer DIR [dds]: writes every document fixture into DIR, or with
// "dds" a few small DirectDraw Surface pictures (which no tool on the machine
// writes).
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "scene/document_fixtures.h"

namespace {

// A path that cannot be opened leaves the stream failed, so the write does nothing and the result
// is false.
bool Write(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// Magic, the 124-byte header and the pixels of one level.
std::vector<uint8_t> Dds(uint32_t width, uint32_t height, uint32_t formatFlags, uint32_t fourCC, uint32_t bits,
                         const uint32_t masks[4], size_t pixelBytes) {
  // 4 bytes of magic and 124 of header; fields not put below stay zero.
  std::vector<uint8_t> out(128, 0);
  auto put = [&](size_t at, uint32_t v) {
    // Low byte first whatever the host's byte order: 124 is stored as 7C 00 00 00.
    for (int i = 0; i < 4; ++i) out[at + size_t(i)] = uint8_t(v >> (8 * i));
  };
  std::memcpy(out.data(), "DDS ", 4);
  put(4, 124);
  put(8, 0x1 | 0x2 | 0x4 | 0x1000);
  put(12, height);
  put(16, width);
  put(76, 32);
  put(80, formatFlags);
  put(84, fourCC);
  put(88, bits);
  for (int i = 0; i < 4; ++i) put(92 + size_t(i) * 4, masks[i]);
  put(108, 0x1000);
  // A byte pattern that varies from pixel to pixel: 0, 37, 74 and so on, wrapping at 256, so byte
  // 7 is 259 - 256 = 3.
  for (size_t i = 0; i < pixelBytes; ++i) out.push_back(uint8_t(i * 37));
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: fuzz_seed_writer DIR [dds]\n";
    return 2;
  }
  const std::string dir = argv[1];
  if (argc == 3 && std::string(argv[2]) == "dds") {
    const uint32_t argb[4] = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
    const uint32_t none[4] = {0, 0, 0, 0};
    const uint32_t rgb565[4] = {0xF800, 0x7E0, 0x1F, 0};
    // The last argument must match the format: 4 x 4 x 4 bytes = 64, 6 x 2 x 2 = 24, two 8-byte
    // DXT1 blocks = 16, one DXT5 block = 16. The first failed write skips the rest.
    const bool ok = Write(dir + "/argb_4x4.dds", Dds(4, 4, 0x41, 0, 32, argb, 64)) &&
                    Write(dir + "/rgb565_6x2.dds", Dds(6, 2, 0x40, 0, 16, rgb565, 24)) &&
                    Write(dir + "/dxt1_8x4.dds", Dds(8, 4, 0x4, 0x31545844, 0, none, 16)) &&
                    Write(dir + "/dxt5_4x4.dds", Dds(4, 4, 0x4, 0x35545844, 0, none, 16));
    return ok ? 0 : 1;
  }
  // A failed write ends the run with 1; fixtures already written stay in DIR.
  for (const auto& fixture : lumen::fixtures::AllFixtures()) {
    if (!Write(dir + "/" + fixture.name + ".qvd", fixture.bytes)) return 1;
  }
  return 0;
}
