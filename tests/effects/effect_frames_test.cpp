// Every member drawn from the showcase document: its masked area changes
// from frame to frame while the rest stays the plain picture, and one frame
// per member matches its golden image. A compiled effect the document
// carries draws instead of our own.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "builtin/builtin_resources.h"
#include "catalog/class_catalog.h"
#include "platform/effect.h"
#include "platform/egl_context.h"
#include "platform/golden.h"
#include "platform/png_io.h"
#include "scene/scene_document.h"
#include "shell/saver/scene_unit.h"
#include "shell/tools/doc_tool.h"

namespace lumen {
namespace {

using testing::ColorDistance;
using testing::PixelAt;

const std::filesystem::path kShowcase = std::filesystem::path(LUMEN_SOURCE_DIR) / "resources" / "showcase";
constexpr uint32_t kW = 160, kH = 100;  // the photographs' 16:10 at a tenth

Json Showcase() {
  std::ifstream in(kShowcase / "effects.json");
  return Json::parse(in);
}

class EffectFrames : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    RegisterAllClasses();
    RegisterProgramLibraries();  // the common pack: noise, flame and bump pictures
  }
  void SetUp() override {
    std::string error;
    context_ = EglContext::Create(&error);
    ASSERT_TRUE(context_) << error;
  }

  // Frames of a one-slide document at the given clock times; `prepare` sees
  // the unit once the document is loaded.
  std::vector<Image> Frames(const Json& document, const std::vector<float>& times,
                            const std::function<void(SceneUnit&)>& prepare = {}) {
    D3DPRESENT_PARAMETERS pp;
    pp.BackBufferWidth = kW;
    pp.BackBufferHeight = kH;
    std::string error;
    auto device = Device::Create(context_, pp, &error);
    EXPECT_TRUE(device) << error;
    std::vector<Image> frames;
    if (!device) return frames;
    SceneUnit unit(device.get());
    unit.LoadScene(ByteBlock::Copy(ComposeDocument(document, kShowcase)), kStretch, {}, false);
    if (prepare) prepare(unit);
    for (float t : times) {
      unit.SceneFrame(t);
      frames.push_back(device->ReadSurface(*device->GetBackBuffer()));
    }
    return frames;
  }

  static Json OneSlide(const Json& showcase, size_t index, bool withObjects = true) {
    Json d = showcase;
    Json slide = showcase["root"]["slides"][index];
    slide["showTime"] = 100;
    if (!withObjects) slide["objectDescriptions"] = Json::array();
    d["root"]["slides"] = Json::array({slide});
    return d;
  }

  static size_t SlideOf(const Json& showcase, const std::string& cls) {
    const Json& slides = showcase["root"]["slides"];
    for (size_t i = 0; i < slides.size(); ++i)
      if (slides[i]["objectDescriptions"][0]["class"] == cls) return i;
    ADD_FAILURE() << "no slide shows " << cls;
    return 0;
  }

  // The effect section of a description (it sits under its base sections).
  static const Json& FxSection(const Json& object) {
    const Json* fx = &object;
    while (!fx->contains("maskId")) {
      for (const char* key : {"fx", "direction", "central", "pattern"})
        if (fx->contains(key)) {
          fx = &(*fx)[key];
          break;
        }
    }
    return *fx;
  }

  std::shared_ptr<GraphicsContext> context_;
};

struct Changed {
  uint32_t changed = 0, differs = 0;  // pixels changed between two frames; differing from the plain picture
};

TEST_F(EffectFrames, EveryMemberAnimatesItsMaskedAreaAndLeavesTheRestAlone) {
  const Json showcase = Showcase();
  const size_t slides = showcase["root"]["slides"].size();
  for (size_t i = 0; i < slides; ++i) {
    const std::string cls = showcase["root"]["slides"][i]["objectDescriptions"][0]["class"];
    SCOPED_TRACE(cls);
    const std::vector<Image> plain = Frames(OneSlide(showcase, i, false), {0.0f});
    const std::vector<Image> frames = Frames(OneSlide(showcase, i), {0.5f, 0.75f, 1.25f, 2.0f});
    ASSERT_EQ(frames.size(), 4u);
    ASSERT_EQ(plain.size(), 1u);
    // The slide's mask (grey, any size) read at the frame's pixels: where
    // it is black the frames must show the plain picture.
    const Json* fx = &FxSection(showcase["root"]["slides"][i]["objectDescriptions"][0]);
    std::string maskFile;
    for (const Json& entry : showcase["store"]["guidPictures"])
      if (entry["guid"] == (*fx)["maskId"]) maskFile = entry["picture"]["file"];
    ASSERT_FALSE(maskFile.empty());
    const Image mask = ReadPng((kShowcase / maskFile).string());
    ASSERT_FALSE(mask.empty());
    uint32_t changedAcrossFrames = 0, outsideChanged = 0, insideDiffers = 0;
    for (uint32_t y = 0; y < kH; ++y) {
      for (uint32_t x = 0; x < kW; ++x) {
        const uint32_t p = PixelAt(plain[0], x, y);
        bool moved = false, differs = false;
        for (size_t f = 0; f < frames.size(); ++f) {
          differs |= ColorDistance(PixelAt(frames[f], x, y), p) > 3;
          if (f > 0) moved |= ColorDistance(PixelAt(frames[f], x, y), PixelAt(frames[f - 1], x, y)) > 3;
        }
        changedAcrossFrames += moved;
        // Black around this pixel in the mask (its neighbours too, for filtering).
        bool unmasked = true;
        for (int dy = -2; dy <= 2; ++dy)
          for (int dx = -2; dx <= 2; ++dx) {
            const int mx = std::clamp(static_cast<int>((x + 0.5f) * mask.width / kW) + dx, 0, int(mask.width) - 1);
            const int my = std::clamp(static_cast<int>((y + 0.5f) * mask.height / kH) + dy, 0, int(mask.height) - 1);
            unmasked &= (PixelAt(mask, mx, my) & 0xFF) == 0;
          }
        if (unmasked) {
          outsideChanged += differs;
        } else {
          insideDiffers += differs;
        }
      }
    }
    // Whole-layer members draw the picture through the layer's scene target
    // (one more resampling of the picture): the rest may differ by its blur.
    // The whole-layer light is blended straight over the picture instead.
    if ((*fx)["wholeLayer"] == 0 || cls == "QV_LightFX_II") {
      EXPECT_EQ(outsideChanged, 0u);
    }
    // Every member but the static copy moves; each one shows somewhere.
    if (cls != "QV_BackgroundCopy") {
      EXPECT_GT(changedAcrossFrames, 20u);
    }
    EXPECT_GT(insideDiffers, 20u);
    // Only a part of the picture is touched: the masks cover much less than all of it.
    EXPECT_LT(insideDiffers, kW * kH * 3 / 4);
    EXPECT_TRUE(lumen::testing::MatchesGolden(frames[2], "effects/" + cls, {6, kW * kH / 200}));
  }
}

// The document carries a compiled effect (a saturation filter at its
// default of 0: grey) under the library link the whirl names, so it draws
// instead of our own whirl. The filter knows none of the member's
// variables: its own inputs (the viewport its vertex shader maps pixel
// positions with, and the picture it reads) are given through the store's
// handle, the one the member draws with.
TEST_F(EffectFrames, ACompiledEffectInTheDocumentDrawsInsteadOfOurs) {
  const Json showcase = Showcase();
  const size_t index = SlideOf(showcase, "QV_RotationFX");
  Json document = OneSlide(showcase, index);
  const Json& link = FxSection(document["root"]["slides"][0]["objectDescriptions"][0])["effectFile"];
  const LinkKey key{qv_string(u"common_res.dll"), link["stamp"].get<int64_t>()};
  ASSERT_EQ(link["path"], "common_res.dll");
  const std::string efb = std::string(LUMEN_TEST_DATA_DIR) + "/effects/SaturationFilter.efb";
  document["store"]["rawFiles"] = Json::array(
      {{{"path", link["path"]},
        {"stamp", link["stamp"]},
        {"records", Json::array({{{"resourceId", 0}, {"libraryName", ""}, {"file", efb}, {"key", ""}}})}}});
  bool compiled = false;
  const std::vector<Image> frames = Frames(document, {0.5f, 1.25f}, [&](SceneUnit& unit) {
    SceneContext& scene = unit.Scene();
    const std::shared_ptr<Effect> effect = scene.store->GetEffect(key);
    ASSERT_TRUE(effect);
    compiled = effect->HasVariable("Saturation") && !effect->HasVariable("coord_transf");
    const QV_2D_Light& layer = *unit.SlideShow()->slides.at(0)->layer;
    const float viewport[2] = {layer.GetPictureWidth(), layer.GetPictureHeight()};
    ASSERT_EQ(effect->SetFloatArray("ViewportSize", viewport, 2), D3D_OK);
    const TextureSet& picture = scene.store->GetTextures(layer.picture.Key());
    ASSERT_FALSE(picture.textures.empty());
    ASSERT_EQ(effect->SetTexture("SourceTexture", picture.textures[0]), D3D_OK);
  });
  EXPECT_TRUE(compiled) << "the store resolved the link to our own whirl";
  const std::vector<Image> plain = Frames(OneSlide(showcase, index, false), {0.0f});
  ASSERT_EQ(frames.size(), 2u);
  ASSERT_EQ(plain.size(), 1u);
  // The photograph is colourful, the filter's output grey with the same brightness.
  auto chroma = [](uint32_t p) {
    const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    return std::max({r, g, b}) - std::min({r, g, b});
  };
  auto luma = [](uint32_t p) {
    return 0.2126f * ((p >> 16) & 0xFF) + 0.7152f * ((p >> 8) & 0xFF) + 0.0722f * (p & 0xFF);
  };
  // The filter reads the full-size picture where the layer draws a scaled
  // copy: single pixels differ by their sampling (by up to 8 on average over
  // a 10 x 10 block of the boats' fine detail), whole blocks only a little.
  constexpr uint32_t kBlock = 10;
  uint32_t colourful = 0, notGrey = 0, blocksOff = 0;
  for (uint32_t by = 0; by < kH / kBlock; ++by)
    for (uint32_t bx = 0; bx < kW / kBlock; ++bx) {
      float plainSum = 0, frameSum[2] = {0, 0};
      for (uint32_t y = by * kBlock; y < (by + 1) * kBlock; ++y)
        for (uint32_t x = bx * kBlock; x < (bx + 1) * kBlock; ++x) {
          const uint32_t p = PixelAt(plain[0], x, y);
          colourful += chroma(p) > 12;
          plainSum += luma(p);
          for (size_t f = 0; f < frames.size(); ++f) {
            const uint32_t q = PixelAt(frames[f], x, y);
            notGrey += chroma(q) > 2;
            frameSum[f] += luma(q);
          }
        }
      for (float sum : frameSum) blocksOff += std::abs(sum - plainSum) / (kBlock * kBlock) > 10;
    }
  EXPECT_GT(colourful, kW * kH / 2);
  EXPECT_EQ(notGrey, 0u);
  EXPECT_EQ(blocksOff, 0u);
}

}  // namespace
}  // namespace lumen
