// The special layers drawn headless through a whole scene unit: one golden
// frame per class, each slide of the layers showcase played on its own (the
// fire along the boats, the kite in the glass ball, code rain over the
// forest, the forest under water, the evening lake, rings on the water).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "builtin/builtin_resources.h"
#include "catalog/class_catalog.h"
#include "platform/crt_rand.h"
#include "platform/device.h"
#include "platform/egl_context.h"
#include "platform/golden.h"
#include "shell/saver/scene_unit.h"
#include "shell/tools/doc_tool.h"

namespace lumen {
namespace {

const std::filesystem::path kShowcase = std::filesystem::path(LUMEN_SOURCE_DIR) / "resources" / "showcase";

// The showcase document cut down to its slide named `name`, shown from the
// first frame (no fade in).
std::vector<uint8_t> OneSlide(const std::string& name) {
  std::ifstream in(kShowcase / "layers.json");
  Json json = Json::parse(in);
  Json kept = Json::array();
  for (const Json& slide : json["root"]["slides"])
    if (slide["slideName"] == name) kept.push_back(slide);
  EXPECT_EQ(kept.size(), 1u) << name;
  for (Json& slide : kept) slide["fadeInTime"] = 0;
  json["root"]["slides"] = kept;
  return ComposeDocument(json, kShowcase);
}

class LayerFrames : public ::testing::Test {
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

  // The frame at `seconds` after frames every 1/8 s from 0, the rand
  // sequence seeded.
  Image Frame(const std::vector<uint8_t>& document, float seconds) {
    D3DPRESENT_PARAMETERS pp;
    pp.BackBufferWidth = 320;
    pp.BackBufferHeight = 200;
    std::string error;
    auto device = Device::Create(context_, pp, &error);
    EXPECT_TRUE(device) << error;
    if (!device) return {};
    CrtSrand(1);
    SceneUnit unit(device.get());
    unit.LoadScene(ByteBlock::Copy(document), kFill);
    for (float t = 0; t < seconds; t += 0.125f) unit.SceneFrame(t);
    unit.SceneFrame(seconds);
    return device->ReadSurface(*device->GetBackBuffer());
  }

  std::shared_ptr<GraphicsContext> context_;
};

TEST_F(LayerFrames, EveryLayerClassDrawsItsGoldenFrame) {
  const struct {
    const char* slide;
    const char* golden;
    float seconds;
  } kCases[] = {{"Flame", "QV_FlameLight", 1.5f},         {"Glass ball", "QV_GlassBallLight", 1.0f},
                {"Code rain", "QV_MatrixCodeLight", 3.0f}, {"Under water", "FakeUndervater", 1.0f},
                {"Lake", "FakeLake2D", 1.0f},              {"Water rings", "QV_WaterRingLight", 2.5f}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.slide);
    const Image frame = Frame(OneSlide(c.slide), c.seconds);
    ASSERT_FALSE(frame.empty());
    EXPECT_TRUE(lumen::testing::MatchesGolden(frame, std::string("layers/") + c.golden,
                                              {.tolerance = 3, .allowedOutliers = 40}));
  }
}

// Each layer moves: the frame half a second later differs (the fire flickers,
// the glyphs fall, the waves and rings travel).
TEST_F(LayerFrames, LayersAnimate) {
  for (const char* slide : {"Flame", "Code rain", "Under water", "Lake", "Water rings"}) {
    SCOPED_TRACE(slide);
    const std::vector<uint8_t> document = OneSlide(slide);
    const Image early = Frame(document, 2.0f), late = Frame(document, 2.5f);
    ASSERT_FALSE(early.empty());
    EXPECT_NE(early.pixels, late.pixels);
  }
}

}  // namespace
}  // namespace lumen
