/*
 * Runs the frame writer against real files and reads its output back with independent decoders:
 * PNG files, the animated WebP preview and the video clip. Each test adds made-up frames in order
 * with their times in milliseconds, calls Finish with the end time, and then compares what is on
 * disk with what was added. The frames differ by number, so a lost, repeated or swapped one is
 * noticed. Other tests cover a failing output folder and the text of the progress line.
 */
#include "shell/tools/frame_writer.h"

#include <gtest/gtest.h>
#include <webp/decode.h>
#include <webp/mux.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/png_io.h"
#include "shell/tools/video_writer.h"

namespace lumen {
namespace {

namespace fs = std::filesystem;

// A frame whose every pixel depends on the frame number, so a file written
// from the wrong frame shows.
Image NumberedFrame(int number, uint32_t width = 64, uint32_t height = 36) {
  // Byte i is i * 7 + number * 31, cut to eight bits, and each fourth byte is 0. Frame 1 starts
  // 31, 38, 45, 0. As 31 is odd, the pattern does not repeat for 256 frames.
  Image image;
  image.width = width;
  image.height = height;
  image.format = D3DFMT_X8R8G8B8;
  // Widened to size_t first, so the product is not computed in 32 bits.
  image.pixels.resize(size_t(width) * height * 4);
  for (size_t i = 0; i < image.pixels.size(); ++i)
    image.pixels[i] = (i % 4 == 3) ? 0 : static_cast<uint8_t>(i * 7 + number * 31);
  return image;
}

// The written PNG reads back with full alpha, while the frame had 0 in its unused fourth byte;
// this makes the two comparable.
Image AsOpaqueArgb(Image image) {
  for (size_t i = 3; i < image.pixels.size(); i += 4) image.pixels[i] = 0xFF;
  image.format = D3DFMT_A8R8G8B8;
  return image;
}

// Counts ANMF chunks, of which an animated WebP has one per frame. A missing or broken file gives
// 0 and so fails the caller's comparison.
size_t PreviewFrames(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  WebPData data{bytes.data(), bytes.size()};
  // The 0 tells the library not to copy the data, so `bytes` has to outlive the mux.
  WebPMux* mux = WebPMuxCreate(&data, 0);
  if (!mux) return 0;
  int frames = 0;
  WebPMuxNumChunks(mux, WEBP_CHUNK_ANMF, &frames);
  WebPMuxDelete(mux);
  return static_cast<size_t>(frames);
}

fs::path FreshFolder(const std::string& name) {
  const fs::path dir = fs::path(LUMEN_TEST_OUTPUT_DIR) / "frame-writer" / name;
  // Files left by an earlier run could otherwise make a test pass that wrote nothing.
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// Settings writing into `dir` with a 32 x 18 preview.
FrameWriter::Settings NumberedSettings(const fs::path& dir) {
  FrameWriter::Settings settings;
  settings.out = dir;
  settings.previewWidth = 32;
  settings.previewHeight = 18;
  return settings;
}

// Writes `count` numbered frames and checks each PNG file and the preview.
void WriteAndCheckNumberedFrames(const FrameWriter::Settings& settings, int count) {
  {
    // The inner block destroys the writer before the files are read.
    FrameWriter writer(settings);
    for (int i = 0; i < count; ++i) writer.Add(i, i * 100, NumberedFrame(i));
    // One interval past the last frame's time, so the last frame gets a duration too.
    writer.Finish(count * 100);
    EXPECT_EQ(writer.Written(), count);
  }
  for (int i = 0; i < count; ++i) {
    char name[32];
    // Five digits with leading zeros: frame 3 is frame_00003.png.
    std::snprintf(name, sizeof name, "frame_%05d.png", i);
    EXPECT_EQ(ReadPng((settings.out / name).string()).pixels, AsOpaqueArgb(NumberedFrame(i)).pixels) << name;
  }
  EXPECT_EQ(PreviewFrames(settings.out / "preview.webp"), static_cast<size_t>(count));
}

TEST(FrameWriterTest, EveryFrameLandsInItsOwnFileWhateverTheWorkerCount) {
  for (unsigned workers : {1u, 3u}) {
    SCOPED_TRACE(workers);
    const fs::path dir = FreshFolder("workers" + std::to_string(workers));
    constexpr int kFrames = 9;
    FrameWriter::Settings settings = NumberedSettings(dir);
    settings.workers = workers;
    // Far fewer than the nine frames, so adding has to keep pace with the workers.
    settings.queueLimit = 2;
    WriteAndCheckNumberedFrames(settings, kFrames);
  }
}

struct DecodedClip {
  std::string codec;
  int width = 0, height = 0;
  int frames = 0;
  double meanLuma = 0;  // of the last frame: the clip is not black
};

// Decodes every frame of the clip's first video stream.
DecodedClip DecodeClip(const fs::path& path) {
  // The defaults of zero are the failure result: whichever step below fails, the caller sees a
  // clip with no frames.
  DecodedClip clip;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.string().c_str(), nullptr, nullptr) < 0) return clip;
  if (avformat_find_stream_info(format, nullptr) >= 0) {
    const AVCodec* decoder = nullptr;
    const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    AVCodecContext* codec = stream >= 0 ? avcodec_alloc_context3(decoder) : nullptr;
    if (codec && avcodec_parameters_to_context(codec, format->streams[stream]->codecpar) >= 0 &&
        avcodec_open2(codec, decoder, nullptr) >= 0) {
      clip.codec = decoder->name;
      AVPacket* packet = av_packet_alloc();
      AVFrame* frame = av_frame_alloc();
      // One packet may yield no frame or several, so this reads until the decoder has none ready.
      // Size and brightness are overwritten each time and end up describing the last frame.
      auto receive = [&] {
        while (avcodec_receive_frame(codec, frame) >= 0) {
          ++clip.frames;
          clip.width = frame->width;
          clip.height = frame->height;
          // Plane 0 holds the luma. Rows are linesize apart, which can be more than the width
          // because of padding.
          double sum = 0;
          for (int y = 0; y < frame->height; ++y)
            for (int x = 0; x < frame->width; ++x) sum += frame->data[0][y * frame->linesize[0] + x];
          clip.meanLuma = sum / (frame->width * frame->height);
        }
      };
      while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == stream && avcodec_send_packet(codec, packet) >= 0) receive();
        av_packet_unref(packet);
      }
      // A null packet drains the decoder. Without it, frames still held back for reordering would
      // be missing from the count.
      avcodec_send_packet(codec, nullptr);
      receive();
      av_frame_free(&frame);
      av_packet_free(&packet);
    }
    avcodec_free_context(&codec);
  }
  avformat_close_input(&format);
  return clip;
}

// The preview's first frame, decoded to RGBA rows.
std::vector<uint8_t> FirstPreviewFrame(const fs::path& path, int* width, int* height) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  WebPData data{bytes.data(), bytes.size()};
  WebPMux* mux = WebPMuxCreate(&data, 0);
  std::vector<uint8_t> rgba;
  WebPMuxFrameInfo frame{};
  // Frames are numbered from 1 here. The call hands over a bitstream that has to be cleared
  // afterwards, separately from the decoded pixels.
  if (mux && WebPMuxGetFrame(mux, 1, &frame) == WEBP_MUX_OK) {
    if (uint8_t* decoded = WebPDecodeRGBA(frame.bitstream.bytes, frame.bitstream.size, width, height)) {
      // Copied so that the library's buffer can be released at once.
      rgba.assign(decoded, decoded + size_t(*width) * *height * 4);
      WebPFree(decoded);
    }
    WebPDataClear(&frame.bitstream);
  }
  WebPMuxDelete(mux);
  return rgba;
}

// The preview is the frame made small, the right way round and in its own
// colours: a frame red on the left, blue on the right and with a green top
// row band shows the same at the preview's size, for both read-back formats.
TEST(FrameWriterTest, ThePreviewShowsTheFrameAtItsSize) {
  for (D3DFORMAT format : {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8}) {
    SCOPED_TRACE(format);
    const fs::path dir = FreshFolder("preview-content" + std::to_string(int(format)));
    Image frame{64, 36, format, std::vector<uint8_t>(64 * 36 * 4)};
    for (uint32_t y = 0; y < 36; ++y)
      for (uint32_t x = 0; x < 64; ++x) {
        // Rows 0 to 7 are green across; below them the left half is red and the right half blue. A
        // flip, a mirror image or swapped channels each puts a wrong colour at one of the points
        // checked below.
        uint8_t* p = &frame.pixels[(size_t(y) * 64 + x) * 4];  // B, G, R, A
        p[0] = y >= 8 && x >= 32 ? 0xFF : 0;
        p[1] = y < 8 ? 0xFF : 0;
        p[2] = y >= 8 && x < 32 ? 0xFF : 0;
        p[3] = 0xFF;
      }
    {
      FrameWriter writer(NumberedSettings(dir));
      writer.Add(0, 0, frame);
      writer.Finish(100);
    }
    int width = 0, height = 0;
    const std::vector<uint8_t> preview = FirstPreviewFrame(dir / "preview.webp", &width, &height);
    ASSERT_EQ(width, 32);
    ASSERT_EQ(height, 18);
    ASSERT_EQ(preview.size(), size_t(32 * 18 * 4));
    // The preview is in R, G, B, A order, unlike the frame. A margin of 40 per channel leaves room
    // for scaling and compression.
    const auto near = [&](int x, int y, int r, int g, int b) {
      const uint8_t* p = &preview[(size_t(y) * 32 + x) * 4];
      return std::abs(p[0] - r) < 40 && std::abs(p[1] - g) < 40 && std::abs(p[2] - b) < 40;
    };
    // Preview points are at half scale: (6, 12) is (12, 24) in the frame, well inside the red
    // area.
    EXPECT_TRUE(near(6, 12, 255, 0, 0)) << "left: red";
    EXPECT_TRUE(near(25, 12, 0, 0, 255)) << "right: blue";
    EXPECT_TRUE(near(16, 1, 0, 255, 0)) << "top: green";
  }
}

TEST(FrameWriterTest, TheClipDecodesToEveryFrameInTheContainerOfItsName) {
  struct Case {
    const char* file;
    uint32_t width, height;
    int expectedWidth, expectedHeight;
  };
  // An odd side loses its last pixel: 4:2:0 colour needs even sizes.
  const Case cases[] = {{"clip.webm", 64, 36, 64, 36}, {"clip.mp4", 64, 36, 64, 36}, {"odd.mp4", 65, 37, 64, 36}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const fs::path dir = FreshFolder(std::string("video-") + c.file);
    constexpr int kFrames = 12;
    FrameWriter::Settings settings;
    settings.out = dir;
    // A width of 0 turns the preview off, which is checked below.
    settings.previewWidth = 0;
    settings.video = dir / c.file;
    settings.fps = 24;
    FrameWriter writer(settings);
    // Whole milliseconds, rounded down: frame 1 is at 41, frame 2 at 83, and the clip ends at 500.
    for (int i = 0; i < kFrames; ++i) writer.Add(i, i * 1000 / 24, NumberedFrame(i, c.width, c.height));
    writer.Finish(kFrames * 1000 / 24);
    EXPECT_FALSE(fs::exists(dir / "preview.webp"));
    const DecodedClip clip = DecodeClip(dir / c.file);
    EXPECT_EQ(clip.frames, kFrames);
    EXPECT_EQ(clip.width, c.expectedWidth);
    EXPECT_EQ(clip.height, c.expectedHeight);
    EXPECT_GT(clip.meanLuma, 30.0);
  }
  // The file name's extension decides; a name without one is refused.
  EXPECT_FALSE(VideoWriter::CanWrite("frames.png"));
  EXPECT_FALSE(VideoWriter::CanWrite("clip"));
  EXPECT_TRUE(VideoWriter::CanWrite("clip.webm"));
}

// A frame feeds its PNG file, the preview and the clip at once (the preview
// and the clip take it while its PNG is compressed): each gets every frame.
TEST(FrameWriterTest, PngFilesPreviewAndClipTogetherEachGetEveryFrame) {
  const fs::path dir = FreshFolder("all-outputs");
  constexpr int kFrames = 7;
  FrameWriter::Settings settings = NumberedSettings(dir);
  settings.video = dir / "clip.webm";
  settings.workers = 2;
  // The tightest queue, so the three outputs have to share frames while the writer is under
  // pressure.
  settings.queueLimit = 1;
  WriteAndCheckNumberedFrames(settings, kFrames);
  EXPECT_EQ(DecodeClip(dir / "clip.webm").frames, kFrames);
}

TEST(FrameWriterTest, AFailedWriteReachesTheRendererInsteadOfHangingIt) {
  const fs::path dir = FreshFolder("failing");
  FrameWriter::Settings settings;
  settings.out = dir / "missing-folder";  // never created: every file fails
  settings.workers = 2;
  settings.queueLimit = 1;
  FrameWriter writer(settings);
  // Finish is inside the block because a worker's error may surface there or in an earlier Add.
  // With 50 frames and room for one, an Add waiting for workers that had given up would block
  // forever.
  EXPECT_THROW(
      {
        for (int i = 0; i < 50; ++i) writer.Add(i, i * 100, NumberedFrame(i));
        writer.Finish(5000);
      },
      std::runtime_error);
  // No file could be created, so no frame may count as written.
  EXPECT_LT(writer.Written(), 1);
}

TEST(FrameWriterTest, ProgressLineShowsRateAndTimeLeftOnceAFrameIsDone) {
  struct Case {
    int done, total;
    double seconds;
    std::string expected;
  };
  // The bar has 30 cells, filled in proportion and rounded down: 30 of 330 gives 2.7, so 2. That
  // row also shows the estimate: 30 frames in 10 seconds is 3.0 per second, and the remaining 300
  // need 100 seconds, or 1:40. With no frame done there is no rate to divide by, so both figures
  // are left out.
  const Case cases[] = {
      {0, 10, 0.0, "[                              ] 0/10 frames"},
      {5, 10, 2.0, "[###############               ] 5/10 frames  2.5 frames/s  ETA 0:02"},
      {30, 330, 10.0, "[##                            ] 30/330 frames  3.0 frames/s  ETA 1:40"},
      {10, 10, 4.0, "[##############################] 10/10 frames  2.5 frames/s  ETA 0:00"},
  };
  for (const Case& c : cases) EXPECT_EQ(ProgressLine(c.done, c.total, c.seconds), c.expected);
}

}  // namespace
}  // namespace lumen
