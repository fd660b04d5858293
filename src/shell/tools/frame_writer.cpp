#include "shell/tools/frame_writer.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "platform/picture_scale.h"
#include "platform/png_io.h"
#include "platform/surface_ops.h"
#include "shell/tools/video_writer.h"

namespace lumen {
namespace {

// The preview's copy of a frame. A read-back frame (8-bit BGRA) shrinking,
// as it does for a preview, is averaged by area straight over its bytes, a
// row at a time; anything else goes through the general resampler, whose
// float copy of the frame costs several times the frame's memory.
Image PreviewCopy(const Image& frame, uint32_t width, uint32_t height) {
  const bool bgra8 = frame.format == D3DFMT_A8R8G8B8 || frame.format == D3DFMT_X8R8G8B8;
  if (bgra8 && width <= frame.width && height <= frame.height &&
      frame.pixels.size() >= size_t(frame.width) * frame.height * 4) {
    Image small = Downscale(frame, {width, height});
    small.format = frame.format;
    // An X8R8G8B8 frame's fourth byte is no alpha: the copy is opaque.
    if (frame.format == D3DFMT_X8R8G8B8)
      for (size_t i = 3; i < small.pixels.size(); i += 4) small.pixels[i] = 0xFF;
    return small;
  }
  return ResampleImage(frame, width, height, D3DX_FILTER_TRIANGLE);
}

}  // namespace

// Collects frames into an animated WebP.
class WebpAnimation {
 public:
  WebpAnimation(uint32_t width, uint32_t height) {
    WebPAnimEncoderOptions options;
    WebPAnimEncoderOptionsInit(&options);
    encoder_ = WebPAnimEncoderNew(static_cast<int>(width), static_cast<int>(height), &options);
    WebPConfigInit(&config_);
    config_.quality = 75;
  }
  ~WebpAnimation() { WebPAnimEncoderDelete(encoder_); }
  WebpAnimation(const WebpAnimation&) = delete;
  WebpAnimation& operator=(const WebpAnimation&) = delete;

  bool Add(const Image& frame, int timestampMs) {
    WebPPicture picture;
    if (!encoder_ || !WebPPictureInit(&picture)) return false;
    picture.use_argb = 1;
    picture.width = static_cast<int>(frame.width);
    picture.height = static_cast<int>(frame.height);
    // A8R8G8B8 pixels are B, G, R, A bytes.
    bool ok = WebPPictureImportBGRA(&picture, frame.pixels.data(), static_cast<int>(frame.width * 4)) &&
              WebPAnimEncoderAdd(encoder_, &picture, timestampMs, &config_);
    WebPPictureFree(&picture);
    return ok;
  }

  bool Write(const std::filesystem::path& path, int endMs) {
    WebPData data;
    WebPDataInit(&data);
    bool ok = encoder_ && WebPAnimEncoderAdd(encoder_, nullptr, endMs, nullptr) &&
              WebPAnimEncoderAssemble(encoder_, &data);
    if (ok) {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(data.bytes), static_cast<std::streamsize>(data.size));
      ok = static_cast<bool>(out);
    }
    WebPDataClear(&data);
    return ok;
  }

 private:
  WebPAnimEncoder* encoder_ = nullptr;
  WebPConfig config_;
};

FrameWriter::FrameWriter(Settings settings) : settings_(std::move(settings)) {
  if (settings_.previewWidth && settings_.previewHeight)
    preview_ = std::make_unique<WebpAnimation>(settings_.previewWidth, settings_.previewHeight);
  // A frame size the clip cannot take is known only with the first frame; it is opened then.
  const unsigned workers = settings_.workers ? settings_.workers : std::max(1u, std::thread::hardware_concurrency());
  if (!settings_.queueLimit) settings_.queueLimit = 2 * workers;
  for (unsigned i = 0; i < workers; ++i) workers_.emplace_back([this] { Work(); });
  sequencer_ = std::thread([this] { Sequence(); });
}

FrameWriter::~FrameWriter() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
    // Frames still queued are dropped: the renderer gave up on them.
    queue_.clear();
    if (failure_.empty()) failure_ = "the frame writer was closed early";
  }
  jobReady_.notify_all();
  orderedReady_.notify_all();
  for (auto& worker : workers_) worker.join();
  if (sequencer_.joinable()) sequencer_.join();
}

void FrameWriter::Add(int index, int timeMs, Image frame) {
  if (!settings_.video.empty() && !video_ && index == 0) {
    video_ = std::make_unique<VideoWriter>(settings_.video, frame.width, frame.height, settings_.fps);
  }
  std::unique_lock lock(mutex_);
  slotFree_.wait(lock, [&] { return inStage_ < settings_.queueLimit || !failure_.empty(); });
  if (!failure_.empty()) throw std::runtime_error(failure_);
  ++inStage_;
  queue_.push_back(Job{index, timeMs, std::make_shared<const Image>(std::move(frame))});
  lock.unlock();
  jobReady_.notify_one();
}

void FrameWriter::Finish(int endMs) {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
    endMs_ = endMs;
  }
  jobReady_.notify_all();
  orderedReady_.notify_all();
  for (auto& worker : workers_) worker.join();
  workers_.clear();
  if (sequencer_.joinable()) sequencer_.join();
  ThrowIfFailed();
}

int FrameWriter::Written() const {
  std::lock_guard lock(mutex_);
  return written_;
}

void FrameWriter::Fail(const std::string& error) {
  std::lock_guard lock(mutex_);
  if (!failure_.empty()) return;
  failure_ = error;
  // Nothing more is written after a failure; a renderer waiting for room hears of it.
  queue_.clear();
  slotFree_.notify_all();
  orderedReady_.notify_all();
}

void FrameWriter::ThrowIfFailed() {
  std::lock_guard lock(mutex_);
  if (!failure_.empty()) throw std::runtime_error(failure_);
}

void FrameWriter::Work() {
  for (;;) {
    std::unique_lock lock(mutex_);
    jobReady_.wait(lock, [&] { return !queue_.empty() || closing_; });
    if (queue_.empty()) return;
    Job job = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    // The frame goes on to the in-order stage before its PNG is compressed:
    // the preview's copy is scaled and encoded there, on the other core, while
    // this worker compresses.
    const std::shared_ptr<const Image> frame = job.frame;
    const int index = job.index;
    lock.lock();
    ordered_.emplace(index, std::move(job));
    if (index == nextOrdered_) orderedReady_.notify_one();
    lock.unlock();
    try {
      WriteFrame(index, *frame);
    } catch (const std::exception& e) {
      Fail(e.what());
      continue;
    }
    lock.lock();
    ++written_;
  }
}

void FrameWriter::WriteFrame(int index, const Image& frame) {
  char name[32];
  std::snprintf(name, sizeof name, "frame_%05d.png", index);
  const std::filesystem::path path = settings_.out / name;
  std::string error;
  if (!WritePng(path.string(), frame, &error, settings_.compression))
    throw std::runtime_error("cannot write " + path.string() + ": " + error);
}

void FrameWriter::Sequence() {
  for (;;) {
    std::unique_lock lock(mutex_);
    orderedReady_.wait(lock, [&] {
      return !failure_.empty() || (closing_ && inStage_ == 0) ||
             (!ordered_.empty() && ordered_.begin()->first == nextOrdered_);
    });
    if (!failure_.empty()) return;
    if (ordered_.empty() || ordered_.begin()->first != nextOrdered_) {
      // Every frame is through: the preview and the clip are written while
      // the workers may still be compressing the last PNG files.
      const int endMs = endMs_;
      lock.unlock();
      try {
        WriteOrdered(endMs);
      } catch (const std::exception& e) {
        Fail(e.what());
      }
      return;
    }
    Job job = std::move(ordered_.begin()->second);
    ordered_.erase(ordered_.begin());
    lock.unlock();
    try {
      if (preview_ && !preview_->Add(PreviewCopy(*job.frame, settings_.previewWidth, settings_.previewHeight),
                                     job.timeMs))
        throw std::runtime_error("cannot encode the preview");
      if (video_) video_->Add(*job.frame);
    } catch (const std::exception& e) {
      Fail(e.what());
      return;
    }
    lock.lock();
    ++nextOrdered_;
    --inStage_;
    slotFree_.notify_one();
  }
}

void FrameWriter::WriteOrdered(int endMs) {
  if (video_) video_->Finish();
  if (!preview_) return;
  const std::filesystem::path path = settings_.out / "preview.webp";
  if (!preview_->Write(path, endMs)) throw std::runtime_error("cannot write " + path.string());
}

std::string ProgressLine(int done, int total, double seconds) {
  constexpr int kWidth = 30;
  const int filled = total > 0 ? std::clamp(done * kWidth / total, 0, kWidth) : kWidth;
  char line[160];
  int n = std::snprintf(line, sizeof line, "[%.*s%*s] %d/%d frames", filled, "##############################",
                        kWidth - filled, "", done, total);
  if (done > 0 && seconds > 0) {
    const double rate = done / seconds;
    const long eta = std::lround((total - done) / rate);
    std::snprintf(line + n, sizeof line - size_t(n), "  %.1f frames/s  ETA %ld:%02ld", rate, eta / 60, eta % 60);
  }
  return line;
}

}  // namespace lumen
