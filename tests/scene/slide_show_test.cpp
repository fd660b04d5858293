// The slide show: slide order, fades through the black overlay, and what a
// frame shows, drawn headless.
#include <gtest/gtest.h>

#include "document/resource_library.h"
#include "platform/device.h"
#include "platform/egl_context.h"
#include "platform/golden.h"
#include "scene/scene_document.h"
#include "scene/scene_registries.h"
#include "shell/saver/scene_unit.h"
#include "support/png_bytes.h"

namespace lumen {
namespace {

std::shared_ptr<QV_SlideContainer> MakeSlide(uint32_t fadeIn, uint32_t show, uint32_t fadeOut, const LinkKey& picture) {
  auto slide = std::make_shared<QV_SlideContainer>();
  slide->fadeInTime.SetValue(fadeIn);
  slide->showTime.SetValue(show);
  slide->fadeOutTime.SetValue(fadeOut);
  slide->layer = std::make_shared<QV_2D_Light>();
  slide->layer->picture.Set(picture);
  return slide;
}

// A slide show without a device: the timing logic alone.
class SlideShowTiming : public ::testing::Test {
 protected:
  SceneContext scene;
  QV_SlideShow_Light show;
};

TEST_F(SlideShowTiming, SlidesFollowInOrderAndLoop) {
  for (const char16_t* name : {u"A", u"B", u"C"}) show.slides.push_back(MakeSlide(1, 10, 1, {qv_string(name), 0}));
  show.CreateLiveObjects(scene);
  std::vector<std::u16string> order;
  for (float t = 0; t < 40.0f; t += 0.05f) {
    show.Advance(scene, t);
    const auto& name = show.CurrentSlide()->layer->picture.Path();
    if (order.empty() || order.back() != name) order.push_back(name.Str());
  }
  EXPECT_EQ(order, (std::vector<std::u16string>{u"A", u"B", u"C", u"A"}));
}

TEST_F(SlideShowTiming, OverlayIsBlackAtTheSwitchAndClearAfterTheFadeIn) {
  show.slides.push_back(MakeSlide(1, 10, 1, {u"A", 0}));
  show.slides.push_back(MakeSlide(2, 10, 1, {u"B", 0}));
  show.CreateLiveObjects(scene);
  show.Advance(scene, 0.0f);  // the first slide starts fully visible
  EXPECT_EQ(show.OverlayAlpha(), 0);
  EXPECT_FLOAT_EQ(show.SlideStartTime(), -1.0f);
  show.Advance(scene, 11.0f);  // elapsed exactly 12: not yet
  EXPECT_EQ(show.CurrentSlide()->layer->picture.Path(), u"A");
  EXPECT_EQ(show.OverlayAlpha(), 255);  // fully faded out
  show.Advance(scene, 11.5f);  // the frame of the switch
  EXPECT_EQ(show.CurrentSlide()->layer->picture.Path(), u"B");
  EXPECT_EQ(show.OverlayAlpha(), 255);
  // B's two seconds of fade-in from here on.
  show.Advance(scene, 12.5f);
  EXPECT_EQ(show.OverlayAlpha(), 127);
  show.Advance(scene, 13.5f);
  EXPECT_EQ(show.OverlayAlpha(), 0);
  show.Advance(scene, 23.0f);  // 11.5 s into B: still shown (fade-in 2 + show 10)
  EXPECT_EQ(show.OverlayAlpha(), 0);
  show.Advance(scene, 24.0f);
  EXPECT_EQ(show.OverlayAlpha(), 127);
}

// The frame of a switch shows the incoming slide through its own fade: from
// black when it fades in (even after a slide without a fade-in, which used
// to flash the new picture at full brightness for one frame), at once when
// it has no fade-in.
TEST_F(SlideShowTiming, SwitchFrameFollowsTheIncomingSlidesFade) {
  struct Case {
    uint32_t outgoingFadeIn, incomingFadeIn;
    uint8_t switchAlpha, alphaHalfASecondLater;
  };
  const Case cases[] = {{0, 2, 255, 191}, {1, 2, 255, 191}, {2, 1, 255, 127}, {1, 0, 0, 0}, {0, 0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.outgoingFadeIn << " -> " << c.incomingFadeIn);
    QV_SlideShow_Light twoSlides;
    twoSlides.slides.push_back(MakeSlide(c.outgoingFadeIn, 5, 1, {u"A", 0}));
    twoSlides.slides.push_back(MakeSlide(c.incomingFadeIn, 5, 1, {u"B", 0}));
    twoSlides.CreateLiveObjects(scene);
    twoSlides.Advance(scene, 0.0f);
    // A started fadeIn seconds ago and lasts fadeIn + 5 + 1.
    const float switchTime = 6.25f;
    twoSlides.Advance(scene, switchTime - 0.5f);
    ASSERT_EQ(twoSlides.CurrentSlide()->layer->picture.Path(), u"A");
    twoSlides.Advance(scene, switchTime);
    ASSERT_EQ(twoSlides.CurrentSlide()->layer->picture.Path(), u"B");
    EXPECT_EQ(twoSlides.OverlayAlpha(), c.switchAlpha);
    twoSlides.Advance(scene, switchTime + 0.5f);
    EXPECT_EQ(twoSlides.OverlayAlpha(), c.alphaHalfASecondLater);
  }
}

TEST_F(SlideShowTiming, OneSlideNeverFadesAndNoSlidesShowNothing) {
  show.slides.push_back(MakeSlide(1, 2, 1, {u"only", 0}));
  show.CreateLiveObjects(scene);
  for (float t = 0; t < 30.0f; t += 0.25f) {
    show.Advance(scene, t);
    ASSERT_EQ(show.OverlayAlpha(), 0) << t;
    ASSERT_EQ(show.CurrentSlide(), show.slides[0]);
  }
  QV_SlideShow_Light empty;
  empty.CreateLiveObjects(scene);
  empty.Advance(scene, 1.0f);
  empty.Render(scene, false);
  EXPECT_EQ(empty.CurrentSlide(), nullptr);
}

// ---- drawn frames ----

using test_support::SolidPngBytes;

class SlideShowFrames : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    RegisterSceneClasses();
    borderPng_ = new std::vector<uint8_t>(SolidPngBytes(8, 8, 0xFF0000FF));  // blue
    RegisterResourceLibrary(u"common_res.dll", [](ResourceKind kind, uint32_t id) -> std::optional<std::span<const uint8_t>> {
      if (kind == ResourceKind::kQvd && id == 6) return std::span<const uint8_t>(*borderPng_);
      return std::nullopt;
    });
  }
  static void TearDownTestSuite() {
    UnregisterResourceLibrary(u"common_res.dll");
    delete borderPng_;
  }

  void SetUp() override {
    std::string error;
    context_ = EglContext::Create(&error);
    ASSERT_TRUE(context_) << error;
  }

  // A one-slide document: a 100 x 50 picture (embedded, or only named) with the camera off.
  static std::vector<uint8_t> Document(std::vector<uint8_t> picture, const std::u16string& path) {
    SceneDocument doc;
    doc.root->slides.push_back(MakeSlide(1, 10, 1, {path, 1}));
    if (!picture.empty()) {
      ResourceRecord record;
      record.key = path;
      record.data = ByteBlock::Adopt(std::move(picture));
      doc.store->Stored().pictures.push_back({{path, 1}, {record}});
    }
    return WriteSceneDocument(doc);
  }

  Image Frame(const std::vector<uint8_t>& document, PicturePosition position, uint32_t width, uint32_t height) {
    D3DPRESENT_PARAMETERS pp;
    pp.BackBufferWidth = width;
    pp.BackBufferHeight = height;
    std::string error;
    auto device = Device::Create(context_, pp, &error);
    EXPECT_TRUE(device) << error;
    if (!device) return {};
    SceneUnit unit(device.get());
    unit.LoadScene(ByteBlock::Copy(document), position);
    unit.SceneFrame(0.0f);
    return device->ReadSurface(*device->GetBackBuffer());
  }

  std::shared_ptr<GraphicsContext> context_;
  static std::vector<uint8_t>* borderPng_;
};
std::vector<uint8_t>* SlideShowFrames::borderPng_ = nullptr;

TEST_F(SlideShowFrames, WidePictureOnASquareScreen) {
  const auto document = Document(SolidPngBytes(100, 50, 0xFFFF0000), u"red.png");
  using lumen::testing::PixelAt;
  // Fit: the picture fills rows 25-74, the border bars above and below.
  Image fit = Frame(document, kFit, 100, 100);
  ASSERT_FALSE(fit.empty());
  for (uint32_t y : {0u, 10u, 24u, 75u, 99u}) EXPECT_EQ(PixelAt(fit, 50, y), 0xFF0000FFu) << "row " << y;
  for (uint32_t y : {25u, 50u, 74u}) EXPECT_EQ(PixelAt(fit, 50, y), 0xFFFF0000u) << "row " << y;
  EXPECT_TRUE(lumen::testing::MatchesGolden(fit, "scene/fit_wide_picture_with_bars"));
  // Stretch and Fill cover the screen.
  for (PicturePosition position : {kStretch, kFill}) {
    Image full = Frame(document, position, 100, 100);
    for (uint32_t y : {0u, 50u, 99u}) EXPECT_EQ(PixelAt(full, 0, y), 0xFFFF0000u) << position << " row " << y;
  }
}

TEST_F(SlideShowFrames, MissingAndBrokenPicturesStillPlay) {
  std::vector<uint8_t> broken = SolidPngBytes(100, 50, 0xFF00FF00);
  broken.resize(broken.size() / 2);  // cut in half
  for (const auto& document : {Document({}, u"/nonexistent/missing.jpg"), Document(broken, u"broken.png")}) {
    Image frame = Frame(document, kFit, 64, 64);
    EXPECT_EQ(frame.width, 64u);
    EXPECT_EQ(frame.height, 64u);
  }
}

// Two units (two monitors) in one process, each with its own document and
// picture size, drawn in turn: each frame shows its own picture, fitted by
// its own picture metrics, whatever the other unit drew or published last.
TEST_F(SlideShowFrames, TwoUnitsKeepTheirOwnSceneState) {
  const auto wide = Document(SolidPngBytes(100, 50, 0xFFFF0000), u"red.png");
  const auto tall = Document(SolidPngBytes(40, 80, 0xFF00FF00), u"green.png");
  // Each unit draws on a device of its own GL context, as each monitor's window has.
  auto makeDevice = [&](uint32_t w, uint32_t h) {
    D3DPRESENT_PARAMETERS pp;
    pp.BackBufferWidth = w;
    pp.BackBufferHeight = h;
    std::string error;
    std::shared_ptr<GraphicsContext> context = EglContext::Create(&error);
    EXPECT_TRUE(context) << error;
    std::unique_ptr<Device> device = context ? Device::Create(context, pp, &error) : nullptr;
    EXPECT_TRUE(device) << error;
    return device;
  };
  auto first = makeDevice(100, 100), second = makeDevice(80, 80);
  ASSERT_TRUE(first && second);
  SceneUnit a(first.get()), b(second.get());
  ASSERT_TRUE(first->MakeCurrent());
  a.LoadScene(ByteBlock::Copy(wide), kFit);
  ASSERT_TRUE(second->MakeCurrent());
  b.LoadScene(ByteBlock::Copy(tall), kFit);
  EXPECT_EQ(a.Scene().metrics.pictureWidth, 100.0f);
  EXPECT_EQ(b.Scene().metrics.pictureWidth, 40.0f);
  using lumen::testing::PixelAt;
  for (float t : {0.0f, 0.5f, 1.0f}) {
    SCOPED_TRACE(t);
    // Interleaved frames, as the frame loop draws its units: a, b, then a again.
    ASSERT_TRUE(first->MakeCurrent());
    a.SceneFrame(t);
    ASSERT_TRUE(second->MakeCurrent());
    b.SceneFrame(t);
    const Image imageB = second->ReadSurface(*second->GetBackBuffer());
    ASSERT_TRUE(first->MakeCurrent());
    a.SceneFrame(t + 0.01f);
    const Image imageA = first->ReadSurface(*first->GetBackBuffer());
    // a: the wide red picture fitted into rows 25-74 with blue bars.
    EXPECT_EQ(PixelAt(imageA, 50, 50), 0xFFFF0000u);
    EXPECT_EQ(PixelAt(imageA, 50, 10), 0xFF0000FFu);
    // b: the tall green picture fitted into columns 20-59 with blue bars.
    EXPECT_EQ(PixelAt(imageB, 40, 40), 0xFF00FF00u);
    EXPECT_EQ(PixelAt(imageB, 5, 40), 0xFF0000FFu);
    EXPECT_EQ(a.Scene().metrics.fittedWidth, 100.0f);
    EXPECT_EQ(b.Scene().metrics.fittedWidth, 40.0f);
  }
}

}  // namespace
}  // namespace lumen
