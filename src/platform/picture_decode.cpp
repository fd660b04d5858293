#include "platform/picture_decode.h"

#include <SDL.h>
#include <SDL_image.h>
#include <png.h>
#include <turbojpeg.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <system_error>

#include "platform/dds.h"
#include "platform/webp_decode.h"

namespace lumen {
namespace {

using Size = PictureSize;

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

// The DDS header's height and width; DecodeDds checks the rest.
std::optional<Size> DdsSize(std::span<const uint8_t> d) {
  if (d.size() < 128) return std::nullopt;
  return Size{LittleEndian32(d.data() + 16), LittleEndian32(d.data() + 12)};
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

// The largest size libjpeg-turbo's scaling (by n/8) gives within maxSide.
std::optional<Size> JpegScaledSize(Size s, uint32_t maxSide) {
  int count = 0;
  const tjscalingfactor* factors = tjGetScalingFactors(&count);
  std::optional<Size> best;
  for (int i = 0; factors && i < count; ++i) {
    const tjscalingfactor f = factors[i];
    if (f.num > f.denom) continue;
    const Size scaled{uint32_t(TJSCALED(int(s.width), f)), uint32_t(TJSCALED(int(s.height), f))};
    if (scaled.width <= maxSide && scaled.height <= maxSide && (!best || scaled.width > best->width)) best = scaled;
  }
  return best;
}

// A JPEG decoded straight at a scaled size (see JpegScaledSize). Like
// libjpeg, compressed data cut short decodes to what is there.
std::optional<Image> DecodeJpegScaled(std::span<const uint8_t> bytes, Size source, Size target) {
  std::unique_ptr<void, int (*)(tjhandle)> handle(tjInitDecompress(), tjDestroy);
  if (!handle) return std::nullopt;
  // The decoder picks its scale from the frame it finds; it must be the one
  // our own walk found, or the output would not be the size allocated.
  int width = 0, height = 0, subsampling = 0, colourSpace = 0;
  if (tjDecompressHeader3(handle.get(), bytes.data(), static_cast<unsigned long>(bytes.size()), &width, &height,
                          &subsampling, &colourSpace) != 0 ||
      uint32_t(width) != source.width || uint32_t(height) != source.height) {
    return std::nullopt;
  }
  Image image{target.width, target.height, D3DFMT_A8R8G8B8, {}};
  image.pixels.resize(size_t(target.width) * target.height * 4);
  if (tjDecompress2(handle.get(), bytes.data(), static_cast<unsigned long>(bytes.size()), image.pixels.data(),
                    int(target.width), 0, int(target.height), TJPF_BGRA, 0) != 0 &&
      tjGetErrorCode(handle.get()) != TJERR_WARNING) {
    return std::nullopt;
  }
  return image;
}

// A non-interlaced PNG read row by row through libpng into the downscaler,
// so only a row of the full-size picture is ever in memory.
struct PngStream {
  std::span<const uint8_t> bytes;
  size_t at = 0;
  std::vector<uint8_t> row;
  std::optional<AreaDownscaler> scaler;
};

void ReadPngBytes(png_structp png, png_bytep out, png_size_t length) {
  auto* stream = static_cast<PngStream*>(png_get_io_ptr(png));
  if (stream->bytes.size() - stream->at < length) png_error(png, "cut short");
  std::memcpy(out, stream->bytes.data() + stream->at, length);
  stream->at += length;
}

void PngFailed(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarning(png_structp, png_const_charp) {}

std::optional<Image> DecodePngScaled(std::span<const uint8_t> bytes, Size source, Size target) {
  // Everything that outlives a failure lives on the heap behind pointers set
  // before setjmp, so the jump leaves nothing half-known on the stack.
  auto stream = std::make_unique<PngStream>();
  stream->bytes = bytes;
  stream->row.resize(size_t(source.width) * 4);
  stream->scaler.emplace(source, target);
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngFailed, PngWarning);
  if (!png) return std::nullopt;
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return std::nullopt;
  }
  png_set_user_limits(png, kMaxPictureSide, kMaxPictureSide);
  png_set_chunk_malloc_max(png, 8u << 20);  // text and other ancillary chunks
  png_set_read_fn(png, stream.get(), ReadPngBytes);
  png_read_info(png, info);
  if (png_get_image_width(png, info) != source.width || png_get_image_height(png, info) != source.height ||
      png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) {
    png_error(png, "unexpected header");
  }
  // Any layout to 8-bit B, G, R, A: palettes and tRNS to alpha, grey to
  // colour, 16 bits to 8, opaque pictures with A = 255.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_bgr(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != stream->row.size()) png_error(png, "unexpected row size");
  for (uint32_t y = 0; y < source.height; ++y) {
    png_read_row(png, stream->row.data(), nullptr);
    stream->scaler->AddRow(stream->row.data());
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return stream->scaler->Take();
}

// Any picture SDL_image reads, folded row by row into the downscaler: the
// decoded surface is at full size, but no full-size A8R8G8B8 copy is made.
std::optional<Image> DecodeWithSdlScaled(std::span<const uint8_t> bytes, const char* type, Size source,
                                         Size target) {
  InitImageLibrary();
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), int(bytes.size()));
  if (!rw) return std::nullopt;
  SurfacePtr decoded(IMG_LoadTyped_RW(rw, /*freesrc=*/1, type));
  if (!decoded || decoded->w != int(source.width) || decoded->h != int(source.height)) return std::nullopt;
  SDL_Surface* surface = decoded.get();
  SurfacePtr converted;
  const bool indexed = SDL_ISPIXELFORMAT_INDEXED(surface->format->format);
  if (!indexed && SDL_HasColorKey(surface)) {
    // A colour key on a plain layout: only the whole conversion turns it into alpha.
    converted.reset(SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_BGRA32, 0));
    if (!converted) return std::nullopt;
    surface = converted.get();
  }
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return std::nullopt;
  std::vector<uint8_t> row(size_t(source.width) * 4);
  AreaDownscaler scaler(source, target);
  bool ok = true;
  const SDL_Palette* palette = surface->format->palette;
  Uint32 key = 0;
  const bool keyed = indexed && SDL_GetColorKey(surface, &key) == 0;
  for (int y = 0; y < surface->h && ok; ++y) {
    const auto* in = static_cast<const uint8_t*>(surface->pixels) + size_t(y) * size_t(surface->pitch);
    if (indexed) {
      // Palette pictures of 1, 2, 4 or 8 bits a pixel, packed from the high
      // bits of a byte down or (the LSB layouts) from the low bits up.
      const int bits = surface->format->BitsPerPixel;
      const bool lowFirst = SDL_PIXELORDER(surface->format->format) == SDL_BITMAPORDER_4321;
      ok = palette && (bits == 1 || bits == 2 || bits == 4 || bits == 8);
      for (uint32_t x = 0; ok && x < source.width; ++x) {
        const uint32_t bit = x * uint32_t(bits);
        const uint32_t shift = lowFirst ? bit % 8 : 8 - uint32_t(bits) - bit % 8;
        const uint32_t index = (in[bit / 8] >> shift) & ((1u << bits) - 1);
        const SDL_Color c = index < uint32_t(palette->ncolors) ? palette->colors[index] : SDL_Color{0, 0, 0, 255};
        uint8_t* out = &row[size_t(x) * 4];
        out[0] = c.b;
        out[1] = c.g;
        out[2] = c.r;
        out[3] = keyed && index == key ? 0 : c.a;
      }
    } else {
      ok = SDL_ConvertPixels(surface->w, 1, surface->format->format, in, surface->pitch, SDL_PIXELFORMAT_BGRA32,
                             row.data(), int(row.size())) == 0;
    }
    if (ok) scaler.AddRow(row.data());
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  if (!ok) return std::nullopt;
  return scaler.Take();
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
  if (IsWebp(b)) return PictureFileFormat::Webp;
  return PictureFileFormat::Unknown;
}

namespace {

struct HeaderInfo {
  PictureFileFormat format = PictureFileFormat::Unknown;
  Size source;
  const char* sdlType = nullptr;
};

std::optional<HeaderInfo> ReadHeader(std::span<const uint8_t> bytes) {
  if (bytes.size() > kMaxPictureFileBytes) return std::nullopt;
  HeaderInfo header;
  header.format = DetectPictureFormat(bytes);
  std::optional<Size> size;
  switch (header.format) {
    case PictureFileFormat::Png:
      size = PngSize(bytes);
      header.sdlType = "PNG";
      break;
    case PictureFileFormat::Jpeg:
      size = JpegSize(bytes);
      header.sdlType = "JPG";
      break;
    case PictureFileFormat::Bmp:
      size = BmpSize(bytes);
      header.sdlType = "BMP";
      break;
    case PictureFileFormat::Dds:
      size = DdsSize(bytes);
      break;
    case PictureFileFormat::Webp:
      size = WebpSize(bytes);
      break;
    default:
      return std::nullopt;
  }
  if (!size || !WithinLimits(*size)) return std::nullopt;
  header.source = *size;
  return header;
}

std::optional<Size> DecodedSize(const HeaderInfo& header, uint32_t maxSide) {
  if (maxSide == 0) return std::nullopt;
  if (header.format == PictureFileFormat::Jpeg && std::max(header.source.width, header.source.height) > maxSide)
    return JpegScaledSize(header.source, maxSide);
  return FitWithin(header.source, maxSide);
}

}  // namespace

std::optional<PictureDecodeSize> PictureSizeForDecode(std::span<const uint8_t> bytes, uint32_t maxSide) {
  const auto header = ReadHeader(bytes);
  if (!header) return std::nullopt;
  const auto decoded = DecodedSize(*header, maxSide);
  if (!decoded) return std::nullopt;
  return PictureDecodeSize{header->source, *decoded};
}

std::optional<DecodedPicture> DecodePicture(std::span<const uint8_t> bytes, uint32_t maxSide) {
  const auto header = ReadHeader(bytes);
  if (!header) return std::nullopt;
  const auto target = DecodedSize(*header, maxSide);
  if (!target) return std::nullopt;
  const bool scaled = *target != header->source;
  DecodedPicture result;
  result.sourceWidth = header->source.width;
  result.sourceHeight = header->source.height;
  result.fileFormat = header->format;

  std::optional<Image> image;
  if (header->format == PictureFileFormat::Dds) {
    std::optional<DdsPicture> dds = DecodeDds(bytes);
    if (!dds || dds->image.width != header->source.width || dds->image.height != header->source.height)
      return std::nullopt;
    result.mipLevels = dds->mipLevels;
    image = scaled ? Downscale(dds->image, *target) : std::move(dds->image);
  } else if (header->format == PictureFileFormat::Webp) {
    image = DecodeWebp(bytes, *target);
  } else if (!scaled) {
    image = DecodeWithSdl(bytes, header->sdlType, header->source);
  } else if (header->format == PictureFileFormat::Jpeg) {
    image = DecodeJpegScaled(bytes, header->source, *target);
  } else if (header->format == PictureFileFormat::Png && bytes[28] == 0) {  // IHDR: not interlaced
    image = DecodePngScaled(bytes, header->source, *target);
  } else {
    image = DecodeWithSdlScaled(bytes, header->sdlType, header->source, *target);
  }
  if (!image) return std::nullopt;
  result.image = std::move(*image);
  return result;
}

std::optional<std::vector<uint8_t>> ReadPictureFile(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec) || ec) return std::nullopt;
  const uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec || size > kMaxPictureFileBytes) return std::nullopt;

  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<uint8_t> bytes(size);
  in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size));
  if (in.gcount() != std::streamsize(size)) return std::nullopt;
  return bytes;
}

std::optional<DecodedPicture> DecodePictureFile(const std::filesystem::path& path, uint32_t maxSide) {
  const auto bytes = ReadPictureFile(path);
  if (!bytes) return std::nullopt;
  return DecodePicture(*bytes, maxSide);
}

}  // namespace lumen
