#include "platform/picture_prefetch.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>
#include <webp/encode.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "platform/png_io.h"
#include "platform/webp_decode.h"

namespace lumen {
namespace {

// A decoder the test lets through one file at a time: each decode waits
// until the test opens the gate for its file, and every call is recorded.
class GatedDecoder {
 public:
  // The returned function keeps a pointer to this object, so the gate must outlive the prefetcher.
  // The tests declare the gate first, which makes it the last to be destroyed.
  PictureFileDecoder Decoder() {
    return [this](const std::filesystem::path& file) -> std::optional<DecodedPicture> {
      std::unique_lock lock(mutex_);
      started_.push_back(file.string());
      changed_.notify_all();
      // Waiting releases the mutex, so Open, AwaitStarts and Started can run while a decode is
      // held here.
      changed_.wait(lock, [&] { return open_.contains(file.string()); });
      // Checked after the gate, so a file that is to fail must be opened too.
      if (file.string().starts_with("bad")) return std::nullopt;
      DecodedPicture picture;
      picture.image.width = picture.image.height = 1;
      picture.image.format = D3DFMT_A8R8G8B8;
      picture.image.pixels = {1, 2, 3, 255};
      picture.sourceWidth = picture.sourceHeight = 1;
      return picture;
    };
  }
  void Open(const std::string& file) {
    std::lock_guard lock(mutex_);
    // Names are never removed: a file opened before its decode starts passes straight through.
    open_.insert(file);
    changed_.notify_all();
  }
  // Waits until the decoder has started on `count` files.
  void AwaitStarts(size_t count) {
    // The count is of all starts so far, including decodes that have already returned.
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return started_.size() >= count; });
  }
  std::vector<std::string> Started() {
    std::lock_guard lock(mutex_);
    return started_;
  }

 private:
  // Guards both open_ and started_, which the test and the decoding thread share.
  std::mutex mutex_;
  // Serves two kinds of waiters, held decodes and AwaitStarts, hence notify_all on each change.
  std::condition_variable changed_;
  std::set<std::string> open_;
  std::vector<std::string> started_;
};

using State = PicturePrefetcher::State;

std::shared_ptr<const PathList> Files(std::initializer_list<std::string_view> names) {
  return std::make_shared<const PathList>(names);
}

TEST(PicturePrefetcher, AskingNeverWaitsForTheDecoder) {
  GatedDecoder gate;
  PicturePrefetcher prefetcher(Files({"a", "b", "c"}), gate.Decoder());
  prefetcher.Want({0, 1});
  gate.AwaitStarts(1);  // the worker is inside the decoder for "a", which stays shut
  EXPECT_EQ(prefetcher.StateOf(0), State::Pending);
  EXPECT_EQ(prefetcher.StateOf(1), State::Pending);
  EXPECT_EQ(prefetcher.StateOf(2), State::Unwanted);
  // If Take waited for the decode, the test would hang here, because "a" is opened only
  // afterwards.
  EXPECT_FALSE(prefetcher.Take(0));
  gate.Open("a");
  EXPECT_EQ(prefetcher.WaitFor(0), State::Ready);
  gate.Open("b");
  EXPECT_EQ(prefetcher.WaitFor(1), State::Ready);
  auto picture = prefetcher.Take(0);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->image.pixels, (std::vector<uint8_t>{1, 2, 3, 255}));
  EXPECT_EQ(prefetcher.StateOf(0), State::Unwanted);  // taken: not decoded again
  EXPECT_EQ(gate.Started(), (std::vector<std::string>{"a", "b"}));
}

TEST(PicturePrefetcher, OnlyWantedPicturesAreDecodedAndKept) {
  GatedDecoder gate;
  PicturePrefetcher prefetcher(Files({"a", "b", "c", "d"}), gate.Decoder());
  prefetcher.Want({0});
  // Without this wait, "a" might be dropped before its decode began and would be missing from the
  // list of starts checked at the end.
  gate.AwaitStarts(1);
  // The show moved on while "a" decodes: its result is thrown away, "c" comes next.
  prefetcher.Want({2});
  gate.Open("a");
  gate.Open("c");
  EXPECT_EQ(prefetcher.WaitFor(2), State::Ready);
  EXPECT_EQ(prefetcher.StateOf(0), State::Unwanted);
  EXPECT_FALSE(prefetcher.Take(0));
  // Wanting another drops the undelivered "c" too.
  prefetcher.Want({3});
  EXPECT_EQ(prefetcher.StateOf(2), State::Unwanted);
  gate.Open("d");
  EXPECT_EQ(prefetcher.WaitFor(3), State::Ready);
  EXPECT_EQ(gate.Started(), (std::vector<std::string>{"a", "c", "d"}));
}

TEST(PicturePrefetcher, FailedDecodesAreReportedAsFailed) {
  GatedDecoder gate;
  gate.Open("bad");
  PicturePrefetcher prefetcher(Files({"bad"}), gate.Decoder());
  prefetcher.Want({0, 7});  // an index past the list is ignored
  EXPECT_EQ(prefetcher.WaitFor(0), State::Failed);
  EXPECT_FALSE(prefetcher.Take(0));
  EXPECT_EQ(prefetcher.StateOf(7), State::Unwanted);
}

// How a decode call ran: its file, the worker's scheduling and whether the
// decode saw itself called off.
struct DecodeCall {
  std::string file;
  int policy = -1;
  int nice = 0;
  bool calledOff = false;
};

// A decoder whose calls for the files in `stuck` never end by themselves
// (or, with `onlyInIdleTime`, never while they run at idle priority, as on
// a machine that is never idle): they return nothing once called off. Every
// call is recorded.
class StuckDecoder {
 public:
  explicit StuckDecoder(std::set<std::string> stuck, bool onlyInIdleTime = false)
      : stuck_(std::move(stuck)), onlyInIdleTime_(onlyInIdleTime) {}
  PictureFileDecoder Decoder() {
    return [this](const std::filesystem::path& file) -> std::optional<DecodedPicture> {
      DecodeCall call{file.string(), sched_getscheduler(0), getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()))};
      const bool stuck = stuck_.contains(call.file) && (!onlyInIdleTime_ || call.policy == SCHED_IDLE);
      {
        std::lock_guard lock(mutex_);
        ++started_;
        changed_.notify_all();
      }
      while (stuck && !DecodeCancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      call.calledOff = stuck;
      std::lock_guard lock(mutex_);
      calls_.push_back(call);
      changed_.notify_all();
      if (stuck) return std::nullopt;
      DecodedPicture picture;
      picture.image = Image{1, 1, D3DFMT_A8R8G8B8, {9, 9, 9, 255}};
      picture.sourceWidth = picture.sourceHeight = 1;
      return picture;
    };
  }
  std::vector<DecodeCall> Calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  // Wait until `count` calls have begun, or ended.
  void AwaitStarts(size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return started_ >= count; });
  }
  // Waits until every call begun has ended.
  void AwaitEnds() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return calls_.size() == started_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  size_t started_ = 0;
  const std::set<std::string> stuck_;
  const bool onlyInIdleTime_;
  std::vector<DecodeCall> calls_;
};

// Looks until `index` is in `state` (a minute at most), without waiting for
// it: a WaitFor would make the picture late at once.
bool Reaches(const PicturePrefetcher& prefetcher, size_t index, PicturePrefetcher::State state) {
  for (int i = 0; i < 60000 && prefetcher.StateOf(index) != state; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return prefetcher.StateOf(index) == state;
}

TEST(PicturePrefetcher, ALatePictureIsTakenOverFromTheIdleTimeDecode) {
  StuckDecoder decoder({"b"}, /*onlyInIdleTime=*/true);
  PicturePrefetcher prefetcher(Files({"a", "b"}), decoder.Decoder(), std::chrono::milliseconds(50));
  prefetcher.Want({0});
  ASSERT_TRUE(Reaches(prefetcher, 0, State::Ready));
  // Idle time never finishes "b"; once it is late the hurry worker decodes
  // it, and the idle-time decode (when it had begun) is called off.
  prefetcher.Want({1});
  ASSERT_TRUE(Reaches(prefetcher, 1, State::Ready));
  ASSERT_TRUE(prefetcher.Take(1));
  decoder.AwaitEnds();
  const auto calls = decoder.Calls();
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[0].file, "a");  // the first picture: at full priority
  EXPECT_EQ(calls[0].policy, SCHED_OTHER);
  EXPECT_EQ(calls[0].nice, getpriority(PRIO_PROCESS, 0));
  int delivered = 0;
  for (size_t i = 1; i < calls.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(calls[i].file, "b");
    if (calls[i].policy == SCHED_IDLE) {
      EXPECT_TRUE(calls[i].calledOff);
    } else {
      ++delivered;
      EXPECT_FALSE(calls[i].calledOff);
      EXPECT_EQ(calls[i].policy, SCHED_OTHER);
      EXPECT_EQ(calls[i].nice, std::min(19, getpriority(PRIO_PROCESS, 0) + 10));  // ten steps below the frames
    }
  }
  EXPECT_EQ(delivered, 1);
}

TEST(PicturePrefetcher, DecodesNoLongerWantedAreCalledOff) {
  StuckDecoder decoder({"a", "b"});
  const auto hour = std::chrono::hours(1);
  {
    PicturePrefetcher prefetcher(Files({"a", "b", "c"}), decoder.Decoder(), hour);
    prefetcher.Want({0});
    decoder.AwaitStarts(1);
    // The show moves on: the decode of "a" stops, "c" is decoded.
    prefetcher.Want({2});
    EXPECT_EQ(prefetcher.WaitFor(2), State::Ready);
    EXPECT_EQ(prefetcher.StateOf(0), State::Unwanted);
    prefetcher.Want({1});
    decoder.AwaitStarts(3);
    // Ending the prefetcher calls off the decode of "b", which would never end by itself.
  }
  std::map<std::string, bool> calledOff;
  for (const DecodeCall& call : decoder.Calls()) calledOff[call.file] = call.calledOff;
  EXPECT_EQ(calledOff, (std::map<std::string, bool>{{"a", true}, {"b", true}, {"c", false}}));
}

TEST(PicturePrefetcher, AWorkerThatWaitsKeepsItsPriority) {
  StuckDecoder decoder({});
  PicturePrefetcher prefetcher(Files({"a", "b"}), decoder.Decoder(), std::chrono::hours(1));
  prefetcher.ExpectWaits();
  for (size_t i : {0, 1}) {
    prefetcher.Want({i});
    ASSERT_EQ(prefetcher.WaitFor(i), State::Ready);
  }
  for (const DecodeCall& call : decoder.Calls()) {
    SCOPED_TRACE(call.file);
    EXPECT_EQ(call.policy, SCHED_OTHER);
  }
}

// ---------------------------------------------------------------------------

Image Gradient(uint32_t width, uint32_t height) {
  Image image;
  image.width = width;
  image.height = height;
  image.format = D3DFMT_A8R8G8B8;
  image.pixels.resize(size_t(width) * height * 4);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      // Blue grows from 0 to 255 left to right and green from top to bottom. With a width of 64,
      // column 32 gets 32 * 255 / 63 = 129. The max keeps a picture one pixel wide or high from
      // dividing by zero.
      uint8_t* p = &image.pixels[(size_t(y) * width + x) * 4];
      p[0] = uint8_t(x * 255 / std::max(1u, width - 1));
      p[1] = uint8_t(y * 255 / std::max(1u, height - 1));
      p[2] = 128;
      p[3] = 255;
    }
  return image;
}

std::filesystem::path TempFile(const std::string& name) {
  const auto dir = std::filesystem::path(LUMEN_TEST_OUTPUT_DIR) / "picture_prefetch";
  std::filesystem::create_directories(dir);
  return dir / name;
}

TEST(ScreenPictureDecoder, DecodesJustLargeEnoughToCoverTheScreen) {
  const auto file = TempFile("gradient_400x300.png");
  ASSERT_TRUE(WritePng(file.string(), Gradient(400, 300)));
  // The expected sizes follow from the larger of width * zoom / 400 and height * zoom / 300,
  // capped at 1. For 100x50 at zoom 1.5 that is max(0.375, 0.25), giving 150 x 112.5, with the
  // height rounded up to 113.
  struct Case {
    uint32_t width, height;
    float zoom;
    uint32_t expectWidth, expectHeight;
  } cases[] = {
      {100, 50, 1.0f, 100, 75},    // the width covers; the height follows the aspect
      {50, 150, 1.0f, 200, 150},   // the height covers
      {100, 50, 1.5f, 150, 113},   // the camera's zoom needs more
      {1920, 1080, 1.0f, 400, 300},  // never above the picture's own size
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " zoom " << c.zoom);
    auto picture = ScreenPictureDecoder(c.width, c.height, c.zoom)(file);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->image.width, c.expectWidth);
    EXPECT_EQ(picture->image.height, c.expectHeight);
    EXPECT_EQ(picture->sourceWidth, 400u);
    EXPECT_EQ(picture->sourceHeight, 300u);
  }
  EXPECT_FALSE(ScreenPictureDecoder(100, 100, 1.0f)(TempFile("missing.png")));
}

std::vector<uint8_t> EncodeWebp(const Image& image) {
  uint8_t* out = nullptr;
  const size_t size = WebPEncodeLosslessBGRA(image.pixels.data(), int(image.width), int(image.height),
                                             int(image.width * 4), &out);
  // The bytes are copied before the library's buffer is freed. A failed encode reports size 0,
  // which gives an empty vector for the caller to check.
  std::vector<uint8_t> bytes(out, out + size);
  WebPFree(out);
  return bytes;
}

TEST(WebpDecode, DecodesThroughThePictureDecoderAtFullAndReducedSize) {
  const Image source = Gradient(64, 32);
  const std::vector<uint8_t> webp = EncodeWebp(source);
  ASSERT_FALSE(webp.empty());
  EXPECT_EQ(DetectPictureFormat(webp), PictureFileFormat::Webp);

  auto full = DecodePicture(webp);
  ASSERT_TRUE(full);
  EXPECT_EQ(full->fileFormat, PictureFileFormat::Webp);
  EXPECT_EQ(full->image.width, 64u);
  // Exact equality also relies on the gradient being opaque, since the encoder's default settings
  // may change the colour of fully transparent pixels.
  EXPECT_EQ(full->image.pixels, source.pixels);  // lossless, B G R A as stored

  auto half = DecodePicture(webp, 32);
  ASSERT_TRUE(half);
  EXPECT_EQ(half->image.width, 32u);
  EXPECT_EQ(half->image.height, 16u);
  EXPECT_EQ(half->sourceWidth, 64u);
  // The left edge stays dark in blue, the right edge bright.
  EXPECT_LT(half->image.pixels[0], 16);
  // Byte 0 of a pixel is blue. The last column covers source columns 62 and 63, with blue 250 and
  // 255, and the first covers 0 and 4, so both bounds leave room for the scaling filter. Swapped
  // red and blue would give 128 and fail.
  EXPECT_GT(half->image.pixels[31 * 4], 239);
}

TEST(WebpDecode, CutAndForeignBytesAreRefused) {
  const std::vector<uint8_t> webp = EncodeWebp(Gradient(16, 16));
  // All three start with the RIFF signature, so recognising the format is not enough to accept
  // them.
  const std::vector<std::vector<uint8_t>> bad = {
      {webp.begin(), webp.begin() + 20},
      {webp.begin(), webp.begin() + long(webp.size()) / 2},
      {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P'},
  };
  for (const auto& bytes : bad) EXPECT_FALSE(DecodePicture(bytes)) << bytes.size() << " bytes";
}

}  // namespace
}  // namespace lumen
