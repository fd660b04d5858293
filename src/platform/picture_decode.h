// Picture files to CPU images: JPEG through libjpeg-turbo, PNG through libpng,
// uncompressed BMP through stb_image, DDS through our own reader. The result is what the texture loader needs: the
// pixels in A8R8G8B8 (B, G, R, A bytes; opaque pictures get A = 255) at the
// picture's own size, plus the source size the loader reports back.
//
// Pictures keep their size up to a largest side (kMaxDecodedSide unless the
// caller asks for less); larger ones are scaled down while they decode,
// keeping their aspect: JPEGs by the decoder's own scaling (a multiple of
// 1/8), the others by area averaging of the decoded rows, so a picture is
// never held at full size as A8R8G8B8. Nothing is padded or rounded to a
// power of two. Input is untrusted: the size in a file's header is checked
// against our limits before anything is decoded, and any failure gives
// nullopt.
//
// A PNG must hold all its chunks up to IEND. A JPEG whose compressed data is
// cut short decodes to what is present (the missing rows grey), as libjpeg
// does; one cut inside its headers fails.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

#include <vector>

#include "platform/image.h"
#include "platform/picture_scale.h"

namespace lumen {

// Limits every picture decoder applies before allocating pixels.
inline constexpr uint32_t kMaxPictureSide = 16384;
inline constexpr uint64_t kMaxPicturePixels = uint64_t(1) << 26;     // 256 MiB as A8R8G8B8
inline constexpr uint64_t kMaxPictureFileBytes = uint64_t(256) << 20;
// The largest side a picture is decoded at: what the largest back buffer or
// render target needs, and a quarter of kMaxPicturePixels at most.
inline constexpr uint32_t kMaxDecodedSide = 4096;

enum class PictureFileFormat { Unknown, Bmp, Jpeg, Png, Dds, Webp };

struct DecodedPicture {
  Image image;                // A8R8G8B8, the source size or its scaled-down size
  uint32_t sourceWidth = 0;   // the picture's size as stored in the file
  uint32_t sourceHeight = 0;
  uint32_t mipLevels = 1;     // levels the file holds (only DDS has more than 1)
  PictureFileFormat fileFormat = PictureFileFormat::Unknown;
};

// The format the leading bytes announce; Unknown for anything else.
PictureFileFormat DetectPictureFormat(std::span<const uint8_t> bytes);

// The size stored in a picture's header and the size DecodePicture gives it
// with `maxSide`, read without decoding; nullopt for what DecodePicture
// refuses before decoding (a DDS file's size is read from its header only).
struct PictureDecodeSize {
  PictureSize source;
  PictureSize decoded;
};
std::optional<PictureDecodeSize> PictureSizeForDecode(std::span<const uint8_t> bytes,
                                                      uint32_t maxSide = kMaxDecodedSide);

std::optional<DecodedPicture> DecodePicture(std::span<const uint8_t> bytes, uint32_t maxSide = kMaxDecodedSide);

// Lets decodes on this thread be called off: while a DecodeCancellation
// lives, DecodePicture looks at `flag` between bands of a JPEG's or a plain
// PNG's rows and gives nullopt soon after it is set (other formats decode to
// the end). Scopes nest; the innermost flag counts.
class DecodeCancellation {
 public:
  explicit DecodeCancellation(const std::atomic<bool>& flag);
  ~DecodeCancellation();
  DecodeCancellation(const DecodeCancellation&) = delete;
  DecodeCancellation& operator=(const DecodeCancellation&) = delete;

 private:
  const std::atomic<bool>* previous_;
};
// Whether the innermost DecodeCancellation of this thread has been set.
bool DecodeCancelled();

// The bytes of a regular file of at most kMaxPictureFileBytes.
std::optional<std::vector<uint8_t>> ReadPictureFile(const std::filesystem::path& path);
// At most the first `bytes` bytes of such a file: enough for PictureSizeForDecode
// of most pictures (a JPEG's frame header may come after large metadata).
std::optional<std::vector<uint8_t>> ReadPictureFileHead(const std::filesystem::path& path, size_t bytes);
// Reads and decodes such a file.
std::optional<DecodedPicture> DecodePictureFile(const std::filesystem::path& path,
                                                uint32_t maxSide = kMaxDecodedSide);

}  // namespace lumen
