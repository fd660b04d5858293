// The resource store on a headless device: pictures, library frames,
// effects, meshes, fonts and canvases.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "document/doc_res_manager.h"
#include "document/resource_library.h"
#include "platform/device.h"
#include "platform/effect.h"
#include "platform/device_fixture.h"
#include "platform/egl_context.h"
#include "platform/font.h"
#include "platform/mesh.h"
#include "platform/resource_prefetch.h"
#include "support/png_bytes.h"

namespace lumen {
namespace {

std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<uint8_t> Png(uint32_t width, uint32_t height) {
  Image image;
  image.width = width;
  image.height = height;
  image.format = D3DFMT_A8R8G8B8;
  image.pixels.assign(size_t{width} * height * 4, 0x80);
  return test_support::PngBytes(image);
}

ResourceRecord Embedded(std::vector<uint8_t> bytes, const std::u16string& key) {
  ResourceRecord r;
  r.key = key;
  r.data = ByteBlock::Adopt(std::move(bytes));
  return r;
}

class ResourceStoreTest : public lumen::testing::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    device_ = MakeDevice(64, 64, false);
    ASSERT_TRUE(device_);
  }
  void TearDown() override { UnregisterResourceLibrary(u"frames.dll"); }

  std::unique_ptr<Device> device_;
};

TEST_F(ResourceStoreTest, PicturesBecomeTextureSets) {
  QV_DocResManager store;
  auto& stored = store.Stored();
  stored.pictures.push_back({{u"anim.png", 7}, {Embedded(Png(4, 2), u"a"), Embedded(Png(8, 4), u"b"), Embedded(Png(16, 8), u"c")}});
  stored.pictures.push_back({{u"still.png", 1}, {Embedded(Png(10, 5), u"s")}});
  stored.frameTimes.push_back({{u"anim.png", 7}, {0.1f, 0.2f, 0.3f}});
  stored.frameTimes.push_back({{u"still.png", 1}, {9.0f}});
  store.Prepare(device_.get());

  TextureSet& anim = store.GetTextures({u"anim.png", 7});
  ASSERT_EQ(anim.textures.size(), 3u);
  EXPECT_EQ(anim.textures[0]->width(), 4u);  // record order
  EXPECT_EQ(anim.textures[2]->width(), 16u);
  EXPECT_EQ(anim.width, 16u);  // the last frame's size
  EXPECT_FLOAT_EQ(anim.aspect, 0.5f);
  EXPECT_EQ(anim.frameTimes, (std::vector<float>{0.1f, 0.2f, 0.3f}));
  TextureSet& still = store.GetTextures({u"still.png", 1});
  ASSERT_EQ(still.textures.size(), 1u);
  EXPECT_TRUE(still.frameTimes.empty());  // one record: no frame times
  // A disk picture that is neither embedded nor a library link stays empty;
  // the same path with another stamp is another key.
  EXPECT_TRUE(store.GetTextures({u"/nonexistent/x.png", 3}).textures.empty());
  EXPECT_TRUE(store.GetTextures({u"still.png", 2}).textures.empty());
}

TEST_F(ResourceStoreTest, LibraryLinksFallBackToTheLibraryThenToTheDefaultSize) {
  int calls = 0;
  const auto picture = Png(6, 3);
  RegisterResourceLibrary(u"frames.dll", [&](ResourceKind kind, uint32_t id) -> std::optional<std::span<const uint8_t>> {
    ++calls;
    if (kind == ResourceKind::kQvd && id == 12) return std::span<const uint8_t>(picture);
    return std::nullopt;
  });
  QV_DocResManager store;
  store.Prepare(device_.get());
  // ".DLL" in capitals is a library link; library names match without case.
  TextureSet& set = store.GetTextures({u"FRAMES.DLL", 12});
  ASSERT_EQ(set.textures.size(), 1u);
  ASSERT_TRUE(set.textures[0]);
  EXPECT_EQ(set.width, 6u);
  // Keys stay case-sensitive: another spelling is another entry, served from the texture cache.
  EXPECT_TRUE(store.GetTextures({u"frames.dll", 12}).textures[0]);
  EXPECT_EQ(calls, 1);
  // A library without the resource (or none at all) gives no texture and 800 x 600.
  TextureSet& missing = store.GetTextures({u"nowhere.dll", 5});
  EXPECT_FALSE(missing.textures[0]);
  EXPECT_EQ(missing.width, 800u);
  EXPECT_EQ(missing.height, 600u);
}

TEST_F(ResourceStoreTest, LibraryFramesAreFetchedOnce) {
  QV_IOF_W w;
  w.WriteInt(2);
  w.WriteFloat(0.5f);
  w.WriteFloat(1.0f);
  w.WriteInt(2);
  w.WriteResource(Embedded(Png(4, 4), u"f1"));
  w.WriteResource(Embedded(Png(8, 4), u"f2"));
  const auto frames = w.Take();
  int calls = 0;
  RegisterResourceLibrary(u"frames.dll", [&](ResourceKind, uint32_t id) -> std::optional<std::span<const uint8_t>> {
    ++calls;
    if (id == 40) return std::span<const uint8_t>(frames);
    return std::nullopt;
  });
  QV_DocResManager store;
  store.Prepare(device_.get());
  TextureSet& set = store.GetLibraryFrames({u"frames.dll", 40});
  ASSERT_EQ(set.textures.size(), 2u);
  EXPECT_EQ(set.frameTimes, (std::vector<float>{0.5f, 1.0f}));
  EXPECT_EQ(set.width, 8u);
  TextureSet& again = store.GetLibraryFrames({u"frames.dll", 40});
  EXPECT_EQ(&again, &set);
  EXPECT_EQ(calls, 1);
}

TEST_F(ResourceStoreTest, EffectsMeshesFontsAndCanvases) {
  QV_DocResManager store;
  ResourceRecord effect;
  effect.resourceId = 90;
  effect.libraryName = u"common_res.dll";
  effect.data = ByteBlock::Adopt(ReadFile(std::filesystem::path(LUMEN_TEST_DATA_DIR) / "effects" / "CopyFilter.efb"));
  ResourceRecord mesh = Embedded(ReadFile(std::filesystem::path(LUMEN_TEST_DATA_DIR) / "meshes" / "cube.x"), u"cube.x");
  store.Stored().rawFiles.push_back({{u"common_res.dll", 90}, {effect}});
  store.Stored().rawFiles.push_back({{u"cube.x", 1}, {mesh}});
  store.Prepare(device_.get());

  auto first = store.GetEffect({u"common_res.dll", 90});
  ASSERT_TRUE(first);
  EXPECT_EQ(store.GetEffect({u"common_res.dll", 90}), first);  // built once
  EXPECT_FALSE(store.GetEffect({u"missing.fxo", 1}));

  const MeshData& cube = store.GetMesh({u"cube.x", 1}, 32);
  EXPECT_EQ(cube.faceCount, 12u);
  EXPECT_GT(cube.radius, 0.0f);
  EXPECT_EQ(cube.vertexCount, store.GetMesh({u"cube.x", 1}, 32).vertexCount);

  FontMediaParam param;
  auto font = store.GetFont(Guid{1}, param);
  ASSERT_TRUE(font);
  EXPECT_NE(store.GetFont(Guid{1}, param), font);  // a new font replaces the old one

  RenderTargetPair& canvas = store.GetCanvas(Guid{2});
  EXPECT_EQ(canvas.Width(), 512u);
  EXPECT_EQ(canvas.Height(), 512u);
  EXPECT_EQ(&store.GetCanvas(Guid{2}), &canvas);
  store.ReleaseDeviceObjects();
  EXPECT_TRUE(canvas.Empty());
  store.RestoreDeviceObjects();
  EXPECT_FALSE(canvas.Empty());
}

// Objects and links that carry the same mesh bytes (each its own copy) share
// one read and one pair of buffers; other bytes are read on their own.
TEST_F(ResourceStoreTest, EqualMeshBytesAreReadOnce) {
  const std::vector<uint8_t> cube = ReadFile(std::filesystem::path(LUMEN_TEST_DATA_DIR) / "meshes" / "cube.x");
  std::string flatText(cube.begin(), cube.end());
  // The same cube, one corner moved: other bytes, other geometry.
  const size_t corner = flatText.find("-1.0");
  ASSERT_NE(corner, std::string::npos);
  flatText.replace(corner, 4, "-2.0");
  const std::vector<uint8_t> moved(flatText.begin(), flatText.end());
  QV_DocResManager store;
  store.Stored().rawFiles.push_back({{u"cube.x", 1}, {Embedded(cube, u"cube.x")}});
  store.Prepare(device_.get());

  const MeshData& linked = store.GetMesh({u"cube.x", 1}, 32);
  const std::vector<uint8_t> copy = cube;
  const MeshData& carried = store.MeshOfBytes(copy);
  ASSERT_FALSE(carried.empty());
  EXPECT_EQ(carried.vertexBuffer, linked.vertexBuffer);
  EXPECT_EQ(carried.indexBuffer, linked.indexBuffer);
  const MeshData& other = store.MeshOfBytes(moved);
  ASSERT_FALSE(other.empty());
  EXPECT_NE(other.vertexBuffer, carried.vertexBuffer);
  EXPECT_NE(other.radius, carried.radius);
  const std::vector<uint8_t> garbage(64, 'x');
  EXPECT_TRUE(store.MeshOfBytes(garbage).empty());
  // Another store reads its own.
  QV_DocResManager second;
  second.Prepare(device_.get());
  EXPECT_NE(second.MeshOfBytes(copy).vertexBuffer, carried.vertexBuffer);
}

// While a prefetch is set, library pictures and meshes come from it (each
// taken once, as its own read would give them); without one, they are read.
TEST_F(ResourceStoreTest, PicturesAndMeshesReadAheadAreTakenFromThePrefetch) {
  const auto picture = Png(6, 3);
  const std::vector<uint8_t> cube = ReadFile(std::filesystem::path(LUMEN_TEST_DATA_DIR) / "meshes" / "cube.x");
  RegisterResourceLibrary(u"frames.dll", [&](ResourceKind, uint32_t id) -> std::optional<std::span<const uint8_t>> {
    if (id == 12) return std::span<const uint8_t>(picture);
    return std::nullopt;
  });
  const uint32_t side = std::min(kMaxDecodedSide, device_->MaxTextureSide());
  auto prefetch = std::make_unique<ResourcePrefetch>(std::vector<std::span<const uint8_t>>{picture}, side,
                                                     std::vector<std::span<const uint8_t>>{cube});
  prefetch->AwaitAll();
  QV_DocResManager store;
  store.Stored().rawFiles.push_back({{u"cube.x", 1}, {Embedded(cube, u"cube.x")}});
  store.Prepare(device_.get());
  store.SetPrefetch(prefetch.get());
  TextureSet& set = store.GetTextures({u"frames.dll", 12});
  ASSERT_TRUE(set.textures[0]);
  EXPECT_EQ(set.width, 6u);
  EXPECT_EQ(set.height, 3u);
  const MeshData& mesh = store.GetMesh({u"cube.x", 1}, 32);
  EXPECT_EQ(mesh.faceCount, 12u);
  // Both were the prefetch's: it has nothing more to give for those bytes.
  EXPECT_FALSE(prefetch->TakePicture(picture, side));
  EXPECT_FALSE(prefetch->TakeMesh(cube));

  // Without the prefetch (gone after the load), the store reads for itself.
  store.SetPrefetch(nullptr);
  prefetch.reset();
  QV_DocResManager later;
  later.Prepare(device_.get());
  EXPECT_EQ(later.GetTextures({u"frames.dll", 12}).width, 6u);
  const MeshData& read = later.MeshOfBytes(cube);
  EXPECT_EQ(read.faceCount, mesh.faceCount);
  EXPECT_EQ(read.vertexCount, mesh.vertexCount);
  EXPECT_EQ(read.radius, mesh.radius);
}

TEST_F(ResourceStoreTest, EachStoreMakesItsOwnTextures) {
  std::string error;
  D3DPRESENT_PARAMETERS pp;
  pp.BackBufferWidth = pp.BackBufferHeight = 32;
  auto otherContext = std::shared_ptr<GraphicsContext>(EglContext::Create(&error));
  ASSERT_TRUE(otherContext) << error;
  auto other = Device::Create(otherContext, pp, &error);
  ASSERT_TRUE(other) << error;
  QV_DocResManager a, b;
  for (auto* store : {&a, &b}) store->Stored().pictures.push_back({{u"p.png", 1}, {Embedded(Png(2, 2), u"p")}});
  a.Prepare(device_.get());
  b.Prepare(other.get());
  auto ta = a.GetTextures({u"p.png", 1}).textures[0];
  auto tb = b.GetTextures({u"p.png", 1}).textures[0];
  ASSERT_TRUE(ta && tb);
  EXPECT_NE(ta, tb);
  EXPECT_NE(ta->core(), tb->core());
}

}  // namespace
}  // namespace lumen
