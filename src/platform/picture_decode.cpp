#include "platform/picture_decode.h"

#include <png.h>
// jpeglib.h wants the standard C declarations first.
#include <cstdio>
#include <jpeglib.h>
#include <stb_image.h>
#include <turbojpeg.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <system_error>

#include "platform/dds.h"
#include "platform/webp_decode.h"

namespace lumen {

namespace {
thread_local const std::atomic<bool>* decodeCancel = nullptr;
}  // namespace

DecodeCancellation::DecodeCancellation(const std::atomic<bool>& flag) : previous_(decodeCancel) {
  decodeCancel = &flag;
}
DecodeCancellation::~DecodeCancellation() { decodeCancel = previous_; }

bool DecodeCancelled() { return decodeCancel && decodeCancel->load(std::memory_order_relaxed); }

namespace {

using Size = PictureSize;

uint32_t BigEndian16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t BigEndian32(const uint8_t* p) { return BigEndian16(p) << 16 | BigEndian16(p + 2); }
uint32_t LittleEndian16(const uint8_t* p) { return uint32_t(p[1]) << 8 | p[0]; }
uint32_t LittleEndian32(const uint8_t* p) { return LittleEndian16(p + 2) << 16 | LittleEndian16(p); }

// Walks the chunks: IHDR first, every chunk wholly inside the data, IEND at
// the end. A chunk running past the data is refused here, before libpng
// could spend a long time skipping "chunks" of whatever follows.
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
// (signed 32-bit sizes; a negative height means rows stored top down). Only
// uncompressed layouts (plain or with bit-field masks) are read, and all
// their rows must be in the file: the pixel reader would otherwise read past
// a cut file as black.
std::optional<Size> BmpSize(std::span<const uint8_t> d) {
  if (d.size() < 26) return std::nullopt;
  const uint32_t headerSize = LittleEndian32(d.data() + 14);
  Size size;
  uint32_t bits = 0;
  if (headerSize == 12) {
    size = Size{LittleEndian16(d.data() + 18), LittleEndian16(d.data() + 20)};
    bits = LittleEndian16(d.data() + 24);
  } else {
    const int32_t width = int32_t(LittleEndian32(d.data() + 18));
    const int32_t height = int32_t(LittleEndian32(d.data() + 22));
    if (headerSize < 40 || d.size() < 34 || width <= 0 || height == 0 || height == INT32_MIN) return std::nullopt;
    size = Size{uint32_t(width), uint32_t(std::abs(height))};
    bits = LittleEndian16(d.data() + 28);
    const uint32_t compression = LittleEndian32(d.data() + 30);
    if (compression != 0 && compression != 3 && compression != 6) return std::nullopt;  // 0 plain, 3/6 bit fields
  }
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return std::nullopt;
  if (size.width == 0 || size.height == 0 || size.width > kMaxPictureSide || size.height > kMaxPictureSide)
    return std::nullopt;
  const uint64_t rowBytes = (uint64_t(size.width) * bits + 31) / 32 * 4;
  const uint64_t pixelsAt = LittleEndian32(d.data() + 10);
  if (pixelsAt < 14 + uint64_t(headerSize) || pixelsAt + rowBytes * size.height > d.size()) return std::nullopt;
  return size;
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

// Where decoded rows go: straight into the picture when it keeps its size,
// through the downscaler otherwise.
class RowSink {
 public:
  RowSink(Size source, Size target) : source_(source) {
    if (source == target) {
      image_ = Image{source.width, source.height, D3DFMT_A8R8G8B8, {}};
      SizePixels(image_.pixels, size_t(source.width) * source.height * 4);
    } else {
      scaler_.emplace(source, target);
    }
  }
  void AddRow(const uint8_t* bgra) {
    if (scaler_) {
      scaler_->AddRow(bgra);
    } else if (row_ < source_.height) {
      std::memcpy(image_.pixels.data() + size_t(row_++) * source_.width * 4, bgra, size_t(source_.width) * 4);
    }
  }
  Image Take() { return scaler_ ? scaler_->Take() : std::move(image_); }

 private:
  Size source_;
  uint32_t row_ = 0;
  Image image_;
  std::optional<AreaDownscaler> scaler_;
};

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

// libjpeg's errors end a decode through a jump back to its start; its
// warnings (corrupt or cut-short data, decoded as far as it goes) stay quiet.
struct JpegErrors {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};
[[noreturn]] void JpegFailed(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1); }
void JpegQuiet(j_common_ptr) {}

// A JPEG decoded straight at a scaled size (see JpegScaledSize), a band of
// rows at a time so that a decode called off stops within a band. Like
// libjpeg, compressed data cut short decodes to what is there.
std::optional<Image> DecodeJpegScaled(std::span<const uint8_t> bytes, Size source, Size target) {
  int count = 0;
  const tjscalingfactor* factors = tjGetScalingFactors(&count);
  const tjscalingfactor* factor = nullptr;
  for (int i = 0; factors && i < count && !factor; ++i)
    if (uint32_t(TJSCALED(int(source.width), factors[i])) == target.width &&
        uint32_t(TJSCALED(int(source.height), factors[i])) == target.height)
      factor = &factors[i];
  if (!factor) return std::nullopt;
  // Everything with a destructor is made before the jump point.
  Image image{target.width, target.height, D3DFMT_A8R8G8B8, {}};
  SizePixels(image.pixels, size_t(target.width) * target.height * 4);
  jpeg_decompress_struct info{};
  JpegErrors errors{};
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = JpegFailed;
  errors.manager.output_message = JpegQuiet;
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&info);
    return std::nullopt;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_EXT_BGRA;
  info.scale_num = static_cast<unsigned>(factor->num);
  info.scale_denom = static_cast<unsigned>(factor->denom);
  jpeg_calc_output_dimensions(&info);
  // The decoder scales the frame it finds; it must be the one our own walk
  // found, or the output would not be the size allocated.
  const bool expected = info.image_width == source.width && info.image_height == source.height &&
                        info.output_width == target.width && info.output_height == target.height &&
                        info.output_components == 4;
  if (!expected) {
    jpeg_destroy_decompress(&info);
    return std::nullopt;
  }
  jpeg_start_decompress(&info);
  const size_t stride = size_t(target.width) * 4;
  constexpr JDIMENSION kBand = 16;
  while (info.output_scanline < info.output_height) {
    if (DecodeCancelled()) {
      jpeg_destroy_decompress(&info);
      return std::nullopt;
    }
    JSAMPROW rows[kBand];
    const JDIMENSION first = info.output_scanline;
    const JDIMENSION band = std::min(kBand, info.output_height - first);
    for (JDIMENSION i = 0; i < band; ++i) rows[i] = image.pixels.data() + (first + i) * stride;
    jpeg_read_scanlines(&info, rows, band);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return image;
}

// A PNG read through libpng: row by row into the sink, so a plain picture is
// never held at its full size when it shrinks; an interlaced one is gathered
// whole first (its passes revisit every row).
struct PngStream {
  std::span<const uint8_t> bytes;
  size_t at = 0;
  std::vector<uint8_t> rows;
  std::vector<png_bytep> rowPointers;  // an interlaced picture's rows
  std::optional<RowSink> sink;
};

void ReadPngBytes(png_structp png, png_bytep out, png_size_t length) {
  auto* stream = static_cast<PngStream*>(png_get_io_ptr(png));
  if (stream->bytes.size() - stream->at < length) png_error(png, "cut short");
  std::memcpy(out, stream->bytes.data() + stream->at, length);
  stream->at += length;
}

void PngFailed(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarning(png_structp, png_const_charp) {}

std::optional<Image> DecodePng(std::span<const uint8_t> bytes, Size source, Size target) {
  // Everything that outlives a failure lives on the heap behind pointers set
  // before setjmp, so the jump leaves nothing half-known on the stack.
  auto stream = std::make_unique<PngStream>();
  stream->bytes = bytes;
  stream->sink.emplace(source, target);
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
  if (png_get_image_width(png, info) != source.width || png_get_image_height(png, info) != source.height) {
    png_error(png, "unexpected header");
  }
  // Any layout to 8-bit B, G, R, A: palettes and tRNS to alpha, grey to
  // colour, 16 bits to 8, opaque pictures with A = 255.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_bgr(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const size_t rowBytes = size_t(source.width) * 4;
  if (png_get_rowbytes(png, info) != rowBytes) png_error(png, "unexpected row size");
  if (passes > 1) {
    stream->rows.resize(rowBytes * source.height);
    stream->rowPointers.resize(source.height);
    for (uint32_t y = 0; y < source.height; ++y)
      stream->rowPointers[y] = stream->rows.data() + size_t(y) * rowBytes;
    png_read_image(png, stream->rowPointers.data());
    for (uint32_t y = 0; y < source.height; ++y) stream->sink->AddRow(stream->rowPointers[y]);
  } else {
    stream->rows.resize(rowBytes);
    for (uint32_t y = 0; y < source.height; ++y) {
      if (y % 32 == 0 && DecodeCancelled()) png_error(png, "called off");
      png_read_row(png, stream->rows.data(), nullptr);
      stream->sink->AddRow(stream->rows.data());
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return stream->sink->Take();
}

// A bitmap through stb_image (uncompressed layouts; BmpSize has checked the
// header and that every row is present), R, G, B, A turned to B, G, R, A.
std::optional<Image> DecodeBmp(std::span<const uint8_t> bytes, Size source, Size target) {
  int width = 0, height = 0, channels = 0;
  std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
      stbi_load_from_memory(bytes.data(), int(bytes.size()), &width, &height, &channels, 4), stbi_image_free);
  if (!pixels || uint32_t(width) != source.width || uint32_t(height) != source.height) return std::nullopt;
  RowSink sink(source, target);
  std::vector<uint8_t> row(size_t(source.width) * 4);
  for (uint32_t y = 0; y < source.height; ++y) {
    const stbi_uc* in = pixels.get() + size_t(y) * row.size();
    for (size_t x = 0; x < row.size(); x += 4) {
      row[x] = in[x + 2];
      row[x + 1] = in[x + 1];
      row[x + 2] = in[x];
      row[x + 3] = in[x + 3];
    }
    sink.AddRow(row.data());
  }
  return sink.Take();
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
};

std::optional<HeaderInfo> ReadHeader(std::span<const uint8_t> bytes) {
  if (bytes.size() > kMaxPictureFileBytes) return std::nullopt;
  HeaderInfo header;
  header.format = DetectPictureFormat(bytes);
  std::optional<Size> size;
  switch (header.format) {
    case PictureFileFormat::Png:
      size = PngSize(bytes);
      break;
    case PictureFileFormat::Jpeg:
      size = JpegSize(bytes);
      break;
    case PictureFileFormat::Bmp:
      size = BmpSize(bytes);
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
  } else if (header->format == PictureFileFormat::Jpeg) {
    image = DecodeJpegScaled(bytes, header->source, *target);
  } else if (header->format == PictureFileFormat::Png) {
    image = DecodePng(bytes, header->source, *target);
  } else {
    image = DecodeBmp(bytes, header->source, *target);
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
  // A photograph's bytes are megabytes: huge pages where the system gives them.
  std::vector<uint8_t> bytes;
  SizePixels(bytes, size_t(size));
  in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size));
  if (in.gcount() != std::streamsize(size)) return std::nullopt;
  return bytes;
}

std::optional<std::vector<uint8_t>> ReadPictureFileHead(const std::filesystem::path& path, size_t bytes) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec) || ec) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<uint8_t> head(bytes);
  in.read(reinterpret_cast<char*>(head.data()), std::streamsize(bytes));
  head.resize(size_t(in.gcount()));
  return head;
}

std::optional<DecodedPicture> DecodePictureFile(const std::filesystem::path& path, uint32_t maxSide) {
  const auto bytes = ReadPictureFile(path);
  if (!bytes) return std::nullopt;
  return DecodePicture(*bytes, maxSide);
}

}  // namespace lumen
