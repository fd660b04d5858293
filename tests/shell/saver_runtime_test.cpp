// The saver's own behaviour outside any window system: what input ends it,
// how the error panel drifts and looks, the loading picture, and a unit's
// splash → load → scene order.
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "document/document_source.h"
#include "document/load_error.h"
#include "platform/device.h"
#include "platform/egl_context.h"
#include "platform/font.h"
#include "platform/golden.h"
#include "builtin/builtin_resources.h"
#include "catalog/class_catalog.h"
#include "shell/saver/error_panel.h"
#include "shell/saver/saver_input.h"
#include "shell/saver/scene_unit.h"
#include "shell/saver/splash.h"

namespace lumen {
namespace {

using testing::PixelAt;

// ---------------------------------------------------------------------------
// Input rules.

struct InputCase {
  // A fresh SaverInputRules is built for the mode of each row, so a result depends on that row
  // alone.
  SaverMode mode;
  SaverInput input;
  bool ends;
};

// Two inputs swap roles between modes: Suspend ends full screen and test but not preview, while
// WindowClosed ends test and preview but not full screen. MouseMove is left out because its answer
// depends on the moves before it; the tests below cover it.
TEST(SaverInputRules, WhatEndsEachMode) {
  using enum SaverInput;
  const SaverMode full = SaverMode::FullScreen, test = SaverMode::Test, preview = SaverMode::Preview;
  const std::vector<InputCase> cases = {
      {full, KeyDown, true},          {full, ButtonDown, true},        {full, Deactivate, true},
      {full, Suspend, true},          {full, Activate, false},         {full, WindowClosed, false},
      {test, KeyDown, false},         {test, ButtonDown, false},       {test, Deactivate, false},
      {test, Activate, false},        {test, WindowClosed, true},      {test, Suspend, true},
      {preview, KeyDown, false},      {preview, ButtonDown, false},    {preview, Deactivate, false},
      {preview, Suspend, false},      {preview, WindowClosed, true},
  };
  for (const InputCase& c : cases) {
    SaverInputRules rules(c.mode);
    EXPECT_EQ(rules.Ends(c.input), c.ends) << "mode " << static_cast<int>(c.mode) << " input "
                                           << static_cast<int>(c.input);
  }
}

// MoveCount counts changes of position, not mouse messages, so a system that repeats a move
// without real motion doesn't end the saver.
TEST(SaverInputRules, TheSixthDistinctMouseMoveEndsFullScreen) {
  SaverInputRules rules(SaverMode::FullScreen);
  // New rules already hold (0, 0) as the last position, so a first move to that point counts as
  // nothing.
  EXPECT_FALSE(rules.Ends(SaverInput::MouseMove, 0, 0)) << "the same as the starting position";
  EXPECT_EQ(rules.MoveCount(), 0);
  // Each position is sent twice: (10, 7) raises the count to 1 and its repeat leaves it there. Ten
  // calls therefore end with a count of 5, one short of the limit.
  for (int i = 1; i <= 5; ++i) {
    EXPECT_FALSE(rules.Ends(SaverInput::MouseMove, 10 * i, 7)) << "move " << i;
    EXPECT_FALSE(rules.Ends(SaverInput::MouseMove, 10 * i, 7)) << "repeated move " << i;
  }
  EXPECT_EQ(rules.MoveCount(), 5);
  EXPECT_TRUE(rules.Ends(SaverInput::MouseMove, 99, 7));
}

// Only the low 16 bits of a coordinate matter, read as signed: 65536 is 0x10000 and becomes 0,
// while 65535 is 0xFFFF and becomes -1. A comparison of the full values would count both as moves.
TEST(SaverInputRules, PositionsCompareAsSigned16BitValues) {
  SaverInputRules rules(SaverMode::FullScreen);
  EXPECT_FALSE(rules.Ends(SaverInput::MouseMove, 65536, 65536)) << "wraps to (0, 0): no move";
  EXPECT_EQ(rules.MoveCount(), 0);
  EXPECT_FALSE(rules.Ends(SaverInput::MouseMove, -1, 3));
  EXPECT_FALSE(rules.Ends(SaverInput::MouseMove, 65535, 3)) << "the same position as (-1, 3)";
  EXPECT_EQ(rules.MoveCount(), 1);
}

// Twenty distinct positions go well past the six that end full screen, so the limit must depend on
// the mode and not just sit higher.
TEST(SaverInputRules, MovesNeverEndTestOrPreview) {
  for (SaverMode mode : {SaverMode::Test, SaverMode::Preview}) {
    SaverInputRules rules(mode);
    for (int i = 1; i <= 20; ++i) EXPECT_FALSE(rules.Ends(SaverInput::MouseMove, i, i));
  }
}

// ---------------------------------------------------------------------------
// Error panel motion.

TEST(ErrorPanelMotion, StartsCentredAndDriftsAtATenthAndATwentiethOfTheArea) {
  // The panel here is 300 by 150, centred on (500, 400). Speeds are in pixels per second: 1000 /
  // 10 = 100 across and 800 / 20 = 40 down, so half a second moves it 50 right and 20 down.
  ErrorPanelMotion panel;
  const ScreenRect area{0, 0, 1000, 800};
  // Step returns whether the panel has to be redrawn. The first call says true even with no time
  // elapsed, because it places the panel.
  EXPECT_TRUE(panel.Step(area, 0, false));
  EXPECT_EQ(panel.Rect(), (ScreenRect{350, 325, 650, 475}));
  EXPECT_FLOAT_EQ(panel.vx, 100);
  EXPECT_FLOAT_EQ(panel.vy, 40);
  EXPECT_TRUE(panel.Step(area, 0.5f, false));
  EXPECT_EQ(panel.Rect(), (ScreenRect{400, 345, 700, 495}));
  // One millisecond moves it 0.1 pixel across and 0.04 down, which leaves the whole-pixel
  // rectangle unchanged.
  EXPECT_FALSE(panel.Step(area, 0.001f, false)) << "moved less than a pixel";
}

// With a 300 by 150 panel, x may run from 0 to 700 and y from 0 to 650. In the first row 650 + 100
// = 750 passes 700, so vx turns negative; in the last, 600 + 100 = 700 just fits and the speed
// stays.
TEST(ErrorPanelMotion, BouncesOffEveryEdge) {
  struct Case {
    float x, y, vx, vy;
    float expectVx, expectVy;
  };
  const ScreenRect area{0, 0, 1000, 800};
  const std::vector<Case> cases = {
      {650, 300, 100, 40, -100, 40},   // would pass the right edge
      {50, 300, -100, 40, 100, 40},    // would pass the left edge
      {300, 620, 100, 40, 100, -40},   // would pass the bottom edge
      {300, 20, 100, -40, 100, 40},    // would pass the top edge
      {600, 300, 100, 40, 100, 40},    // reaches the right edge exactly: no bounce yet
  };
  for (const Case& c : cases) {
    ErrorPanelMotion panel;
    // The first step centres the panel and sets its speed, so the case's own values have to go in
    // after it.
    panel.Step(area, 0, false);
    panel.x = c.x;
    panel.y = c.y;
    panel.vx = c.vx;
    panel.vy = c.vy;
    panel.Step(area, 1.0f, false);
    EXPECT_FLOAT_EQ(panel.vx, c.expectVx) << c.x << "," << c.y;
    EXPECT_FLOAT_EQ(panel.vy, c.expectVy) << c.x << "," << c.y;
    // The speed is reversed before the move, not after: from x 650 the panel goes straight to 550
    // in the same step, without touching the edge or being clamped to it.
    EXPECT_FLOAT_EQ(panel.x, c.x + c.expectVx);
  }
}

// With the preview flag set the panel takes the whole area and gets no drift, so even three
// seconds later Step reports nothing to redraw.
TEST(ErrorPanelMotion, ThePreviewPanelFillsTheWindowAndStaysPut) {
  ErrorPanelMotion panel;
  const ScreenRect area{0, 0, 152, 112};
  EXPECT_TRUE(panel.Step(area, 0, true));
  EXPECT_EQ(panel.Rect(), area);
  EXPECT_FALSE(panel.Step(area, 3.0f, true));
  EXPECT_EQ(panel.Rect(), area);
}

// ---------------------------------------------------------------------------
// Drawing: panel, splash and a unit's frames, headless.

class SaverDrawing : public ::testing::Test {
 protected:
  // Registration is global and runs once, before the first test of this suite; the tests that load
  // the built-in scene come after it.
  static void SetUpTestSuite() {
    RegisterProgramLibraries();
    RegisterAllClasses();
  }
  // The context is created on the first call and shared by every device of the suite. If that
  // creation fails, the static stays null and later calls return null too, so each test asserts on
  // the device before using it.
  std::unique_ptr<Device> MakeDevice(uint32_t width, uint32_t height) {
    static std::shared_ptr<EglContext> context = EglContext::Create();
    if (!context) return nullptr;
    D3DPRESENT_PARAMETERS pp;
    pp.BackBufferWidth = width;
    pp.BackBufferHeight = height;
    return Device::Create(context, pp);
  }
  static Image Capture(Device& device) { return device.ReadSurface(*device.GetBackBuffer()); }
  // The program's built-in scene (empty if it is missing).
  static SceneSource BuiltInScene() {
    SceneSource source;
    source.waitForPictures = true;  // these frames are checked as soon as the show starts
    // A missing resource leaves the document empty instead of failing here; the tests that need
    // the scene assert that it isn't empty.
    if (auto bytes = FindBuiltInResource(kDocumentResourceId))
      source.document = ByteBlock(nullptr, bytes->data(), bytes->size());
    return source;
  }
  // Pixels that are not black inside and outside a rectangle.
  static std::pair<int, int> LitPixels(const Image& image, const ScreenRect& r) {
    int inside = 0, outside = 0;
    for (uint32_t y = 0; y < image.height; ++y)
      for (uint32_t x = 0; x < image.width; ++x) {
        // The mask drops the alpha byte, so an opaque black pixel still counts as black.
        if ((PixelAt(image, x, y) & 0xFFFFFF) == 0) continue;
        // The right and bottom edges are exclusive: {83, 33, 217, 167} covers x 83 to 216 and y 33
        // to 166. The casts keep the comparison signed, like the rectangle's fields.
        const bool in = int32_t(x) >= r.left && int32_t(x) < r.right && int32_t(y) >= r.top && int32_t(y) < r.bottom;
        (in ? inside : outside)++;
      }
    return {inside, outside};
  }
};

TEST_F(SaverDrawing, ErrorPanelIsAFramedWindowColouredBoxWithTheTextOnBlack) {
  auto device = MakeDevice(400, 300);
  ASSERT_NE(device, nullptr);
  ErrorPanelPainter painter(*device);
  const ScreenRect panel{50, 75, 350, 225};
  ASSERT_EQ(device->BeginScene(), D3D_OK);
  painter.Paint(panel, u"Could not load required media.");
  device->EndScene();
  const Image image = Capture(*device);
  EXPECT_EQ(PixelAt(image, 10, 10) & 0xFFFFFF, 0u) << "around the panel";
  EXPECT_EQ(PixelAt(image, 360, 150) & 0xFFFFFF, 0u);
  EXPECT_EQ(PixelAt(image, 50, 75) & 0xFFFFFF, 0u) << "frame";
  EXPECT_EQ(PixelAt(image, 349, 224) & 0xFFFFFF, 0u) << "frame";
  // Two pixels in from the corner the window colour has already begun, so the frame is at most two
  // pixels wide.
  EXPECT_EQ(PixelAt(image, 52, 77) & 0xFFFFFF, 0xFFFFFFu) << "window colour";
  // The text: dark pixels in the middle band of the panel, none near its top.
  int dark = 0, darkNearTop = 0;
  // The scan stays five pixels inside the panel, otherwise the black frame would be counted as
  // text.
  for (uint32_t y = 80; y < 220; ++y)
    for (uint32_t x = 55; x < 345; ++x) {
      if ((PixelAt(image, x, y) & 0xFF) >= 128) continue;
      ++dark;
      // The panel's middle is at y 150. Text set from the top would put dark pixels above y 130.
      if (y < 130) ++darkNearTop;
    }
  EXPECT_GT(dark, 100);
  EXPECT_EQ(darkNearTop, 0) << "the text is centred vertically";
  EXPECT_TRUE(testing::MatchesGolden(image, "shell/error_panel", {.tolerance = 8, .allowedOutliers = 40}));
}

TEST(Splash, IsASquareTwoThirdsOfTheHeightCentred) {
  // The side is 720 * 2 / 3 = 480, which leaves (1280 - 480) / 2 = 400 on the left and (720 - 480)
  // / 2 = 120 at the top.
  const auto quad = SplashQuad(1280, 720);
  // Strip order: bottom-left, top-left, bottom-right, top-right.
  const std::vector<std::tuple<float, float, float, float>> expected = {
      {400, 600, 0, 1}, {400, 120, 0, 0}, {880, 600, 1, 1}, {880, 120, 1, 0}};
  for (size_t i = 0; i < 4; ++i) {
    const auto [x, y, u, v] = expected[i];
    EXPECT_FLOAT_EQ(quad[i].x, x) << i;
    EXPECT_FLOAT_EQ(quad[i].y, y) << i;
    EXPECT_FLOAT_EQ(quad[i].u, u) << i;
    EXPECT_FLOAT_EQ(quad[i].v, v) << i;
    // An rhw of 1 goes with vertices already in screen space, so x and y are plain pixels and no
    // transform applies.
    EXPECT_FLOAT_EQ(quad[i].rhw, 1) << i;
    EXPECT_EQ(quad[i].color, 0xFFFFFFFFu) << i;
  }
}

TEST_F(SaverDrawing, AUnitShowsTheSplashThenLoadsThenPlays) {
  auto device = MakeDevice(300, 200);
  ASSERT_NE(device, nullptr);
  const SceneSource source = BuiltInScene();
  ASSERT_FALSE(source.document.empty());

  SceneUnit unit(device.get());
  // The first call only draws the splash; the document isn't touched until the second, and the
  // third shows the scene. Zero means no error.
  EXPECT_EQ(unit.RenderUnit(source, 0.0f), 0u);
  EXPECT_TRUE(unit.SplashShown());
  EXPECT_FALSE(unit.Loaded());
  const Image splash = Capture(*device);
  // The loading text lies inside the centred square (side 133, from x 83, y 33); black around it.
  const auto [inside, outside] = LitPixels(splash, {83, 33, 217, 167});
  EXPECT_GT(inside, 20);
  EXPECT_EQ(outside, 0);
  EXPECT_TRUE(testing::MatchesGolden(splash, "shell/splash", {.tolerance = 8, .allowedOutliers = 20}));

  EXPECT_EQ(unit.RenderUnit(source, 0.05f), 0u);
  EXPECT_TRUE(unit.Loaded());
  ASSERT_NE(unit.SlideShow(), nullptr);
  EXPECT_EQ(unit.RenderUnit(source, 0.1f), 0u);
  // The rectangle is the whole target, so the outside count is bound to be 0 and is ignored.
  const auto [sceneLit, sceneOutside] = LitPixels(Capture(*device), {0, 0, 300, 200});
  EXPECT_GT(sceneLit, 300 * 200 / 2) << "the first photograph fills the target";
  (void)sceneOutside;
  unit.ReleaseDeviceObjects();
}

TEST_F(SaverDrawing, AfterALostDeviceIsResetTheSceneGoesOnWithoutReloading) {
  auto device = MakeDevice(160, 100);
  ASSERT_NE(device, nullptr);
  const SceneSource source = BuiltInScene();
  ASSERT_FALSE(source.document.empty());
  SceneUnit unit(device.get());
  // Three calls are the least that reach a playing scene: splash, load, first frame.
  for (float t : {0.0f, 0.03f, 0.06f}) ASSERT_EQ(unit.RenderUnit(source, t), 0u);
  const QV_SlideShow_Light* show = unit.SlideShow();
  ASSERT_NE(show, nullptr);

  // Recovery takes repeated calls: the first still finds the device lost and returns that code,
  // the second resets it, and a third on a working device changes nothing. A caller has to keep
  // calling until it gets 0.
  device->ForceDeviceLoss();
  EXPECT_EQ(unit.RecoverDevice(), static_cast<uint32_t>(D3DERR_DEVICELOST)) << "lost, not resettable yet";
  EXPECT_EQ(unit.RecoverDevice(), 0u) << "reset";
  EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
  EXPECT_EQ(unit.RecoverDevice(), 0u) << "nothing to do";

  EXPECT_EQ(unit.RenderUnit(source, 0.1f), 0u);
  // Comparing the pointer with the one taken before the loss shows that the object survived; a
  // reload would also give a lit picture.
  EXPECT_EQ(unit.SlideShow(), show) << "the same slide show, not a reloaded one";
  const auto [lit, unused] = LitPixels(Capture(*device), {0, 0, 160, 100});
  (void)unused;
  EXPECT_GT(lit, 160 * 100 / 2) << "the picture is drawn again";
  unit.ReleaseDeviceObjects();
}

TEST_F(SaverDrawing, ABrokenDocumentFailsOnceWithTheMediaCodeAndIsNotRetried) {
  auto device = MakeDevice(64, 48);
  ASSERT_NE(device, nullptr);
  const std::vector<uint8_t> garbage = {'n', 'o', 't', ' ', 'a', ' ', 'd', 'o', 'c'};
  SceneSource source;
  source.document = ByteBlock(nullptr, garbage.data(), garbage.size());
  SceneUnit unit(device.get());
  // The broken document goes unnoticed here, since this call only shows the splash.
  EXPECT_EQ(unit.RenderUnit(source, 0), 0u);
  EXPECT_EQ(unit.RenderUnit(source, 0.03f), kErrMediaLoad);
  // Loaded means that loading was attempted, not that it worked; a null SlideShow tells the
  // failure. The error code comes back from one call only, so the caller must act on it then.
  EXPECT_TRUE(unit.Loaded());
  EXPECT_EQ(unit.RenderUnit(source, 0.06f), 0u) << "no second attempt";
  EXPECT_EQ(unit.SlideShow(), nullptr);
}

// The panel's text is wrapped to the panel: at blanks, after a '/' of a long
// path, inside a word only when nothing else fits; paragraph breaks stay.
TEST(ErrorPanelText, WrapsToThePanelWidth) {
  // Every character measures 10 pixels, so a width of 100 holds ten of them and the expected
  // breaks don't depend on a font.
  const auto tenPixelsEach = [](std::u16string_view line) { return static_cast<int>(line.size()) * 10; };
  struct Case {
    std::u16string text;
    int width;
    std::u16string wrapped;
  };
  // Blanks at a break are dropped, however many there are. In the path, "lumen-shell-X/" has 14
  // characters and no earlier break, so it is cut after ten, and "l-X/" then ends at its slash. A
  // width of 5 is less than one character, yet each line still takes one, so wrapping always
  // advances.
  const Case cases[] = {
      {u"Could not load required media.", 400, u"Could not load required media."},
      {u"abc def ghi", 70, u"abc def\nghi"},
      {u"abc   def", 40, u"abc\ndef"},
      {u"Could not load.\n\nphoto.jpg: it is a picture", 160, u"Could not load.\n\nphoto.jpg: it is\na picture"},
      {u"/tmp/lumen-shell-X/Pictures is a directory", 100,
       u"/tmp/\nlumen-shel\nl-X/\nPictures\nis a\ndirectory"},
      {u"abcdef", 5, u"a\nb\nc\nd\ne\nf"},
      {u"", 100, u""},
  };
  for (const Case& c : cases) {
    const std::u16string wrapped = WrapToWidth(c.text, c.width, tenPixelsEach);
    EXPECT_EQ(wrapped, c.wrapped) << "width " << c.width << ", text of " << c.text.size() << " characters";
  }
}

}  // namespace
}  // namespace lumen
