#include "platform/picture_decode.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <system_error>

#include "platform/dds.h"

namespace lumen {
namespace {

struct Size {
  uint32_t width = 0, height = 0;
};

uint32_t BigEndian16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t BigEndian32(const uint8_t* p) { return BigEndian16(p) << 16 | BigEndian16(p + 2); }
uint32_t LittleEndian16(const uint8_t* p) { return uint32_t(p[1]) << 8 | p[0]; }
uint32_t LittleEndian32(const uint8_t* p) { return LittleEndian16(p + 2) << 16 | LittleEndian16(p); }

// Walks the chunks: IHDR first, every chunk wholly inside the data, IEND at
// the end. This matters beyond tidiness: SDL_image's PNG reader ignores short
// reads, so a chunk running past the data makes libpng work on stale bytes and
// can keep it skipping "chunks" for a very long time.
std::optional<Size> PngSize(std::span<const uint8_t> d) {
  if (d.size() < 33 || BigEndian32(d.data() + 8) != 13 ||
      std::memcmp(d.data() + 12, "IHDR", 4) != 0) {
    return std::nullopt;
  }
  for (size_t at = 8; d.size() - at >= 12;) {
    const uint32_t length = BigEndian32(d.data() + at);
    if (length > 0x7FFFFFFFu || d.size() - at - 12 < length) return std::nullopt;
    if (std::memcmp(d.data() + at + 4, "IEND", 4) == 0) {
      return Size{BigEndian32(d.data() + 16), BigEndian32(d.data() + 20)};
    }
    at += 12 + size_t(length);
  }
  return std::nullopt;
}

// BITMAPCOREHEADER (12 bytes, 16-bit sizes) or BITMAPINFOHEADER and later
// (signed 32-bit sizes; a negative height means rows stored top down).
std::optional<Size> BmpSize(std::span<const uint8_t> d) {
  if (d.size() < 26) return std::nullopt;
  const uint32_t headerSize = LittleEndian32(d.data() + 14);
  if (headerSize == 12) return Size{LittleEndian16(d.data() + 18), LittleEndian16(d.data() + 20)};
  const int32_t width = int32_t(LittleEndian32(d.data() + 18));
  const int32_t height = int32_t(LittleEndian32(d.data() + 22));
  if (headerSize < 40 || width <= 0 || height == 0 || height == INT32_MIN) return std::nullopt;
  return Size{uint32_t(width), uint32_t(std::abs(height))};
}

// Walks the marker segments up to the first start-of-frame.
std::optional<Size> JpegSize(std::span<const uint8_t> d) {
  size_t at = 2;
  while (at + 4 <= d.size()) {
    if (d[at] != 0xFF) return std::nullopt;
    const uint8_t marker = d[at + 1];
    if (marker == 0xFF) {  // fill byte before a marker
      ++at;
      continue;
    }
    if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;  // markers without a segment
      continue;
    }
    if (marker == 0xD9 || marker == 0xDA) return std::nullopt;  // no frame before the data
    const size_t length = BigEndian16(&d[at + 2]);
    if (length < 2) return std::nullopt;
    const bool startOfFrame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 &&
                              marker != 0xC8 && marker != 0xCC;
    if (startOfFrame) {
      if (length < 7 || at + 9 > d.size()) return std::nullopt;
      return Size{BigEndian16(&d[at + 7]), BigEndian16(&d[at + 5])};
    }
    at += 2 + length;
  }
  return std::nullopt;
}

bool WithinLimits(Size s) {
  return s.width > 0 && s.height > 0 && s.width <= kMaxPictureSide &&
         s.height <= kMaxPictureSide && uint64_t(s.width) * s.height <= kMaxPicturePixels;
}

struct SurfaceDeleter {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// IMG_Init is not thread-safe; the loaders only read its state once it is set.
void InitImageLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { IMG_Init(IMG_INIT_JPG | IMG_INIT_PNG); });
}

std::optional<Image> DecodeWithSdl(std::span<const uint8_t> bytes, const char* type,
                                   Size expected) {
  InitImageLibrary();
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), int(bytes.size()));
  if (!rw) return std::nullopt;
  SurfacePtr decoded(IMG_LoadTyped_RW(rw, /*freesrc=*/1, type));
  if (!decoded || decoded->w != int(expected.width) || decoded->h != int(expected.height)) {
    return std::nullopt;
  }
  // BGRA32 names the byte order, B, G, R, A in memory on every host; sources
  // without alpha come out with A = 255.
  Image image{expected.width, expected.height, D3DFMT_A8R8G8B8, {}};
  const int pitch = int(image.width) * 4;
  image.pixels.resize(size_t(pitch) * image.height);
  // Direct conversion into our pixels when the surface is plain pixels; palette
  // pictures and colour keys (PNG tRNS) go through a converted surface, which
  // turns the key into alpha.
  SDL_Surface* source = decoded.get();
  SurfacePtr converted;
  if (SDL_ISPIXELFORMAT_INDEXED(source->format->format) || SDL_HasColorKey(source)) {
    converted.reset(SDL_ConvertSurfaceFormat(source, SDL_PIXELFORMAT_BGRA32, 0));
    if (!converted) return std::nullopt;
    source = converted.get();
  }
  if (SDL_MUSTLOCK(source) && SDL_LockSurface(source) != 0) return std::nullopt;
  const int result = SDL_ConvertPixels(source->w, source->h, source->format->format,
                                       source->pixels, source->pitch, SDL_PIXELFORMAT_BGRA32,
                                       image.pixels.data(), pitch);
  if (SDL_MUSTLOCK(source)) SDL_UnlockSurface(source);
  if (result != 0) return std::nullopt;
  return image;
}

}  // namespace

PictureFileFormat DetectPictureFormat(std::span<const uint8_t> b) {
  static constexpr uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (b.size() >= 8 && std::memcmp(b.data(), kPng, 8) == 0) return PictureFileFormat::Png;
  if (b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) {
    return PictureFileFormat::Jpeg;
  }
  if (b.size() >= 2 && b[0] == 'B' && b[1] == 'M') return PictureFileFormat::Bmp;
  if (IsDds(b)) return PictureFileFormat::Dds;
  return PictureFileFormat::Unknown;
}

std::optional<DecodedPicture> DecodePicture(std::span<const uint8_t> bytes) {
  if (bytes.size() > kMaxPictureFileBytes) return std::nullopt;
  const PictureFileFormat format = DetectPictureFormat(bytes);

  if (format == PictureFileFormat::Dds) {
    std::optional<DdsPicture> dds = DecodeDds(bytes);
    if (!dds) return std::nullopt;
    DecodedPicture result;
    result.sourceWidth = dds->image.width;
    result.sourceHeight = dds->image.height;
    result.mipLevels = dds->mipLevels;
    result.fileFormat = format;
    result.image = std::move(dds->image);
    return result;
  }

  std::optional<Size> size;
  const char* sdlType = nullptr;
  switch (format) {
    case PictureFileFormat::Png:
      size = PngSize(bytes);
      sdlType = "PNG";
      break;
    case PictureFileFormat::Jpeg:
      size = JpegSize(bytes);
      sdlType = "JPG";
      break;
    case PictureFileFormat::Bmp:
      size = BmpSize(bytes);
      sdlType = "BMP";
      break;
    default:
      return std::nullopt;
  }
  if (!size || !WithinLimits(*size)) return std::nullopt;
  std::optional<Image> image = DecodeWithSdl(bytes, sdlType, *size);
  if (!image) return std::nullopt;
  DecodedPicture result;
  result.image = std::move(*image);
  result.sourceWidth = size->width;
  result.sourceHeight = size->height;
  result.fileFormat = format;
  return result;
}

std::optional<DecodedPicture> DecodePictureFile(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec) || ec) return std::nullopt;
  const uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec || size > kMaxPictureFileBytes) return std::nullopt;

  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<uint8_t> bytes(size);
  in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size));
  if (in.gcount() != std::streamsize(size)) return std::nullopt;
  return DecodePicture(bytes);
}

}  // namespace lumen
