// The render job's output stage: frames are compressed to PNG files on worker
// threads while the next frame renders; one more thread scales them for the
// animated preview and feeds it and the optional video clip, which take
// frames in order, and writes them out once the last frame is through. A
// frame goes on to it as soon as a worker takes it, so the preview is scaled
// and encoded beside the PNG compression of the same frame (the last frame's
// PNG is not held back by its preview). A bounded number of frames is in the stage at
// once: a full stage makes the renderer wait, so memory stays bounded
// however fast the scene draws.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/image.h"

namespace lumen {

class WebpAnimation;
class VideoWriter;

class FrameWriter {
 public:
  struct Settings {
    std::filesystem::path out;    // frame_NNNNN.png and preview.webp go here
    int compression = 1;          // zlib level of the PNG files
    uint32_t previewWidth = 480;  // 0: no preview
    uint32_t previewHeight = 270;
    std::filesystem::path video;  // empty: no clip
    double fps = 10;              // of the clip
    unsigned workers = 0;    // 0: one per core
    size_t queueLimit = 0;   // frames in the stage at most; 0: two per worker
  };

  // Throws std::runtime_error when the video cannot be opened.
  explicit FrameWriter(Settings settings);
  ~FrameWriter();
  FrameWriter(const FrameWriter&) = delete;
  FrameWriter& operator=(const FrameWriter&) = delete;

  // Queues frame `index` shown at `timeMs`; waits while the stage is full.
  // Frames must come in index order from 0. Throws std::runtime_error with
  // the first failure of any worker.
  void Add(int index, int timeMs, Image frame);
  // Waits for every queued frame and writes the preview, which ends at
  // `endMs`. Throws as Add does.
  void Finish(int endMs);
  // Frames whose PNG file is written.
  int Written() const;

 private:
  struct Job {
    int index;
    int timeMs;
    std::shared_ptr<const Image> frame;  // the PNG's, the preview's and the clip's
  };
  void Work();
  void WriteFrame(int index, const Image& frame);
  void Sequence();
  void WriteOrdered(int endMs);
  void Fail(const std::string& error);
  void ThrowIfFailed();

  Settings settings_;
  mutable std::mutex mutex_;
  std::condition_variable jobReady_, slotFree_, orderedReady_;
  std::deque<Job> queue_;
  // Encoded frames waiting for the in-order stage, by index.
  std::map<int, Job> ordered_;
  int nextOrdered_ = 0;
  size_t inStage_ = 0;  // frames added and not through the in-order stage
  bool closing_ = false;
  int endMs_ = 0;  // of the preview, given by Finish
  int written_ = 0;
  std::string failure_;
  std::unique_ptr<WebpAnimation> preview_;
  std::unique_ptr<VideoWriter> video_;
  std::vector<std::thread> workers_;
  std::thread sequencer_;
};

// Formats "[#####     ] 12/30 frames  4.2 frames/s  ETA 0:04" for the
// progress line; `seconds` is the time since the first frame.
std::string ProgressLine(int done, int total, double seconds);

}  // namespace lumen
