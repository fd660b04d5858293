// FFmpeg's libraries, opened the first time a clip is written rather than
// linked into the program: they and the codec libraries they pull in are
// about fifty shared objects, whose loading and relocation every start of
// the saver would otherwise pay for. The functions the video writer calls
// are looked up once, typed from FFmpeg's own headers.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include <string>

namespace lumen {

// X(library, function) for every FFmpeg function the video writer uses.
#define LUMEN_FFMPEG_FUNCTIONS(X)             \
  X(avutil, av_strerror)                      \
  X(avutil, av_d2q)                           \
  X(avutil, av_dict_set)                      \
  X(avutil, av_dict_free)                     \
  X(avutil, av_frame_alloc)                   \
  X(avutil, av_frame_free)                    \
  X(avutil, av_frame_get_buffer)              \
  X(avutil, av_frame_make_writable)           \
  X(avutil, av_log_set_level)                 \
  X(swscale, sws_getContext)                  \
  X(swscale, sws_scale)                       \
  X(swscale, sws_freeContext)                 \
  X(avcodec, av_packet_alloc)                 \
  X(avcodec, av_packet_free)                  \
  X(avcodec, av_packet_rescale_ts)            \
  X(avcodec, avcodec_alloc_context3)          \
  X(avcodec, avcodec_find_encoder_by_name)    \
  X(avcodec, avcodec_free_context)            \
  X(avcodec, avcodec_open2)                   \
  X(avcodec, avcodec_parameters_from_context) \
  X(avcodec, avcodec_receive_packet)          \
  X(avcodec, avcodec_send_frame)              \
  X(avformat, av_guess_format)                \
  X(avformat, av_interleaved_write_frame)     \
  X(avformat, av_write_trailer)               \
  X(avformat, avformat_alloc_output_context2) \
  X(avformat, avformat_free_context)          \
  X(avformat, avformat_new_stream)            \
  X(avformat, avformat_write_header)          \
  X(avformat, avio_closep)                    \
  X(avformat, avio_open)

struct FfmpegLibrary {
#define LUMEN_FFMPEG_MEMBER(library, function) decltype(&::function) function = nullptr;
  LUMEN_FFMPEG_FUNCTIONS(LUMEN_FFMPEG_MEMBER)
#undef LUMEN_FFMPEG_MEMBER
};

// The functions, or null when the libraries (of the major versions this
// program was built against) cannot be opened; `why` then says what failed.
const FfmpegLibrary *OpenFfmpeg(std::string *why = nullptr);

}  // namespace lumen
