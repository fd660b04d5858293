/*
 * Encodes equally sized BGRA frames into a clip through FFmpeg functions looked up at run time.
 * The constructor sets up container, encoder, colour conversion and output file and writes the
 * header. Add converts a frame into one reused picture, numbers it and gives it to Send, which
 * moves finished packets from the encoder to the container. Finish has to follow the last Add: it
 * drains the encoder and writes the trailer. Nothing here locks, so calls on one writer must not
 * overlap.
 */
#include "shell/tools/video_writer.h"

#include "shell/tools/ffmpeg_library.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace lumen {
namespace {

std::string AvError(const FfmpegLibrary& ff, int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  ff.av_strerror(code, text, sizeof text);
  return text;
}

// The encoder for a container: the first of its candidates built into this
// FFmpeg. Only clip containers are taken, not picture sequences or streams.
const AVCodec* PickEncoder(const FfmpegLibrary& ff, const AVOutputFormat& container) {
  static const char* const kWebm[] = {"libvpx", "libvpx-vp9", nullptr};
  static const char* const kMp4[] = {"libx264", "mpeg4", nullptr};
  const std::string name = container.name;
  const char* const* names = nullptr;
  if (name == "webm")
    names = kWebm;
  else if (name == "mp4" || name == "mov" || name == "matroska")
    names = kMp4;
  else
    return nullptr;
  // The order of the list is the order of preference; the null entry ends it.
  for (; *names; ++names) {
    if (const AVCodec* codec = ff.avcodec_find_encoder_by_name(*names)) return codec;
  }
  return nullptr;
}

}  // namespace

bool VideoWriter::CanWrite(const std::filesystem::path& path) {
  const FfmpegLibrary* library = OpenFfmpeg();
  if (!library) return false;
  const FfmpegLibrary& ff = *library;
  // Judges by the file name alone; nothing is created on disk.
  const AVOutputFormat* container = ff.av_guess_format(nullptr, path.filename().string().c_str(), nullptr);
  return container && PickEncoder(ff, *container);
}

std::string VideoWriter::Unavailable() {
  std::string why;
  return OpenFfmpeg(&why) ? std::string() : why;
}

VideoWriter::VideoWriter(const std::filesystem::path& path, uint32_t width, uint32_t height, double fps)
    : width_(width), height_(height) {
  std::string why;
  ff_ = OpenFfmpeg(&why);
  if (!ff_)
    throw std::runtime_error("cannot write the video " + path.string() + ": FFmpeg's libraries cannot be opened (" +
                             why + ")");
  const FfmpegLibrary& ff = *ff_;
  // FFmpeg's own notes (encoder versions, settings) would garble the progress line.
  ff.av_log_set_level(AV_LOG_ERROR);
  const std::string file = path.string();
  auto fail = [&](const std::string& what) {
    throw std::runtime_error("cannot write the video " + file + ": " + what);
  };
  // Clearing the lowest bit rounds down to even: 1281 becomes 1280. A side of 1 becomes 0 and is
  // refused.
  const uint32_t evenWidth = width & ~1u, evenHeight = height & ~1u;
  if (evenWidth < 2 || evenHeight < 2) fail("the frames are too small");
  if (ff.avformat_alloc_output_context2(&format_, nullptr, nullptr, file.c_str()) < 0 || !format_)
    fail("no container for this file name (use .webm, .mp4 or .mkv)");
  const AVCodec* encoder = PickEncoder(ff, *format_->oformat);
  if (!encoder) fail("no video encoder for this container");
  stream_ = ff.avformat_new_stream(format_, nullptr);
  codec_ = ff.avcodec_alloc_context3(encoder);
  picture_ = ff.av_frame_alloc();
  packet_ = ff.av_packet_alloc();
  // None of the four calls uses another's result, so one check after them is enough.
  if (!stream_ || !codec_ || !picture_ || !packet_) fail("out of memory");

  codec_->width = static_cast<int>(evenWidth);
  codec_->height = static_cast<int>(evenHeight);
  codec_->pix_fmt = AV_PIX_FMT_YUV420P;
  // The time base is the inverse of the frame rate, 1/10 s at 10 frames a second, so a timestamp
  // is simply the frame's number.
  codec_->framerate = ff.av_d2q(fps, 100000);
  codec_->time_base = av_inv_q(codec_->framerate);
  // A key frame at least about every two seconds: 20 frames at 10 a second. Below half a frame a
  // second the product truncates to 0, hence the minimum of 1.
  codec_->gop_size = std::max(1, static_cast<int>(fps * 2));
  // About 0.1 bit a pixel: clean for rendered scenes at 30 frames a second.
  codec_->bit_rate = static_cast<int64_t>(double(evenWidth) * evenHeight * fps * 0.1);
  codec_->thread_count = 0;  // one per core
  // Such containers keep the codec's headers once, in the file's own header. The encoder has to
  // know this before it is opened.
  if (format_->oformat->flags & AVFMT_GLOBALHEADER) codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* options = nullptr;
  const std::string encoderName = encoder->name;
  if (encoderName == "libx264") {
    ff.av_dict_set(&options, "preset", "veryfast", 0);
    // With crf set, libx264 aims at constant quality, and the bit rate above does not steer it.
    ff.av_dict_set(&options, "crf", "20", 0);
  } else if (encoderName.rfind("libvpx", 0) == 0) {
    // Real-time mode: several times faster than the default, the clip stays sharp at this bit rate.
    ff.av_dict_set(&options, "deadline", "realtime", 0);
    ff.av_dict_set(&options, "cpu-used", "8", 0);
  }
  const int opened = ff.avcodec_open2(codec_, encoder, &options);
  // Opening leaves the entries it did not use in the dictionary. It is freed before the check
  // because fail throws.
  ff.av_dict_free(&options);
  if (opened < 0) fail("the " + encoderName + " encoder refused: " + AvError(ff, opened));
  // Copied after opening, because the encoder fills in its header data then and the container
  // needs it.
  if (ff.avcodec_parameters_from_context(stream_->codecpar, codec_) < 0) fail("out of memory");
  stream_->time_base = codec_->time_base;

  picture_->format = codec_->pix_fmt;
  picture_->width = codec_->width;
  picture_->height = codec_->height;
  // The buffer is sized from the format, width and height, so they are set first.
  if (ff.av_frame_get_buffer(picture_, 0) < 0) fail("out of memory");
  // Reads the full frame and scales it to the even size, so an odd last column or row is blended
  // in, not cut off.
  scale_ = ff.sws_getContext(static_cast<int>(width), static_cast<int>(height), AV_PIX_FMT_BGRA, codec_->width,
                             codec_->height, codec_->pix_fmt, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!scale_) fail("no colour conversion");

  if (!(format_->oformat->flags & AVFMT_NOFILE)) {
    // Opening creates or empties the file, so it waits until encoder and conversion are ready: a
    // refusal up to here leaves an existing file as it was.
    const int io = ff.avio_open(&format_->pb, file.c_str(), AVIO_FLAG_WRITE);
    if (io < 0) fail(AvError(ff, io));
  }
  const int header = ff.avformat_write_header(format_, nullptr);
  if (header < 0) fail(AvError(ff, header));
}

VideoWriter::~VideoWriter() {
  const FfmpegLibrary& ff = *ff_;
  // Still open just when Finish did not get as far as closing it; avio_closep clears the pointer,
  // so it is not closed twice. No trailer is written here, so a clip without Finish stays
  // incomplete.
  if (format_ && format_->pb && !(format_->oformat->flags & AVFMT_NOFILE)) ff.avio_closep(&format_->pb);
  ff.sws_freeContext(scale_);
  ff.av_packet_free(&packet_);
  ff.av_frame_free(&picture_);
  ff.avcodec_free_context(&codec_);
  ff.avformat_free_context(format_);
}

void VideoWriter::Add(const Image& frame) {
  const FfmpegLibrary& ff = *ff_;
  if (finished_) throw std::logic_error("a frame after the video was finished");
  // The conversion reads height_ rows of width_ * 4 bytes without a check of its own, so a smaller
  // buffer would be read past its end.
  if (frame.width != width_ || frame.height != height_ || frame.pixels.size() < size_t(width_) * height_ * 4 ||
      (frame.format != D3DFMT_A8R8G8B8 && frame.format != D3DFMT_X8R8G8B8))
    throw std::runtime_error("a video frame of another size or format");
  // The encoder may still hold the previous frame's buffer. In that case this gives the picture a
  // new one; writing into the old would change a frame not yet encoded.
  if (ff.av_frame_make_writable(picture_) < 0) throw std::runtime_error("out of memory");
  const uint8_t* source[1] = {frame.pixels.data()};
  const int stride[1] = {static_cast<int>(width_ * 4)};
  ff.sws_scale(scale_, source, stride, 0, static_cast<int>(height_), picture_->data, picture_->linesize);
  // Counts in units of the time base: number 25 at 10 frames a second is shown at 2.5 s.
  picture_->pts = next_++;
  Send(picture_);
}

void VideoWriter::Finish() {
  const FfmpegLibrary& ff = *ff_;
  if (finished_) return;
  // Set before the flush, so that after a failure a second call does nothing and Add refuses
  // further frames.
  finished_ = true;
  // A null frame tells the encoder that no more will come. The packets it held back must reach the
  // container before the trailer.
  Send(nullptr);
  const int trailer = ff.av_write_trailer(format_);
  if (trailer < 0) throw std::runtime_error("cannot finish the video: " + AvError(ff, trailer));
  if (!(format_->oformat->flags & AVFMT_NOFILE)) ff.avio_closep(&format_->pb);
}

void VideoWriter::Send(const AVFrame* frame) {
  const FfmpegLibrary& ff = *ff_;
  int status = ff.avcodec_send_frame(codec_, frame);
  if (status < 0) throw std::runtime_error("the video encoder failed: " + AvError(ff, status));
  // One frame may yield no packet or several, as encoders hold frames back. EAGAIN means it wants
  // more input, EOF that it is drained after the null frame. Emptying it each time leaves room for
  // the next frame.
  for (;;) {
    status = ff.avcodec_receive_packet(codec_, packet_);
    if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) return;
    if (status < 0) throw std::runtime_error("the video encoder failed: " + AvError(ff, status));
    // Writing the header may have replaced the stream's time base. With 1/1000 s there, as in
    // Matroska, timestamp 3 at 10 frames a second becomes 300.
    ff.av_packet_rescale_ts(packet_, codec_->time_base, stream_->time_base);
    packet_->stream_index = stream_->index;
    // Takes over the packet's data and leaves packet_ blank, ready for the next round.
    status = ff.av_interleaved_write_frame(format_, packet_);
    if (status < 0) throw std::runtime_error("cannot write the video: " + AvError(ff, status));
  }
}

}  // namespace lumen
