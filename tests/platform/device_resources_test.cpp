// Textures, surfaces and buffers: formats as the pipeline reads them, mip
// chains, locking rules, D3DX surface copies and conversions, PNG files,
// partial buffer updates, and the SDL window context.
#include <gtest/gtest.h>

#include <SDL.h>
#include <epoxy/gl.h>

#include <cstdlib>
#include <limits>
#include <optional>
#include <filesystem>
#include <fstream>

#include "platform/device_fixture.h"
#include "platform/png_io.h"
#include "platform/sdl_gl_context.h"
#include "platform/surface_ops.h"
#include "support/peak_memory.h"
#include "support/sanitizer.h"

namespace lumen::testing {
namespace {

using ResourcesTest = DeviceTest;

TEST_F(ResourcesTest, FormatsReadAsDirect3DReportsThem) {
  // One texel written in Direct3D byte order through LockRect, drawn into an
  // A8R8G8B8 target with colour and alpha taken from the texture.
  struct Case {
    D3DFORMAT format;
    std::vector<uint8_t> texel;
    uint32_t expected;  // 0xAARRGGBB
  };
  const std::vector<Case> cases = {
      {D3DFMT_A8R8G8B8, {0x40, 0x80, 0xFF, 0x80}, 0x80FF8040},
      {D3DFMT_X8R8G8B8, {0x40, 0x80, 0xFF, 0x00}, 0xFFFF8040},  // alpha reads as 1
      {D3DFMT_R5G6B5, {0x08, 0xFC}, 0xFFFF8242},                // 0xFC08: r 31, g 32, b 8
      {D3DFMT_X1R5G5B5, {0x00, 0x7C}, 0xFFFF0000},
      {D3DFMT_A1R5G5B5, {0xE0, 0x03}, 0x0000FF00},
      {D3DFMT_A1R5G5B5, {0x1F, 0x80}, 0xFF0000FF},
      {D3DFMT_A4R4G4B4, {0x40, 0x8F}, 0x88FF4400},
      {D3DFMT_A8, {0x80}, 0x80000000},                               // black with alpha
      {D3DFMT_V8U8, {0x40, 0xC0}, 0xFF8000FF},                       // (0.5, -0.5) clamps; blue and alpha 1
      {D3DFMT_V16U16, {0x00, 0x40, 0xFF, 0x7F}, 0xFF80FFFF},         // (0.5, 1.0)
      {D3DFMT_DXT5, {0x40, 0x80, 0xFF, 0x80}, 0x80FF8040},           // decoded pictures are A8R8G8B8
  };
  auto device = MakeDevice(4, 4);
  ASSERT_TRUE(device);
  auto target = device->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
  ASSERT_TRUE(target);
  device->SetRenderTarget(0, target->GetSurfaceLevel(0));
  PlainTextureStates(*device);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "format " << c.format);
    auto texture = device->CreateTexture(1, 1, 1, 0, c.format, D3DPOOL_MANAGED);
    ASSERT_TRUE(texture);
    D3DSURFACE_DESC desc;
    ASSERT_EQ(texture->GetLevelDesc(0, &desc), D3D_OK);
    EXPECT_EQ(desc.Format, c.format);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(0, &locked), D3D_OK);
    ASSERT_EQ(locked.Pitch, static_cast<int32_t>(c.texel.size()));
    std::memcpy(locked.pBits, c.texel.data(), c.texel.size());
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
    device->SetTexture(0, texture);
    ASSERT_EQ(DrawQuad(*device, ScreenQuad(0, 0, 4, 4)), D3D_OK);
    const uint32_t actual = PixelAt(device->ReadSurface(*target->GetSurfaceLevel(0)), 2, 2);
    EXPECT_LE(ColorDistance(actual, c.expected), 1) << std::hex << "got 0x" << actual;
  }
}

// Where a mask covers anything: the covered texels' rectangle widened by
// the reach of bilinear filtering, open on a side that touches the edge.
TEST(CoverageBounds, MeasuredFromTheCoveredTexels) {
  constexpr float kOpen = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    D3DFORMAT format;
    std::vector<std::pair<uint32_t, uint32_t>> texels;  // (x, y) set to white, alpha as `alpha`
    uint8_t alpha;
    std::optional<CoverageBounds> expected;
  };
  const Case cases[] = {
      {"nothing covered", D3DFMT_A8R8G8B8, {}, 0xFF, CoverageBounds{}},
      {"one texel inside", D3DFMT_A8R8G8B8, {{3, 1}}, 0xFF, CoverageBounds{1.5f / 8, -0.5f / 4, 5.5f / 8, 3.5f / 4}},
      {"two texels, at the left and bottom edges", D3DFMT_A8R8G8B8, {{0, 3}, {6, 2}}, 0xFF,
       CoverageBounds{-kOpen, 0.5f / 4, 8.5f / 8, kOpen}},
      {"white but transparent", D3DFMT_A8R8G8B8, {{3, 1}}, 0x00, CoverageBounds{}},
      {"no alpha channel: alpha is not read", D3DFMT_X8R8G8B8, {{3, 1}}, 0x00,
       CoverageBounds{1.5f / 8, -0.5f / 4, 5.5f / 8, 3.5f / 4}},
      {"a format the measure does not read", D3DFMT_A8, {{3, 1}}, 0xFF, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Image image;
    image.width = 8;
    image.height = 4;
    image.format = c.format;
    image.pixels.assign(size_t{8} * 4 * BytesPerTexel(c.format), 0);
    for (const auto& [x, y] : c.texels) {
      if (c.format == D3DFMT_A8) {
        image.pixels[y * 8 + x] = 0xFF;
        continue;
      }
      uint8_t* p = &image.pixels[(y * 8 + x) * 4];
      p[0] = p[1] = p[2] = 0xFF;
      p[3] = c.alpha;
    }
    const std::optional<CoverageBounds> got = MeasureCoverage(image);
    ASSERT_EQ(got.has_value(), c.expected.has_value());
    if (!got) continue;
    EXPECT_EQ(got->Empty(), c.expected->Empty());
    if (got->Empty()) continue;
    EXPECT_FLOAT_EQ(got->u0, c.expected->u0);
    EXPECT_FLOAT_EQ(got->v0, c.expected->v0);
    EXPECT_FLOAT_EQ(got->u1, c.expected->u1);
    EXPECT_FLOAT_EQ(got->v1, c.expected->v1);
  }
}

TEST_F(ResourcesTest, ATextureForgetsItsCoverageWhenWritten) {
  auto device = MakeDevice(8, 8);
  ASSERT_TRUE(device);
  const CoverageBounds some{0.25f, 0.25f, 0.5f, 0.5f};
  auto texture = device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
  ASSERT_TRUE(texture);
  texture->SetCoverageBounds(some);
  D3DLOCKED_RECT locked;
  ASSERT_EQ(texture->LockRect(0, &locked, D3DLOCK_READONLY), D3D_OK);
  texture->UnlockRect(0);
  EXPECT_TRUE(texture->coverageBounds());  // read only
  ASSERT_EQ(texture->LockRect(0, &locked), D3D_OK);
  texture->UnlockRect(0);
  EXPECT_FALSE(texture->coverageBounds());
  texture->SetCoverageBounds(some);
  ASSERT_EQ(texture->UploadLevel(0, texture->ReadLevel(0)), D3D_OK);
  EXPECT_FALSE(texture->coverageBounds());
  texture->SetCoverageBounds(some);
  texture->Evict();
  EXPECT_FALSE(texture->coverageBounds());
  // A render target's contents are drawn, so nothing is known of them.
  auto target = device->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
  ASSERT_TRUE(target);
  target->SetCoverageBounds(some);
  EXPECT_FALSE(target->coverageBounds());
}

TEST_F(ResourcesTest, MipChainLevelsAndSampling) {
  auto device = MakeDevice(64, 64);
  ASSERT_TRUE(device);
  auto texture = device->CreateTexture(64, 16, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
  ASSERT_TRUE(texture);
  ASSERT_EQ(texture->GetLevelCount(), 7u);
  const uint32_t sizes[7][2] = {{64, 16}, {32, 8}, {16, 4}, {8, 2}, {4, 1}, {2, 1}, {1, 1}};
  const uint32_t colours[7] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF, 0xFFFFFFFF};
  for (uint32_t level = 0; level < 7; ++level) {
    D3DSURFACE_DESC desc;
    ASSERT_EQ(texture->GetLevelDesc(level, &desc), D3D_OK);
    EXPECT_EQ(desc.Width, sizes[level][0]);
    EXPECT_EQ(desc.Height, sizes[level][1]);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(level, &locked), D3D_OK);
    for (uint32_t i = 0; i < desc.Width * desc.Height; ++i) std::memcpy(static_cast<uint8_t*>(locked.pBits) + 4 * i, &colours[level], 4);
    ASSERT_EQ(texture->UnlockRect(level), D3D_OK);
  }
  EXPECT_EQ(texture->GetLevelDesc(7, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(texture->GetSurfaceLevel(7), nullptr);
  // The same surface object while it is held.
  auto surface = texture->GetSurfaceLevel(2);
  EXPECT_EQ(texture->GetSurfaceLevel(2), surface);
  EXPECT_EQ(surface->width(), 16u);

  PlainTextureStates(*device);
  device->SetTexture(0, texture);
  // A 16 × 4 quad shows the texture at a quarter of its size: level 2 with
  // mip filtering, level 0 without.
  device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
  ASSERT_EQ(DrawQuad(*device, ScreenQuad(0, 0, 16, 4)), D3D_OK);
  device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
  ASSERT_EQ(DrawQuad(*device, ScreenQuad(0, 8, 16, 12)), D3D_OK);
  const Image image = Capture(*device);
  EXPECT_EQ(PixelAt(image, 8, 2), colours[2]);
  EXPECT_EQ(PixelAt(image, 8, 10), colours[0]);

  // D3DXFilterTexture rebuilds the lower levels from level 0.
  ASSERT_EQ(D3DXFilterTexture(*texture, 0, D3DX_DEFAULT), D3D_OK);
  const Image level3 = texture->ReadLevel(3);
  EXPECT_EQ(PixelAt(level3, 1, 1), colours[0]);
}

TEST_F(ResourcesTest, LevelsNeverWrittenSampleAsZerosEvenOnReusedMemory) {
  auto device = MakeDevice(16, 16);
  ASSERT_TRUE(device);
  PlainTextureStates(*device);
  device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    // A white texture freed just before leaves white memory for the next one to find.
    auto white = device->CreateTexture(16, 16, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    ASSERT_TRUE(white);
    for (uint32_t level = 0; level < white->GetLevelCount(); ++level) {
      D3DLOCKED_RECT locked;
      ASSERT_EQ(white->LockRect(level, &locked), D3D_OK);
      std::memset(locked.pBits, 0xFF, size_t(locked.Pitch) * std::max(1u, 16u >> level));
      ASSERT_EQ(white->UnlockRect(level), D3D_OK);
    }
    device->SetTexture(0, white);
    ASSERT_EQ(DrawQuad(*device, ScreenQuad(0, 0, 16, 16)), D3D_OK);
    device->SetTexture(0, nullptr);
    white.reset();
    // Level 0 written, the smaller ones never: a 4 × 4 quad samples level 2.
    auto fresh = device->CreateTexture(16, 16, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    ASSERT_TRUE(fresh);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(fresh->LockRect(0, &locked), D3D_OK);
    std::memset(locked.pBits, 0x80, size_t(locked.Pitch) * 16);
    ASSERT_EQ(fresh->UnlockRect(0), D3D_OK);
    // Read back, a level never written is zeros of its whole size too.
    EXPECT_EQ(fresh->ReadLevel(1).pixels, std::vector<uint8_t>(8 * 8 * 4, 0));
    device->SetTexture(0, fresh);
    ASSERT_EQ(DrawQuad(*device, ScreenQuad(0, 0, 16, 16)), D3D_OK);
    ASSERT_EQ(DrawQuad(*device, ScreenQuad(0, 0, 4, 4)), D3D_OK);
    device->SetTexture(0, nullptr);
    const Image image = Capture(*device);
    EXPECT_EQ(PixelAt(image, 8, 8) & 0xFFFFFF, 0x808080u);
    EXPECT_EQ(PixelAt(image, 2, 2) & 0xFFFFFF, 0u);
  }
}

// A picture's texture gives its texels back and takes new ones while staying
// the same object (whoever holds it keeps a valid reference): evicted it reads
// as empty, samples as GL's black and frees its memory; refilled it draws the
// new texels. One made without texels takes storage at its first upload.
TEST_F(ResourcesTest, EvictedTexturesStayTheSameObjectAndRefill) {
  auto device = MakeDevice(8, 8);
  ASSERT_TRUE(device);
  PlainTextureStates(*device);
  auto solid = [](uint32_t side, uint32_t argb) {
    Image image;
    image.width = image.height = side;
    image.format = D3DFMT_A8R8G8B8;
    image.pixels.resize(size_t(side) * side * 4);
    for (size_t i = 0; i < image.pixels.size(); i += 4) std::memcpy(&image.pixels[i], &argb, 4);
    return image;
  };
  auto drawn = [&](const std::shared_ptr<Texture>& texture) {
    device->Clear(D3DCLEAR_TARGET, 0xFF808080, 1.0f, 0);
    device->SetTexture(0, texture);
    EXPECT_EQ(DrawQuad(*device, ScreenQuad(0, 0, 8, 8)), D3D_OK);
    device->SetTexture(0, nullptr);
    return PixelAt(Capture(*device), 4, 4);
  };

  auto texture = device->CreateTextureFromImage(solid(4, 0xFFFF0000));
  ASSERT_TRUE(texture);
  EXPECT_TRUE(texture->Resident());
  EXPECT_EQ(drawn(texture), 0xFFFF0000u);
  texture->Evict();
  EXPECT_FALSE(texture->Resident());
  EXPECT_EQ(texture->width(), 4u);
  EXPECT_EQ(texture->ReadLevel(0).width, 0u) << "no texels to read";
  EXPECT_EQ(drawn(texture), 0xFF000000u);
  ASSERT_EQ(texture->UploadLevel(0, solid(4, 0xFF00FF00)), D3D_OK);
  EXPECT_TRUE(texture->Resident());
  EXPECT_EQ(drawn(texture), 0xFF00FF00u);
  EXPECT_EQ(texture->ReadLevel(0).pixels, solid(4, 0xFF00FF00).pixels);

  auto later = device->CreateNonResidentTexture(4, 4, D3DFMT_A8R8G8B8);
  ASSERT_TRUE(later);
  EXPECT_FALSE(later->Resident());
  EXPECT_EQ(drawn(later), 0xFF000000u);
  EXPECT_EQ(later->UploadLevel(0, solid(2, 0xFF0000FF)), D3DERR_INVALIDCALL) << "another size";
  EXPECT_FALSE(later->Resident());
  D3DLOCKED_RECT locked;
  ASSERT_EQ(later->LockRect(0, &locked), D3D_OK);
  EXPECT_EQ(static_cast<uint8_t*>(locked.pBits)[5], 0) << "storage comes zeroed";
  const uint32_t blue = 0xFF0000FF;
  for (int i = 0; i < 16; ++i) std::memcpy(static_cast<uint8_t*>(locked.pBits) + 4 * i, &blue, 4);
  ASSERT_EQ(later->UnlockRect(0), D3D_OK);
  EXPECT_TRUE(later->Resident());
  EXPECT_EQ(drawn(later), blue);

  // The memory goes with the texels: a 4096-square picture held twice
  // (system copy and GL storage) is 128 MiB.
  auto large = device->CreateTextureFromImage(solid(4096, 0xFFFFFFFF));
  ASSERT_TRUE(large);
  EXPECT_EQ(drawn(large), 0xFFFFFFFFu);
  const size_t held = test_support::CurrentRssBytes();
  large->Evict();
  const size_t freed = held - std::min(held, test_support::CurrentRssBytes());
  // An instrumented build's allocator keeps what was freed; the texels are
  // still gone (ReadLevel above), only the figure says nothing there.
  if (!test_support::kAddressSanitizer) {
    EXPECT_GT(freed, 64 * test_support::kMiB);
  }
}

// A picture handed over whole (a decoded photograph): its pixels become the
// texture's system copy as they are, and the texture behaves as any managed
// one: it reads back and draws exactly those texels, gives them back and is
// refilled the same way, takes a copy from a picture it may not keep, and
// keeps its texels over a device reset.
TEST_F(ResourcesTest, HandedOverPicturesBehaveAsManagedTextures) {
  auto device = MakeDevice(8, 8);
  ASSERT_TRUE(device);
  PlainTextureStates(*device);
  const Image ramp = Ramp(8, 8);
  Image inverted = ramp;
  for (size_t i = 0; i < inverted.pixels.size(); ++i)
    if (i % 4 != 3) inverted.pixels[i] = uint8_t(255 - inverted.pixels[i]);
  // Texel for pixel, no filtering, no blending: the frame is the texture.
  auto drawn = [&](const std::shared_ptr<Texture>& texture) {
    device->Clear(D3DCLEAR_TARGET, 0xFF808080, 1.0f, 0);
    device->SetTexture(0, texture);
    EXPECT_EQ(DrawQuad(*device, ScreenQuad(0, 0, 8, 8)), D3D_OK);
    device->SetTexture(0, nullptr);
    return Capture(*device).pixels;
  };

  Image handed = ramp;
  auto texture = device->CreateTextureFromImage(std::move(handed));
  ASSERT_TRUE(texture);
  EXPECT_TRUE(handed.pixels.empty()) << "the pixels were taken, not copied";
  EXPECT_TRUE(texture->Resident());
  EXPECT_EQ(texture->ReadLevel(0).pixels, ramp.pixels);
  EXPECT_EQ(drawn(texture), ramp.pixels);

  texture->Evict();
  EXPECT_EQ(texture->ReadLevel(0).width, 0u);
  std::vector<uint8_t> black(8 * 8 * 4, 0);
  for (size_t alpha = 3; alpha < black.size(); alpha += 4) black[alpha] = 0xFF;
  EXPECT_EQ(drawn(texture), black);
  Image refill = inverted;
  ASSERT_EQ(texture->UploadLevel(0, std::move(refill)), D3D_OK);
  EXPECT_TRUE(texture->Resident());
  EXPECT_EQ(texture->ReadLevel(0).pixels, inverted.pixels);
  EXPECT_EQ(drawn(texture), inverted.pixels);

  // A resident texture takes new pixels the same way; a picture of another
  // size is refused and left as it was.
  Image again = ramp;
  ASSERT_EQ(texture->UploadLevel(0, std::move(again)), D3D_OK);
  EXPECT_EQ(drawn(texture), ramp.pixels);
  Image wrong = Ramp(4, 4);
  EXPECT_EQ(texture->UploadLevel(0, std::move(wrong)), D3DERR_INVALIDCALL);
  EXPECT_EQ(wrong.pixels.size(), 4u * 4 * 4);

  // A picture the caller keeps is copied: later changes to it stay its own.
  Image kept = inverted;
  auto copied = device->CreateTextureFromImage(kept);
  ASSERT_TRUE(copied);
  std::fill(kept.pixels.begin(), kept.pixels.end(), uint8_t{0});
  EXPECT_EQ(copied->ReadLevel(0).pixels, inverted.pixels);
  EXPECT_EQ(drawn(copied), inverted.pixels);

  // Managed textures outlive a reset with their texels.
  device->ForceDeviceLoss();
  ASSERT_EQ(device->Reset(device->presentParameters()), D3D_OK);
  PlainTextureStates(*device);
  EXPECT_EQ(drawn(texture), ramp.pixels);
  EXPECT_EQ(drawn(copied), inverted.pixels);
}

TEST_F(ResourcesTest, LockingRules) {
  auto device = MakeDevice(8, 8);
  ASSERT_TRUE(device);
  auto managed = device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
  auto target = device->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
  ASSERT_TRUE(managed && target);
  D3DLOCKED_RECT locked;
  EXPECT_EQ(target->LockRect(0, &locked), D3DERR_INVALIDCALL);  // default-pool targets are not lockable
  EXPECT_EQ(managed->UnlockRect(0), D3DERR_INVALIDCALL);        // not locked
  ASSERT_EQ(managed->LockRect(0, &locked), D3D_OK);
  EXPECT_EQ(managed->LockRect(0, &locked), D3DERR_INVALIDCALL);  // already locked
  EXPECT_EQ(locked.Pitch, 16);
  std::memset(locked.pBits, 0xAB, 64);
  EXPECT_EQ(managed->UnlockRect(0), D3D_OK);
  EXPECT_EQ(managed->ReadLevel(0).pixels[17], 0xAB);
  // Invalid creations leave nothing.
  EXPECT_EQ(device->CreateTexture(0, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED), nullptr);
  EXPECT_EQ(device->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED), nullptr);
  EXPECT_EQ(device->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_V8U8, D3DPOOL_DEFAULT), nullptr);
  EXPECT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED), nullptr);
  EXPECT_EQ(device->SetRenderTarget(0, managed->GetSurfaceLevel(0)), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->CreateIndexBuffer(8, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED), nullptr);
}

TEST_F(ResourcesTest, LoadSurfaceFromSurfaceResamplesAndConverts) {
  auto device = MakeDevice(8, 8);
  ASSERT_TRUE(device);
  // 4 × 4 picture of 2 × 2 blocks with two texel values each: the triangle
  // filter into a 2 × 2 target averages each block.
  Image picture = MakeImage(4, 4, D3DFMT_A8R8G8B8);
  for (uint32_t y = 0; y < 4; ++y) {
    for (uint32_t x = 0; x < 4; ++x) {
      const uint32_t block = (y / 2) * 2 + x / 2;
      const uint32_t base = 0xFF000000u | (block * 60) << 16;
      SetArgb(picture, x, y, base | ((x + y) % 2 ? 0x80 : 0x00));
    }
  }
  auto source = device->CreateTextureFromImage(picture);
  auto canvas = device->CreateTexture(2, 2, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
  ASSERT_TRUE(source && canvas);
  auto canvasSurface = canvas->GetSurfaceLevel(0);
  ASSERT_EQ(D3DXLoadSurfaceFromSurface(*canvasSurface, *source->GetSurfaceLevel(0), D3DX_FILTER_TRIANGLE), D3D_OK);
  const Image averaged = device->ReadSurface(*canvasSurface);
  for (uint32_t block = 0; block < 4; ++block) {
    EXPECT_EQ(PixelAt(averaged, block % 2, block / 2), 0xFF000040u | (block * 60) << 16) << "block " << block;
  }
  // Back from the render target into a managed V8U8 texture: no remapping,
  // red and green become u and v (60/255 → 30 of 127).
  auto bump = device->CreateTexture(2, 2, 1, 0, D3DFMT_V8U8, D3DPOOL_MANAGED);
  ASSERT_EQ(D3DXLoadSurfaceFromSurface(*bump->GetSurfaceLevel(0), *canvasSurface, D3DX_FILTER_NONE), D3D_OK);
  const Image uv = bump->ReadLevel(0);
  EXPECT_EQ(static_cast<int8_t>(uv.pixels[2]), 30);  // texel (1, 0): red 60
  EXPECT_EQ(static_cast<int8_t>(uv.pixels[3]), 0);
  // A colour key turns matching texels into transparent black.
  auto keyed = device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
  ASSERT_EQ(D3DXLoadSurfaceFromSurface(*keyed->GetSurfaceLevel(0), *source->GetSurfaceLevel(0), D3DX_FILTER_NONE,
                                       0xFF000080),
            D3D_OK);
  const Image keyedPixels = keyed->ReadLevel(0);
  EXPECT_EQ(PixelAt(keyedPixels, 1, 0), 0u);
  EXPECT_EQ(PixelAt(keyedPixels, 0, 0), 0xFF000000u);
  // The destination must be a texture level.
  EXPECT_EQ(D3DXLoadSurfaceFromSurface(*device->GetBackBuffer(), *canvasSurface, D3DX_FILTER_NONE), D3DERR_INVALIDCALL);
}

TEST(SurfaceOpsTest, ConversionsRoundTrip) {
  // Values every format can hold exactly survive A8R8G8B8 → format → A8R8G8B8.
  struct Case {
    D3DFORMAT format;
    uint32_t in, out;
  };
  const Case cases[] = {
      {D3DFMT_X8R8G8B8, 0x12345678, 0xFF345678}, {D3DFMT_R5G6B5, 0xFFFF00FF, 0xFFFF00FF},
      {D3DFMT_A1R5G5B5, 0x00FFFFFF, 0x00FFFFFF}, {D3DFMT_A4R4G4B4, 0x88FF4400, 0x88FF4400},
      {D3DFMT_A8, 0x7FFFFFFF, 0x7F000000},       {D3DFMT_R8G8B8, 0x00102030, 0xFF102030},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "format " << c.format);
    Image image;
    image.width = image.height = 1;
    image.format = D3DFMT_A8R8G8B8;
    image.pixels.resize(4);
    std::memcpy(image.pixels.data(), &c.in, 4);
    const Image converted = ConvertImage(image, c.format);
    ASSERT_EQ(converted.pixels.size(), BytesPerTexel(c.format));
    EXPECT_EQ(PixelAt(ConvertImage(converted, D3DFMT_A8R8G8B8), 0, 0), c.out);
  }
  // Linear and point resampling of a two-texel row.
  Image row;
  row.width = 2;
  row.height = 1;
  row.format = D3DFMT_A8;
  row.pixels = {0, 200};
  EXPECT_EQ(ResampleImage(row, 4, 1, D3DX_FILTER_LINEAR).pixels, (std::vector<uint8_t>{0, 50, 150, 200}));
  EXPECT_EQ(ResampleImage(row, 4, 1, D3DX_FILTER_POINT).pixels, (std::vector<uint8_t>{0, 0, 200, 200}));
  EXPECT_EQ(ResampleImage(row, 1, 1, D3DX_FILTER_BOX).pixels, (std::vector<uint8_t>{100}));
  EXPECT_EQ(ResampleImage(row, 3, 2, D3DX_FILTER_NONE).pixels, (std::vector<uint8_t>{0, 200, 0, 0, 0, 0}));
}

TEST(PngTest, WritesAndReadsBack) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(LUMEN_TEST_OUTPUT_DIR) / "platform";
  fs::create_directories(dir);
  Image image;
  image.width = 3;
  image.height = 2;
  image.format = D3DFMT_A8R8G8B8;
  image.pixels = {1, 2, 3, 255, 10, 20, 30, 128, 0, 0, 0, 0, 255, 255, 255, 255, 9, 8, 7, 6, 50, 60, 70, 255};
  const std::string path = (dir / "roundtrip.png").string();
  ASSERT_TRUE(WritePng(path, image));
  const Image back = ReadPng(path);
  EXPECT_EQ(back.width, 3u);
  EXPECT_EQ(back.height, 2u);
  EXPECT_EQ(back.pixels, image.pixels);
  EXPECT_TRUE(ReadPng((dir / "missing.png").string()).empty());
}

// Byte 25 of a PNG file is the colour type of its header: 2 RGB, 6 RGBA.
int PngColourType(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char header[26] = {};
  in.read(header, sizeof header);
  return in ? header[25] : -1;
}

TEST(PngTest, OpaquePicturesLoseOnlyTheirAlphaChannelAtEveryCompression) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(LUMEN_TEST_OUTPUT_DIR) / "platform";
  fs::create_directories(dir);
  // A gradient with a little noise, the kind of picture the filters are chosen for.
  Image gradient;
  gradient.width = 96;
  gradient.height = 64;
  gradient.format = D3DFMT_X8R8G8B8;
  for (uint32_t y = 0; y < gradient.height; ++y) {
    for (uint32_t x = 0; x < gradient.width; ++x) {
      const auto noise = static_cast<uint8_t>((x * 13 + y * 7) % 5);
      gradient.pixels.insert(gradient.pixels.end(), {static_cast<uint8_t>(x * 2 + noise),
                                                      static_cast<uint8_t>(y * 3), static_cast<uint8_t>(x + y), 0});
    }
  }
  Image opaqueArgb = gradient;
  opaqueArgb.format = D3DFMT_A8R8G8B8;
  for (size_t i = 3; i < opaqueArgb.pixels.size(); i += 4) opaqueArgb.pixels[i] = 0xFF;
  Image translucent = opaqueArgb;
  translucent.pixels[7] = 0x80;

  struct Case {
    const char* name;
    const Image& image;
    int colourType;
  };
  const Case cases[] = {{"x8r8g8b8", gradient, 2}, {"opaque-a8r8g8b8", opaqueArgb, 2}, {"translucent", translucent, 6}};
  for (const Case& c : cases) {
    std::uintmax_t previousSize = 0;
    for (int level : {0, kPngFastCompression, kPngSmallCompression, 9}) {
      SCOPED_TRACE(std::string(c.name) + " at level " + std::to_string(level));
      const std::string path = (dir / (std::string(c.name) + std::to_string(level) + ".png")).string();
      ASSERT_TRUE(WritePng(path, c.image, nullptr, level));
      EXPECT_EQ(PngColourType(path), c.colourType);
      const Image back = ReadPng(path);
      EXPECT_EQ(back.pixels, c.image.format == D3DFMT_X8R8G8B8 ? opaqueArgb.pixels : c.image.pixels);
      // Stored pixels at level 0; each stronger level finds a smaller file here.
      const std::uintmax_t size = fs::file_size(path);
      if (previousSize) {
        EXPECT_LE(size, previousSize);
      }
      previousSize = size;
    }
  }
  std::string error;
  EXPECT_FALSE(WritePng((dir / "no-such-folder" / "x.png").string(), gradient, &error));
  EXPECT_FALSE(error.empty());
}

TEST_F(ResourcesTest, PartialBufferLockUpdatesOnlyThatRange) {
  auto device = MakeDevice(16, 8);
  ASSERT_TRUE(device);
  std::vector<RhwVertex> quads = ScreenQuad(0, 0, 8, 8, 0xFFFF0000);
  const auto right = ScreenQuad(8, 0, 16, 8, 0xFF00FF00);
  quads.insert(quads.end(), right.begin(), right.end());
  const auto bytes = static_cast<uint32_t>(quads.size() * sizeof(RhwVertex));
  auto vb = device->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, kRhwFvf, D3DPOOL_MANAGED);
  void* data = nullptr;
  ASSERT_EQ(vb->Lock(0, 0, &data), D3D_OK);
  std::memcpy(data, quads.data(), bytes);
  ASSERT_EQ(vb->Unlock(), D3D_OK);
  EXPECT_EQ(vb->Lock(bytes - 4, 8, &data), D3DERR_INVALIDCALL);  // past the end
  PlainTextureStates(*device);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
  device->SetFVF(kRhwFvf);
  device->SetStreamSource(0, vb, 0, sizeof(RhwVertex));
  ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
  ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 4, 2), D3D_OK);
  // Recolour the second quad only, through a lock of its four vertices.
  ASSERT_EQ(vb->Lock(4 * sizeof(RhwVertex), 4 * sizeof(RhwVertex), &data), D3D_OK);
  for (int i = 0; i < 4; ++i) static_cast<RhwVertex*>(data)[i].color = 0xFF0000FF;
  ASSERT_EQ(vb->Unlock(), D3D_OK);
  ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
  ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 4, 2), D3D_OK);
  const Image image = Capture(*device);
  EXPECT_EQ(PixelAt(image, 3, 3), 0xFFFF0000u);
  EXPECT_EQ(PixelAt(image, 12, 3), 0xFF0000FFu);
}

using SdlContextTest = DeviceTest;

TEST_F(SdlContextTest, WindowDeviceDrawsAndPresents) {
  // SDL's offscreen video driver gives a real GL 3.3 core window context without a display.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  SdlGlContext::PrepareWindowAttributes();
  SDL_Window* window = SDL_CreateWindow("lumen", 0, 0, 96, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  {
    std::string error;
    std::shared_ptr<SdlGlContext> context = SdlGlContext::Create(window, &error);
    ASSERT_NE(context, nullptr) << error;
    uint32_t width = 0, height = 0;
    context->GetDrawableSize(width, height);
    EXPECT_EQ(width, 96u);
    EXPECT_EQ(height, 64u);
    auto device = Device::Create(context, D3DPRESENT_PARAMETERS{}, &error);
    ASSERT_NE(device, nullptr) << error;
    D3DSURFACE_DESC desc;
    device->GetBackBuffer()->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 96u);  // the drawable size when none is asked for
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    ASSERT_EQ(device->Clear(D3DCLEAR_TARGET, 0xFF00FF00, 1, 0), D3D_OK);
    PlainTextureStates(*device);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    ASSERT_EQ(DrawQuad(*device, ScreenQuad(0, 0, 96, 16, 0xFFFF0000)), D3D_OK);  // red band on top
    ASSERT_EQ(device->EndScene(), D3D_OK);
    EXPECT_EQ(PixelAt(device->ReadSurface(*device->GetBackBuffer()), 5, 5), 0xFFFF0000u);
    EXPECT_EQ(device->Present(), D3D_OK);
    // Present copies the back buffer into the window upright: GL's window
    // rows start at the bottom, so the red band is at the highest rows.
    uint8_t top[4] = {}, bottom[4] = {};
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadPixels(10, 60, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, top);
    glReadPixels(10, 4, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, bottom);
    EXPECT_EQ(top[0], 255);
    EXPECT_EQ(top[1], 0);
    EXPECT_EQ(bottom[0], 0);
    EXPECT_EQ(bottom[1], 255);
  }
  SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
}  // namespace lumen::testing
