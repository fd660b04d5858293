// A video clip of the rendered frames through FFmpeg's libraries: VP8 in
// WebM, H.264 (or MPEG-4 part 2 where no H.264 encoder is built in) in MP4
// and Matroska. The container follows the file name's extension.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/image.h"

struct AVFormatContext;
struct AVCodecContext;
struct AVStream;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace lumen {
struct FfmpegLibrary;
}

namespace lumen {

class VideoWriter {
 public:
  // Opens the file; throws std::runtime_error when the container or no
  // encoder for it is available, or the file cannot be written. Odd sizes
  // are encoded one pixel smaller (4:2:0 colour needs even sides).
  VideoWriter(const std::filesystem::path& path, uint32_t width, uint32_t height, double fps);
  ~VideoWriter();
  VideoWriter(const VideoWriter&) = delete;
  VideoWriter& operator=(const VideoWriter&) = delete;

  // Adds the next frame (A8R8G8B8 or X8R8G8B8, the size given at opening).
  void Add(const Image& frame);
  // Flushes the encoder and closes the file.
  void Finish();

  // True when the container named by the extension can be written here
  // (FFmpeg's libraries are opened for it, once).
  static bool CanWrite(const std::filesystem::path& path);
  // Empty when FFmpeg's libraries can be opened, else why they cannot.
  static std::string Unavailable();

 private:
  void Send(const AVFrame* frame);

  const FfmpegLibrary* ff_ = nullptr;
  AVFormatContext* format_ = nullptr;
  AVCodecContext* codec_ = nullptr;
  AVStream* stream_ = nullptr;
  AVFrame* picture_ = nullptr;
  AVPacket* packet_ = nullptr;
  SwsContext* scale_ = nullptr;
  uint32_t width_ = 0, height_ = 0;
  int64_t next_ = 0;
  bool finished_ = false;
};

}  // namespace lumen
