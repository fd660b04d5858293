// The 3D objects drawn headless through a whole scene unit: one golden frame
// per class (butterflies over a meadow, the clock at a fixed time, leaves
// drifting over an autumn picture), and objects with nothing to draw leave
// the picture as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "builtin/builtin_resources.h"
#include "catalog/class_catalog.h"
#include "objects3d/butterfly.h"
#include "objects3d/clock.h"
#include "objects3d/leaf_array.h"
#include "platform/crt_rand.h"
#include "platform/device.h"
#include "platform/egl_context.h"
#include "platform/golden.h"
#include "scene/scene_document.h"
#include "shell/saver/scene_unit.h"

namespace lumen {
namespace {

// Reads the raw bytes through stream buffer iterators, which skip no whitespace. A file that
// cannot be opened records a test failure and yields an empty vector, so the caller still runs on.
std::vector<uint8_t> ReadFile(const std::string& relative) {
  const auto path = std::filesystem::path(LUMEN_TEST_DATA_DIR) / "../../resources/default" / relative;
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return {std::istreambuf_iterator<char>(in), {}};
}

// Widens char by char without decoding, so a multi-byte character in a file name would fall apart
// into several. Pass plain ASCII names.
qv_string Ascii(const std::string& text) { return qv_string(text.begin(), text.end()); }

// Embeds the file's bytes under its relative path as the key, for pictures in the store as well as
// for the leaves' own records.
ResourceRecord Record(const std::string& file) {
  ResourceRecord record;
  record.key = Ascii(file);
  record.data = ByteBlock::Adopt(ReadFile(file));
  return record;
}

// A document of one slide (the camera still) over `picture`, holding `objects`
// and the pictures they name.
class OneSlide {
 public:
  // The slide has to be in the document before Add is called, since Add goes to slides[0].
  explicit OneSlide(const std::string& picture) {
    auto slide = std::make_shared<QV_SlideContainer>();
    slide->layer = std::make_shared<QV_2D_Light>();
    slide->layer->picture.Set(AddPicture(picture));
    doc_.root->slides.push_back(slide);
  }
  // The number in the key is the picture's position counted from 1: the background gets 1, the
  // next picture 2. Adding the same file twice therefore still gives two distinct keys.
  LinkKey AddPicture(const std::string& file) {
    const LinkKey key{Ascii(file), static_cast<int64_t>(doc_.store->Stored().pictures.size() + 1)};
    doc_.store->Stored().pictures.push_back({key, {Record(file)}});
    return key;
  }
  void Add(std::unique_ptr<QV_ABObj_Constructor> object) {
    doc_.root->slides[0]->objectDescriptions.push_back(std::move(object));
  }
  // Hands out the written form, so a frame test passes through writing and loading and not just
  // through drawing.
  std::vector<uint8_t> Bytes() { return WriteSceneDocument(doc_); }

 private:
  SceneDocument doc_;
};

// Needs the slide because the wing picture must be stored in the same document that the object's
// link refers to.
std::unique_ptr<QV_ButterflyConstructor> Butterflies(OneSlide& slide, const std::string& wing, uint32_t count,
                                                     uint32_t size) {
  auto b = std::make_unique<QV_ButterflyConstructor>();
  b->objectTexture.Set(slide.AddPicture(wing));
  b->instanceCount.SetValue(count);
  b->sizePercent.SetValue(size);
  // Fractions of the picture; the unit's clone follows the pixels of its picture.
  b->viewRect.left.SetValue(300);
  b->viewRect.right.SetValue(1300);
  b->viewRect.top.SetValue(250);
  b->viewRect.bottom.SetValue(750);
  return b;
}

// Takes no slide: the mesh and picture travel inside the object's own records. Direction 270
// points straight down the picture.
std::unique_ptr<QV_3D_in_2D_array_Constructor> Leaves(uint32_t count, const std::string& picture) {
  auto l = std::make_unique<QV_3D_in_2D_array_Constructor>();
  l->leafCount.SetValue(count);
  l->meshRecord = Record("meshes/leaf.x");
  l->textureRecord = Record("pictures/" + picture);
  l->parameters.leafSize.SetValue(110);
  l->parameters.direction.SetValue(270);
  l->parameters.driftSpeed.SetValue(40);
  l->parameters.driftSpread.SetValue(45);
  l->parameters.wobbleRate.SetValue(25);
  l->parameters.spinSpeed.SetValue(60);
  return l;
}

class ObjectFrames : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    RegisterAllClasses();
    RegisterProgramLibraries();
  }
  void SetUp() override {
    std::string error;
    context_ = EglContext::Create(&error);
    ASSERT_TRUE(context_) << error;
  }

  // The frame at `seconds`, after frames every 1/8 s from 0, with the rand
  // sequence seeded and the clock's local time fixed at 10:09:36.
  Image Frame(const std::vector<uint8_t>& document, float seconds, uint32_t width = 400, uint32_t height = 250) {
    D3DPRESENT_PARAMETERS pp;
    pp.BackBufferWidth = width;
    pp.BackBufferHeight = height;
    std::string error;
    // A failed creation returns an empty image, which the caller has to tell from a drawn one.
    auto device = Device::Create(context_, pp, &error);
    EXPECT_TRUE(device) << error;
    if (!device) return {};
    // Seeding comes before the load, so random numbers drawn while the objects are created repeat
    // as well as those drawn in flight.
    CrtSrand(1);
    // Declared after the device, so it is destroyed first, while the device it points to still
    // exists.
    SceneUnit unit(device.get());
    unit.Scene().localTime = [](std::tm& out) {
      out = std::tm{};
      out.tm_hour = 10;
      out.tm_min = 9;
      out.tm_sec = 36;
      return true;
    };
    unit.LoadScene(ByteBlock::Copy(document), kFill);
    // An eighth is exact in binary, so the steps add up without rounding: 0.5 s gives frames at 0,
    // 0.125, 0.25 and 0.375, then the final one. It also stays below the 0.2 s at which the motion
    // step is capped.
    for (float t = 0; t < seconds; t += 0.125f) unit.SceneFrame(t);
    unit.SceneFrame(seconds);
    return device->ReadSurface(*device->GetBackBuffer());
  }

  std::shared_ptr<GraphicsContext> context_;
};

TEST_F(ObjectFrames, ButterfliesOverAMeadow) {
  OneSlide slide("pictures/meadow.jpg");
  slide.Add(Butterflies(slide, "pictures/wing_monarch.png", 3, 220));
  slide.Add(Butterflies(slide, "pictures/wing_blue.png", 2, 180));
  const Image frame = Frame(slide.Bytes(), 1.5f);
  EXPECT_TRUE(lumen::testing::MatchesGolden(frame, "objects3d/butterflies", {.tolerance = 3, .allowedOutliers = 40}));
}

// At 10:09:36 the hour hand stands at 10 x 30 + 9 x 0.5 = 304.5 degrees and the minute hand at 9 x
// 6 + 36 x 0.1 = 57.6. Centre (800, 500) and size 600 give a square of 500..1100 by 200..800.
TEST_F(ObjectFrames, ClockAtTenPastTen) {
  OneSlide slide("pictures/wood.jpg");
  auto clock = std::make_unique<QV_ClockConstructor>();
  clock->clockRect.fifth.SetValue(800);
  clock->clockRect.sixth.SetValue(500);
  clock->sizePercent.SetValue(600);
  slide.Add(std::move(clock));
  const Image frame = Frame(slide.Bytes(), 0.5f);
  EXPECT_TRUE(lumen::testing::MatchesGolden(frame, "objects3d/clock", {.tolerance = 3, .allowedOutliers = 40}));
}

TEST_F(ObjectFrames, LeavesDriftingOverAutumn) {
  OneSlide slide("pictures/fallen_leaf.jpg");
  slide.Add(Leaves(30, "leaf_maple_red.png"));
  const Image frame = Frame(slide.Bytes(), 2.0f);
  EXPECT_TRUE(lumen::testing::MatchesGolden(frame, "objects3d/leaves", {.tolerance = 3, .allowedOutliers = 40}));
}

// No instances, no leaves: the frame is the picture alone, pixel for pixel.
TEST_F(ObjectFrames, ZeroCountsDrawNothing) {
  OneSlide bare("pictures/meadow.jpg");
  const Image expected = Frame(bare.Bytes(), 0.5f, 160, 100);
  OneSlide empty("pictures/meadow.jpg");
  // The wing picture is stored although no butterfly uses it, so an unused picture must not change
  // the frame either.
  empty.Add(Butterflies(empty, "pictures/wing_monarch.png", 0, 200));
  auto clock = std::make_unique<QV_ClockConstructor>();
  clock->instanceCount.SetValue(0);
  empty.Add(std::move(clock));
  empty.Add(Leaves(0, "leaf_maple_red.png"));
  const Image frame = Frame(empty.Bytes(), 0.5f, 160, 100);
  // Without this check two failed devices would give two empty images, and the comparison below
  // would pass.
  ASSERT_FALSE(frame.empty());
  EXPECT_EQ(frame.pixels, expected.pixels);
}

}  // namespace
}  // namespace lumen
