// The resource store's pictures on a headless device: pictures larger than a
// texture needs are scaled down as they decode, and the pictures a store holds
// at once share one decoded-pixel budget, so a small document of huge
// pictures cannot take gigabytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "document/doc_res_manager.h"
#include "platform/device.h"
#include "platform/device_fixture.h"
#include "platform/picture_decode.h"
#include "platform/texture.h"
#include "support/peak_memory.h"
#include "support/tile_pictures.h"

namespace lumen {
namespace {

using test_support::kMiB;

class PictureBudgetTest : public lumen::testing::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    device_ = MakeDevice(64, 64, false);
    ASSERT_TRUE(device_);
  }

  static void AddPicture(QV_DocResManager& store, const std::u16string& name, const std::vector<uint8_t>& bytes) {
    ResourceRecord record;
    record.key = name;
    record.data = ByteBlock::Copy(bytes);
    store.Stored().pictures.push_back({{name, 1}, {record}});
  }

  std::unique_ptr<Device> device_;
};

// Pictures asked for outside any slide (a tool, an object made later) decode
// when they are asked for and stay; a slide show's pictures come and go with
// their slides (tests/scene/slide_pictures_test.cpp).
TEST_F(PictureBudgetTest, EightHugeOneBitPicturesStayUnderAGigabyte) {
  // 30 KB each; decoded whole as A8R8G8B8 they took 256 MB apiece, twice
  // over with the texture's system-memory copy: 4.4 GB for the eight.
  const auto png = test_support::MakeTilePng(8192, 8192, test_support::PngKind::OneBitPalette, false);
  ASSERT_FALSE(png.empty());
  QV_DocResManager store;
  for (char16_t i = 0; i < 8; ++i) AddPicture(store, u"huge" + std::u16string(1, u'0' + i) + u".png", png);
  ASSERT_TRUE(test_support::ResetPeakRss());
  ::testing::internal::CaptureStderr();
  store.Prepare(device_.get());
  EXPECT_EQ(store.PicturePixels(), 0u) << "a document's pictures are only sized at load";

  // 4096 x 4096 each, so four fit the budget; the others are left empty and
  // say so once. Every one has its texture and size from the load on.
  int made = 0;
  for (char16_t i = 0; i < 8; ++i) {
    const TextureSet& set = store.GetTextures({u"huge" + std::u16string(1, u'0' + i) + u".png", 1});
    ASSERT_EQ(set.textures.size(), 1u);
    ASSERT_TRUE(set.textures[0]);
    EXPECT_EQ(set.textures[0]->width(), 4096u);
    EXPECT_EQ(set.textures[0]->height(), 4096u);
    EXPECT_EQ(set.width, 8192u);  // placement goes by the picture's own size
    EXPECT_EQ(set.height, 8192u);
    if (set.textures[0]->Resident()) ++made;
  }
  const std::string messages = ::testing::internal::GetCapturedStderr();
  const size_t peak = test_support::PeakRssBytes();
  RecordProperty("peak_rss_mib", std::to_string(peak / kMiB));
  EXPECT_EQ(made, 4);
  EXPECT_EQ(store.PicturePixels(), QV_DocResManager::kPicturePixelBudget);
  EXPECT_EQ(std::count(messages.begin(), messages.end(), '\n'), 1) << messages;
  EXPECT_NE(messages.find("left empty"), std::string::npos) << messages;
  EXPECT_LT(peak, 1024 * kMiB);
}

TEST_F(PictureBudgetTest, SmallPicturesKeepTheirSizeAndPixels) {
  const auto png = test_support::MakeTilePng(10, 6, test_support::PngKind::Rgba, false);
  QV_DocResManager store;
  AddPicture(store, u"small.png", png);
  store.Prepare(device_.get());
  const TextureSet& set = store.GetTextures({u"small.png", 1});
  ASSERT_EQ(set.textures.size(), 1u);
  ASSERT_TRUE(set.textures[0]);
  const Image texels = set.textures[0]->ReadLevel(0);
  const auto decoded = DecodePicture(png);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(texels.width, 10u);
  EXPECT_EQ(texels.height, 6u);
  EXPECT_EQ(texels.pixels, decoded->image.pixels);
  for (uint32_t y = 0; y < 6; ++y) {
    for (uint32_t x = 0; x < 10; ++x) {
      const test_support::Tile t = test_support::TileAt(x, y, 10, 6);
      const uint8_t* p = &texels.pixels[(size_t(y) * 10 + x) * 4];
      EXPECT_EQ((std::array<int, 4>{p[0], p[1], p[2], p[3]}), (std::array<int, 4>{t.b, t.g, t.r, t.a}));
    }
  }
  EXPECT_EQ(store.PicturePixels(), 60u);
}

}  // namespace
}  // namespace lumen
