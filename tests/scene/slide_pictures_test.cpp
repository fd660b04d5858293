// A document's slide pictures decode on a worker as their slides come near:
// only the slide on screen and the next one hold texels, every slide shows
// its own picture however many large pictures the document has, and a decode
// that does not finish never holds up a frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "platform/device.h"
#include "platform/device_fixture.h"
#include "platform/golden.h"
#include "platform/picture_decode.h"
#include "platform/texture.h"
#include "scene/scene_document.h"
#include "scene/scene_registries.h"
#include "shell/saver/scene_unit.h"
#include "support/peak_memory.h"
#include "support/png_bytes.h"
#include "support/sanitizer.h"
#include "support/tile_pictures.h"

namespace lumen {
namespace {

using lumen::testing::PixelAt;
using test_support::kMiB;

std::vector<uint8_t> SolidPng(uint32_t argb) { return test_support::SolidPngBytes(16, 16, argb); }

LinkKey PictureLink(size_t index) { return {u"picture" + std::u16string(1, char16_t(u'a' + index)) + u".png", 1}; }

// A document of one slide per entry of `pictureOfSlide`, showing that
// picture (an index into `pictures`, each embedded once).
std::vector<uint8_t> Document(const std::vector<std::vector<uint8_t>>& pictures,
                              const std::vector<size_t>& pictureOfSlide, uint32_t fadeIn, uint32_t show,
                              uint32_t fadeOut) {
  SceneDocument doc;
  for (size_t picture : pictureOfSlide) {
    auto slide = std::make_shared<QV_SlideContainer>();
    slide->fadeInTime.SetValue(fadeIn);
    slide->showTime.SetValue(show);
    slide->fadeOutTime.SetValue(fadeOut);
    slide->layer = std::make_shared<QV_2D_Light>();
    slide->layer->picture.Set(PictureLink(picture));
    slide->layer->camera.cameraAnimation.SetValue(0);
    doc.root->slides.push_back(slide);
  }
  for (size_t i = 0; i < pictures.size(); ++i) {
    ResourceRecord record;
    record.key = PictureLink(i).path;
    record.data = ByteBlock::Copy(pictures[i]);
    doc.store->Stored().pictures.push_back({PictureLink(i), {record}});
  }
  return WriteSceneDocument(doc);
}

// Which slide the show is on, by its picture link.
size_t SlideOnScreen(QV_SlideShow_Light& show) {
  const auto& current = show.CurrentSlide();
  for (size_t i = 0; i < show.slides.size(); ++i)
    if (show.slides[i] == current) return i;
  return SIZE_MAX;
}

class SlidePictures : public lumen::testing::DeviceTest {
 protected:
  static void SetUpTestSuite() { RegisterSceneClasses(); }

  void SetUp() override {
    DeviceTest::SetUp();
    device_ = MakeDevice(64, 64, false);
    ASSERT_TRUE(device_);
  }

  Image Frame() { return device_->ReadSurface(*device_->GetBackBuffer()); }

  std::unique_ptr<Device> device_;
};

TEST_F(SlidePictures, EachSlideShowsItsPictureWhileOnlyTheNearSlidesHoldTexels) {
  // Six slides; the second and the fifth show the same picture, which is kept
  // once decoded. Each slide: 1 s in, 2 s shown, 1 s out.
  const uint32_t colours[5] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF};
  std::vector<std::vector<uint8_t>> pictures;
  for (uint32_t colour : colours) pictures.push_back(SolidPng(colour));
  const std::vector<size_t> pictureOfSlide = {0, 1, 2, 3, 1, 4};
  const auto document = Document(pictures, pictureOfSlide, 1, 2, 1);

  SceneUnit unit(device_.get());
  unit.LoadScene(ByteBlock::Copy(document), kStretch, {}, false, true);
  QV_SlideShow_Light& show = *unit.SlideShow();
  const QV_DocResManager& store = *unit.Scene().store;
  std::set<size_t> shown;
  // Two turns of the show, a frame every quarter second.
  for (float t = 0; t < 2 * 6 * 4; t += 0.25f) {
    SCOPED_TRACE(::testing::Message() << "at " << t << " s");
    unit.SceneFrame(t);
    const size_t slide = SlideOnScreen(show);
    ASSERT_LT(slide, pictureOfSlide.size());
    const size_t next = (slide + 1) % pictureOfSlide.size();
    // The next slide's picture may still be decoding; no other slide's is held.
    const std::set<LinkKey> near = {PictureLink(pictureOfSlide[slide]), PictureLink(pictureOfSlide[next]),
                                    PictureLink(1)};
    const std::set<LinkKey> resident = store.ResidentSlidePictures();
    ASSERT_TRUE(resident.contains(PictureLink(pictureOfSlide[slide])));
    ASSERT_TRUE(std::includes(near.begin(), near.end(), resident.begin(), resident.end()))
        << resident.size() << " pictures held";
    // Two slides show picture 1: once decoded it stays.
    if (t >= 8) {
      ASSERT_TRUE(resident.contains(PictureLink(1)));
    }
    if (show.OverlayAlpha() == 0) {
      ASSERT_EQ(PixelAt(Frame(), 32, 32), colours[pictureOfSlide[slide]]);
      shown.insert(slide);
    }
  }
  EXPECT_EQ(shown.size(), pictureOfSlide.size());
}

// Eight pictures of 8192 x 8192 (30 KB each as 1-bit PNGs) decode to 4096 x
// 4096 each, twice what the budget allows at once: shown one after another
// they all appear, the last one too, and the process stays under a gigabyte.
TEST_F(SlidePictures, EightHugePicturesAllShowWithinAGigabyte) {
  const auto png = test_support::MakeTilePng(8192, 8192, test_support::PngKind::OneBitPalette, false);
  ASSERT_FALSE(png.empty());
  const std::vector<std::vector<uint8_t>> pictures(8, png);
  const auto document = Document(pictures, {0, 1, 2, 3, 4, 5, 6, 7}, 0, 1, 0);

  ASSERT_TRUE(test_support::ResetPeakRss());
  ::testing::internal::CaptureStderr();
  {
    SceneUnit unit(device_.get());
    unit.LoadScene(ByteBlock::Copy(document), kStretch, {}, false, true);
    QV_SlideShow_Light& show = *unit.SlideShow();
    const QV_DocResManager& store = *unit.Scene().store;
    for (size_t slide = 0; slide < 8; ++slide) {
      SCOPED_TRACE(::testing::Message() << "slide " << slide);
      unit.SceneFrame(static_cast<float>(slide) * 1.01f + 0.5f);
      ASSERT_EQ(SlideOnScreen(show), slide);
      EXPECT_LE(store.PicturePixels(), QV_DocResManager::kPicturePixelBudget);
      // The picture's top half is black, its bottom half white; an empty
      // picture would draw black all over.
      const Image frame = Frame();
      EXPECT_EQ(PixelAt(frame, 32, 8) & 0xFFFFFF, 0x000000u);
      EXPECT_EQ(PixelAt(frame, 32, 56) & 0xFFFFFF, 0xFFFFFFu);
    }
  }
  const std::string messages = ::testing::internal::GetCapturedStderr();
  const size_t peak = test_support::PeakRssBytes();
  RecordProperty("peak_rss_mib", std::to_string(peak / kMiB));
  EXPECT_EQ(messages.find("left empty"), std::string::npos) << messages;
  // Under AddressSanitizer freed pictures stay in its quarantine: the pixel
  // checks above hold there too, the memory ceiling only without it.
  if (!test_support::kAddressSanitizer) {
    EXPECT_LT(peak, 1024 * kMiB);
  }
}

// While the slides are still being made, the pictures of the first slides
// start decoding as soon as those slides are made, beside the making of the
// others; one taken in before the others are made (a render waits for the
// first slide's picture) stays in when the slides are settled.
TEST_F(SlidePictures, TheFirstSlidesPicturesDecodeWhileTheOtherSlidesAreMade) {
  const uint32_t colours[3] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
  std::vector<std::vector<uint8_t>> pictures;
  for (uint32_t colour : colours) pictures.push_back(SolidPng(colour));
  SceneDocument document =
      LoadSceneDocument(ByteBlock::Copy(Document(pictures, {0, 1, 2}, 1, 2, 1)), device_.get());
  QV_DocResManager& store = *document.store;
  std::mutex mutex;
  std::condition_variable decoded;
  std::vector<uint32_t> order;  // the colours decoded, in order
  store.SetSlidePictureDecoder([&](std::span<const uint8_t> bytes, uint32_t maxSide) {
    auto picture = DecodePicture(bytes, maxSide);
    uint32_t colour = 0;
    if (picture) std::memcpy(&colour, picture->image.pixels.data(), 4);
    std::lock_guard lock(mutex);
    order.push_back(colour);
    decoded.notify_all();
    return picture;
  });
  auto make = [&](size_t slide) {
    store.SetSlideBeingMade(slide);
    store.GetTextures(PictureLink(slide));
  };
  make(0);
  store.WantSlides({0, 1});
  {
    // Slide 1 is not made yet: only slide 0's picture is known and decoding.
    std::unique_lock lock(mutex);
    ASSERT_TRUE(decoded.wait_for(lock, std::chrono::seconds(60), [&] { return !order.empty(); }));
    EXPECT_EQ(order, std::vector<uint32_t>{colours[0]});
  }
  store.SetWaitForPictures(true);
  EXPECT_TRUE(store.SlidePicturesReady(0));
  EXPECT_EQ(store.ResidentSlidePictures(), std::set<LinkKey>{PictureLink(0)});
  make(1);
  store.WantSlides({0, 1});
  make(2);
  store.SettleSlidePictures(3);
  store.WantSlides({0, 1});
  EXPECT_TRUE(store.SlidePicturesReady(0));
  EXPECT_TRUE(store.SlidePicturesReady(1));
  EXPECT_EQ(store.ResidentSlidePictures(), (std::set<LinkKey>{PictureLink(0), PictureLink(1)}));
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const Image texels = store.GetTextures(PictureLink(i)).textures.front()->ReadLevel(0);
    ASSERT_FALSE(texels.empty());
    EXPECT_EQ(PixelAt(texels, 8, 8), colours[i]);
  }
  std::lock_guard lock(mutex);
  EXPECT_EQ(order, (std::vector<uint32_t>{colours[0], colours[1]}));  // each once, the third not at all
}

// A decoder that holds the pictures of one colour until told to go on.
class GatedDecoder {
 public:
  explicit GatedDecoder(uint32_t heldColour) : heldColour_(heldColour) {}
  ~GatedDecoder() { Open(); }
  QV_DocResManager::SlidePictureDecoder Decoder() {
    return [this](std::span<const uint8_t> bytes, uint32_t maxSide) {
      auto picture = DecodePicture(bytes, maxSide);
      uint32_t colour = 0;
      if (picture) std::memcpy(&colour, picture->image.pixels.data(), 4);
      if (colour == heldColour_) {
        std::unique_lock lock(mutex_);
        opened_.wait(lock, [this] { return open_; });
      }
      return picture;
    };
  }
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    opened_.notify_all();
  }

 private:
  const uint32_t heldColour_;
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

TEST_F(SlidePictures, ADecodeThatDoesNotFinishNeverHoldsUpAFrame) {
  const uint32_t colours[3] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
  std::vector<std::vector<uint8_t>> pictures;
  for (uint32_t colour : colours) pictures.push_back(SolidPng(colour));
  const auto bytes = Document(pictures, {0, 1, 2}, 1, 2, 1);
  GatedDecoder gate(colours[1]);  // the second slide's picture never finishes on its own

  SceneDocument document = LoadSceneDocument(ByteBlock::Copy(bytes), device_.get());
  document.store->SetSlidePictureDecoder(gate.Decoder());
  SceneContext scene;
  scene.device = device_.get();
  scene.store = document.store.get();
  QV_SlideShow_Light& show = *document.root;
  show.CreateLiveObjects(scene);
  auto frame = [&](float t) {
    show.Advance(scene, t);
    ASSERT_EQ(device_->BeginScene(), D3D_OK);
    show.Render(scene, false);
    device_->EndScene();
  };
  // The first slide's picture is waited for, as a render would.
  scene.store->SetWaitForPictures(true);
  frame(0.0f);
  scene.store->SetWaitForPictures(false);
  ASSERT_EQ(SlideOnScreen(show), 0u);
  EXPECT_EQ(PixelAt(Frame(), 32, 32) & 0xFFFFFF, colours[0] & 0xFFFFFF);
  EXPECT_EQ(scene.store->ResidentSlidePictures(), std::set<LinkKey>{PictureLink(0)});

  // Past the first slide's time its successor is still decoding: the frames
  // go on, the screen held black at the end of the fade-out.
  for (float t : {3.5f, 5.0f, 30.0f}) {
    SCOPED_TRACE(t);
    frame(t);
    EXPECT_EQ(SlideOnScreen(show), 0u);
    EXPECT_EQ(show.OverlayAlpha(), 255);
    EXPECT_EQ(PixelAt(Frame(), 32, 32) & 0xFFFFFF, 0u);
    EXPECT_EQ(scene.store->ResidentSlidePictures(), std::set<LinkKey>{PictureLink(0)});
  }

  // Once it is in, the show moves on, and the first picture goes.
  gate.Open();
  scene.store->SetWaitForPictures(true);
  frame(31.0f);
  ASSERT_EQ(SlideOnScreen(show), 1u);
  frame(32.5f);  // after the one-second fade-in
  EXPECT_EQ(PixelAt(Frame(), 32, 32) & 0xFFFFFF, colours[1] & 0xFFFFFF);
  ASSERT_TRUE(scene.store->SlidePicturesReady(2));
  EXPECT_EQ(scene.store->ResidentSlidePictures(), (std::set<LinkKey>{PictureLink(1), PictureLink(2)}));
}

}  // namespace
}  // namespace lumen
