// Living folder shows: the built-in families compose for pictures of any
// shape, their areas, sizes and speeds follow the picture, the family of a
// picture depends on the seed and its place only, and a living show draws
// its objects over the picture on screen (a plain show draws none).
#include "scene/living_slides.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "builtin/builtin_resources.h"
#include "catalog/class_catalog.h"
#include "platform/device.h"
#include "platform/egl_context.h"
#include "platform/png_io.h"
#include "scene/picture_folder.h"
#include "scene/picture_show.h"
#include "shell/saver/scene_unit.h"

namespace lumen {
namespace {

namespace fs = std::filesystem;

// Checks living shows at three depths: the scaling of JSON objects on its own, families that turn
// a picture size into descriptions and live objects, and a whole show rendered on a device and
// read back pixel by pixel. The fixture registers classes and libraries once for the tests that
// build objects; the scaling test works on JSON alone and does without it. The rendering test
// plays the same two pictures without and with a family, so the plain run acts as the control for
// the living one.
class LivingSlidesTest : public ::testing::Test {
 protected:
  // Static, so GoogleTest runs it once before the first test of the suite and not again for each
  // test.
  static void SetUpTestSuite() {
    RegisterAllClasses();
    RegisterProgramLibraries();
  }
};

TEST_F(LivingSlidesTest, EveryBuiltInFamilyMakesLiveObjectsForPicturesOfAnyShape) {
  const auto families = LivingFamilies();
  // ASSERT leaves the test here when there are no families, because the lines below dereference
  // the pointer.
  ASSERT_TRUE(families);
  ASSERT_GE(families->FamilyCount(), 4u);
  SceneContext scene;  // no device: objects are made, nothing is uploaded
  // A wide, an ordinary, a tall, a very wide and a tiny picture; at 32 x 24 scaled sizes and areas
  // come closest to zero.
  const std::pair<float, float> shapes[] = {{1600, 1000}, {4000, 3000}, {900, 2400}, {12000, 1500}, {32, 24}};
  for (size_t family = 0; family < families->FamilyCount(); ++family) {
    for (const auto& [width, height] : shapes) {
      SCOPED_TRACE(families->FamilyName(family) + " on " + std::to_string(int(width)) + "x" +
                   std::to_string(int(height)));
      const auto descriptions = families->Build(family, width, height);
      // An empty list would let the loop below pass without checking anything, so it is ruled out
      // first.
      ASSERT_FALSE(descriptions.empty());
      for (const auto& description : descriptions) EXPECT_TRUE(description->CreateLiveObject(scene));
    }
  }
}

TEST(LivingScale, AreasFollowEachAxisSizesAndSpeedsTheSmallerScale) {
  // The flow object nests an effect with a speed key of its own, which shows up any scaling that
  // goes by the key name alone.
  const Json objects = Json::parse(R"([{
    "class": "QV_FlowConstructor", "speed": 70.0,
    "sprite": {"particleSize": 40, "view": {"viewRect": {"left": -160, "right": 1600, "top": 100, "bottom": 1000}}},
    "fx": {"class": "QV_FX_Constructor", "speed": 28}
  }, {"class": "QV_FogConstructor", "maxSpeedX": 20.0, "maxSpeedY": 4.0}])");
  struct Case {
    float scaleX, scaleY;
    int left, right, top, bottom, size;
    double flowSpeed, fogX;
  };
  // Edges take the scale of their own axis, sizes and speeds the smaller of the two. In the
  // portrait row left is -160 x 0.5625 = -90, top is 100 x 2.4 = 240, and the size 40 x 0.5625 =
  // 22.5 is rounded to 23.
  const Case cases[] = {
      {1, 1, -160, 1600, 100, 1000, 40, 70, 20},
      {2.5f, 3, -400, 4000, 300, 3000, 100, 175, 50},   // a 4000 x 3000 photograph
      {7.5f, 1.5f, -1200, 12000, 150, 1500, 60, 105, 30},  // a panorama: sizes follow its height
      {0.5625f, 2.4f, -90, 900, 240, 2400, 23, 39.375, 11.25},  // a portrait: sizes follow its width
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.scaleX) + " x " + std::to_string(c.scaleY));
    const Json scaled = ScaleLivingObjects(objects, c.scaleX, c.scaleY);
    const Json& rect = scaled[0]["sprite"]["view"]["viewRect"];
    EXPECT_EQ(rect["left"], c.left);
    EXPECT_EQ(rect["right"], c.right);
    EXPECT_EQ(rect["top"], c.top);
    EXPECT_EQ(rect["bottom"], c.bottom);
    EXPECT_EQ(scaled[0]["sprite"]["particleSize"], c.size);
    // Speeds stay fractional, unlike the rounded size. The tight comparison works because 2.5, 1.5
    // and 0.5625 are exact in binary; 2.4 is not, but as the larger scale of its row it reaches
    // only the rounded edges.
    EXPECT_DOUBLE_EQ(scaled[0]["speed"].get<double>(), c.flowSpeed);
    EXPECT_EQ(scaled[0]["fx"]["speed"], 28) << "an effect's speed is no distance";
    EXPECT_DOUBLE_EQ(scaled[1]["maxSpeedX"].get<double>(), c.fogX);
  }
}

TEST_F(LivingSlidesTest, APicturesFamilyDependsOnTheSeedAndItsPlaceOnly) {
  const auto families = LivingFamilies();
  ASSERT_TRUE(families);
  std::vector<size_t> first, again, other;
  std::set<size_t> used;
  // 200 places give each family ample chance to turn up for the count at the end; a much shorter
  // run could miss one.
  for (size_t picture = 0; picture < 200; ++picture) {
    first.push_back(families->FamilyFor(7, picture));
    again.push_back(families->FamilyFor(7, picture));
    other.push_back(families->FamilyFor(8, picture));
    used.insert(first.back());
    EXPECT_LT(first.back(), families->FamilyCount());
  }
  EXPECT_EQ(first, again);
  // One differing place is enough: a single picture may well get the same family under both seeds.
  EXPECT_NE(first, other);
  EXPECT_EQ(used.size(), families->FamilyCount()) << "some family never comes up";
}

// One family of large white glints over the whole picture, so a small screen shows them.
std::shared_ptr<const LivingSlides> GlintFamily() {
  // The reference size equals that of the 160 x 100 test pictures, so the scale is 1 and the
  // particle size of 30 counts as written. Each minimum equals its maximum, which leaves no spread
  // in times, alpha or size.
  return std::make_shared<const LivingSlides>(Json::parse(R"({
    "referenceWidth": 160, "referenceHeight": 100,
    "families": [{"name": "glints", "objects": [{"class": "QV_SparkleConstructor", "version": 1,
      "sprite": {"class": "QV_BaseSpriteProp", "version": 7,
        "view": {"class": "QV_ViewObjCtrl", "version": 2,
          "viewRect": {"left": 0, "right": 160, "top": 0, "bottom": 100, "fifth": 0, "sixth": 0},
          "leftFraction": 0, "rightFraction": 1, "topFraction": 0, "bottomFraction": 1, "viewFlag": 1, "motionSpeed": 50,
          "base": {"class": "QV_ABObj_Constructor", "version": 2, "name": "glints",
            "timeline": {"class": "QV_TimeLineControl", "version": 1, "appearanceMode": 0, "clockMode": 0,
              "minHiddenTime": 100, "maxHiddenTime": 100, "minShownTime": 100, "maxShownTime": 100,
              "objectFadeIn": 0, "objectFadeOut": 0, "schedule": []}}},
        "particleCount": 40, "particleSize": 30, "transparency": 0, "blendMode": 1, "colour": 16777215,
        "alphaRate": 0.0, "alphaMin": 1.0, "alphaMax": 1.0, "sizeMin": 1.0, "sizeMax": 1.0,
        "picture": {"path": "common_res.dll", "stamp": 306}, "overlayPicture": {"path": "", "stamp": 0},
        "unnamedCount": 1, "unnamedValue": 0.0, "frameCount": 1, "framesPerSecond": 0.0, "animated": 0,
        "startFrame": 0, "mirrorVertical": 0, "mirrorHorizontal": 0, "refreshOnFrameChange": 0,
        "animationSpeed": 100}}]}]})"));
}

TEST_F(LivingSlidesTest, ALivingShowDrawsItsObjectsOverThePictureAndAPlainShowDoesNot) {
  std::string error;
  std::shared_ptr<GraphicsContext> context = EglContext::Create(&error);
  ASSERT_TRUE(context) << error;
  D3DPRESENT_PARAMETERS pp;
  pp.BackBufferWidth = 160;
  pp.BackBufferHeight = 100;
  auto device = Device::Create(context, pp, &error);
  ASSERT_TRUE(device) << error;

  const fs::path dir = fs::path(LUMEN_TEST_OUTPUT_DIR) / "living" / "dark";
  // Pictures left by an earlier run would join the show and upset the object count, so the folder
  // starts empty.
  fs::remove_all(dir);
  fs::create_directories(dir);
  Image dark{160, 100, D3DFMT_A8R8G8B8, {}};
  // Grey 8 lies far below the threshold of 100 used for counting, so the picture itself adds no
  // lit pixel.
  for (uint32_t i = 0; i < dark.width * dark.height; ++i) dark.pixels.insert(dark.pixels.end(), {8, 8, 8, 255});
  ASSERT_TRUE(WritePng((dir / "a.png").string(), dark));
  ASSERT_TRUE(WritePng((dir / "b.png").string(), dark));

  for (const bool living : {false, true}) {
    SCOPED_TRACE(living ? "living" : "plain");
    std::ostringstream errors;
    SceneContext scene;
    scene.device = device.get();
    PictureShowTimings timings;
    timings.showSeconds = 2;
    timings.fadeSeconds = 0;
    timings.zoom = 1;
    timings.panSpeed = 0;
    // Declared last of the loop's objects, the show is destroyed before the scene and the error
    // stream it works with.
    PictureShow show(ListPictureFiles(dir, std::nullopt, errors), timings, errors);
    show.SetWaitForPictures(true);
    // With a single family to choose from, the seed of 1 cannot change which one a picture gets.
    if (living) show.SetLiving(GlintFamily(), 1);
    show.Start(scene, kFill);
    int lit = 0;
    // The pointers serve as identities only and are not dereferenced later, when the show may have
    // dropped the objects.
    std::set<const QV_ABObj*> objectsSeen;
    // Twelve steps from 0 to 2.75 s: at 2 s a picture, the run reaches the second one and ends
    // well before a third turn at 4 s. The step of 0.25 is exact in binary, so rounding cannot add
    // or lose a frame.
    for (float t = 0; t < 3.0f; t += 0.25f) {
      show.Advance(scene, t);
      for (const auto& object : show.CurrentObjects()) objectsSeen.insert(object.get());
      if (device->BeginScene() == D3D_OK) show.Render(scene);
      device->EndScene();
      const Image frame = device->ReadSurface(*device->GetBackBuffer());
      // Each pixel takes four bytes; the fourth is left out of the test, since an opaque dark
      // pixel has 255 there too. The count adds up over all twelve frames.
      for (size_t i = 0; i < frame.pixels.size(); i += 4)
        if (frame.pixels[i] > 100 && frame.pixels[i + 1] > 100 && frame.pixels[i + 2] > 100) ++lit;
    }
    if (living) {
      EXPECT_GT(lit, 100) << "no glints drawn over the picture";
      // Two pictures come up and the glint family holds one object, hence 2; objects shared
      // between pictures would give 1.
      EXPECT_EQ(objectsSeen.size(), 2u) << "each picture gets objects of its own";
    } else {
      EXPECT_EQ(lit, 0);
      EXPECT_TRUE(objectsSeen.empty());
    }
  }
}

}  // namespace
}  // namespace lumen
