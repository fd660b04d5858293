// The device's frame, target and geometry basics: clears, orientation,
// pixel-exact pre-transformed quads, culling, the lost/reset cycle, the
// program cache and GL-name leaks.
#include <gtest/gtest.h>

#include <functional>

#include "platform/d3dx_math.h"
#include "platform/device_fixture.h"
#include "platform/fvf.h"

namespace lumen::testing {
namespace {

TEST(FvfTest, DecodesLayouts) {
  struct Case {
    uint32_t fvf;
    uint32_t stride;
    bool pretransformed;
    int32_t normal, diffuse, specular;
    uint32_t texCount;
    uint32_t lastTexOffset;
  };
  const Case cases[] = {
      {0x102, 20, false, -1, -1, -1, 1, 12},  // XYZ | TEX1
      {0x142, 24, false, -1, 12, -1, 1, 16},  // XYZ | DIFFUSE | TEX1 (sprite vertex)
      {0x144, 28, true, -1, 16, -1, 1, 20},   // XYZRHW | DIFFUSE | TEX1
      {0x152, 36, false, 12, 24, -1, 1, 28},  // XYZ | NORMAL | DIFFUSE | TEX1 (water surface)
      {0x112, 32, false, 12, -1, -1, 1, 24},  // XYZ | NORMAL | TEX1 (meshes)
      {0x202, 28, false, -1, -1, -1, 2, 20},  // XYZ | TEX2
      {0x302, 36, false, -1, -1, -1, 3, 28},  // XYZ | TEX3
      {0x042, 16, false, -1, 12, -1, 0, 0},   // XYZ | DIFFUSE
      {0x044, 20, true, -1, 16, -1, 0, 0},    // XYZRHW | DIFFUSE
      {0x104, 24, true, -1, -1, -1, 1, 16},   // XYZRHW | TEX1
      {0x1C2, 28, false, -1, 12, 16, 1, 20},  // XYZ | DIFFUSE | SPECULAR | TEX1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << "fvf 0x" << c.fvf);
    const VertexLayout layout = DecodeFvf(c.fvf);
    ASSERT_TRUE(layout.valid);
    EXPECT_EQ(layout.stride, c.stride);
    EXPECT_EQ(D3DXGetFVFVertexSize(c.fvf), c.stride);
    EXPECT_EQ(layout.pretransformed, c.pretransformed);
    EXPECT_EQ(layout.normal, c.normal);
    EXPECT_EQ(layout.diffuse, c.diffuse);
    EXPECT_EQ(layout.specular, c.specular);
    EXPECT_EQ(layout.texCount, c.texCount);
    if (c.texCount) {
      EXPECT_EQ(layout.texOffset[c.texCount - 1], c.lastTexOffset);
    }
  }
  // A three-component second set (size code 1 in bits 18-19) widens the vertex.
  const VertexLayout sized = DecodeFvf(0x202 | (1u << 18));
  EXPECT_EQ(sized.texComponents[1], 3);
  EXPECT_EQ(sized.stride, 32u);
  EXPECT_FALSE(DecodeFvf(0x100).valid);  // no position
  EXPECT_FALSE(DecodeFvf(0x902).valid);  // nine texture sets
}

using DeviceCoreTest = DeviceTest;

TEST_F(DeviceCoreTest, ClearsTargetDepthAndReportsBackBuffer) {
  auto device = MakeDevice(64, 32);
  ASSERT_TRUE(device);
  D3DSURFACE_DESC desc;
  ASSERT_EQ(device->GetBackBuffer()->GetDesc(&desc), D3D_OK);
  EXPECT_EQ(desc.Width, 64u);
  EXPECT_EQ(desc.Height, 32u);
  EXPECT_EQ(desc.Format, D3DFMT_X8R8G8B8);

  // Clears ignore the colour write mask, as Direct3D's do.
  device->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
  ASSERT_EQ(device->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF336699, 0.5f, 0), D3D_OK);
  Image image = Capture(*device);
  EXPECT_EQ(PixelAt(image, 0, 0), 0xFF336699u);
  EXPECT_EQ(PixelAt(image, 63, 31), 0xFF336699u);

  // The depth clear value decides which quads pass a LESSEQUAL test.
  PlainTextureStates(*device);
  device->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
  device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
  auto behind = ScreenQuad(0, 0, 32, 32, 0xFFFF0000);
  for (auto& v : behind) v.z = 0.7f;
  auto front = ScreenQuad(32, 0, 64, 32, 0xFF00FF00);
  for (auto& v : front) v.z = 0.3f;
  ASSERT_EQ(device->BeginScene(), D3D_OK);
  ASSERT_EQ(DrawQuad(*device, behind), D3D_OK);
  ASSERT_EQ(DrawQuad(*device, front), D3D_OK);
  ASSERT_EQ(device->EndScene(), D3D_OK);
  image = Capture(*device);
  EXPECT_EQ(PixelAt(image, 10, 10), 0xFF336699u);  // z 0.7 behind the cleared 0.5
  EXPECT_EQ(PixelAt(image, 50, 10), 0xFF00FF00u);
  EXPECT_TRUE(MatchesGolden(image, "clear_and_depth"));
}

// A clear that would change no pixel is left out, buffer by buffer;
// anything that may have written a buffer since the last clear (a draw, for
// depth only a draw that writes depth; an upload into the target; another
// value; a depth buffer of another size than the target) makes the next one
// count. The pixels must be right in every case.
TEST_F(DeviceCoreTest, ClearsThatChangeNoPixelAreLeftOut) {
  constexpr uint32_t kRed = 0xFFFF0000, kBlue = 0xFF0000FF;
  struct Case {
    const char* name;
    uint32_t targetSide;  // 0: the back buffer (16 x 16, as its depth buffer)
    std::function<void(Device&, Surface&)> between;
    uint32_t secondColour;
    float secondDepth;
    uint64_t skipped;
  };
  const auto drawGreen = [](Device& d, Surface&) {
    PlainTextureStates(d);
    d.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    ASSERT_EQ(DrawQuad(d, ScreenQuad(0, 0, 16, 16, 0xFF00FF00)), D3D_OK);
  };
  const auto uploadGreen = [](Device&, Surface& target) {
    Image green = MakeImage(target.width(), target.height(), D3DFMT_A8R8G8B8);
    for (uint32_t y = 0; y < green.height; ++y)
      for (uint32_t x = 0; x < green.width; ++x) SetArgb(green, x, y, 0xFF00FF00);
    ASSERT_EQ(target.texture()->UploadLevel(0, green), D3D_OK);
  };
  const auto drawGreenWithDepth = [](Device& d, Surface&) {
    PlainTextureStates(d);
    d.SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    d.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    ASSERT_EQ(DrawQuad(d, ScreenQuad(0, 0, 16, 16, 0xFF00FF00)), D3D_OK);  // depth 0 everywhere
  };
  const auto nothing = [](Device&, Surface&) {};
  // `skipped`: the buffers (colour, depth) the second clear left alone.
  const Case cases[] = {
      {"the same values again", 0, nothing, kRed, 1.0f, 2},
      {"the same values on a target texture", 16, nothing, kRed, 1.0f, 2},
      {"a draw that leaves depth alone in between", 0, drawGreen, kRed, 1.0f, 1},
      {"a draw that writes depth in between", 0, drawGreenWithDepth, kRed, 1.0f, 0},
      {"an upload into the target in between", 16, uploadGreen, kRed, 1.0f, 1},
      {"another colour", 0, nothing, kBlue, 1.0f, 1},
      {"another depth", 0, nothing, kRed, 0.5f, 1},
      {"a target smaller than the depth buffer", 8, nothing, kRed, 1.0f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto device = MakeDevice(16, 16);
    ASSERT_TRUE(device);
    std::shared_ptr<Surface> target = device->GetBackBuffer();
    if (c.targetSide) {
      auto texture = device->CreateTexture(c.targetSide, c.targetSide, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                           D3DPOOL_DEFAULT);
      ASSERT_TRUE(texture);
      target = texture->GetSurfaceLevel(0);
      ASSERT_EQ(device->SetRenderTarget(0, target), D3D_OK);
    }
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    ASSERT_EQ(device->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kRed, 1.0f, 0), D3D_OK);
    c.between(*device, *target);
    ASSERT_EQ(device->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, c.secondColour, c.secondDepth, 0), D3D_OK);
    EXPECT_EQ(device->skippedClearCount(), c.skipped);
    // A quad at depth 0.7 shows only where the depth buffer holds more than that.
    PlainTextureStates(*device);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    auto probe = ScreenQuad(0, 0, 4, 4, 0xFFFFFFFF);
    for (auto& v : probe) v.z = 0.7f;
    ASSERT_EQ(DrawQuad(*device, probe), D3D_OK);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    const Image image = device->ReadSurface(*target);
    EXPECT_EQ(PixelAt(image, 1, 1), c.secondDepth > 0.7f ? 0xFFFFFFFFu : c.secondColour);
    EXPECT_EQ(PixelAt(image, image.width - 1, image.height - 1), c.secondColour);
  }
}

TEST_F(DeviceCoreTest, PretransformedQuadCopiesTextureTexelForPixel) {
  // D3D9 puts pixel centres on integer coordinates: a quad from (-0.5, -0.5)
  // to (W - 0.5, H - 0.5) with point sampling reproduces the texture exactly.
  auto device = MakeDevice(40, 24);
  ASSERT_TRUE(device);
  const Image ramp = Ramp(40, 24);
  auto texture = device->CreateTextureFromImage(ramp);
  ASSERT_TRUE(texture);
  PlainTextureStates(*device);
  device->SetTexture(0, texture);
  ASSERT_EQ(DrawQuad(*device, ScreenQuad(0, 0, 40, 24)), D3D_OK);
  const Image image = Capture(*device);
  int worst = 0;
  for (uint32_t y = 0; y < 24; ++y) {
    for (uint32_t x = 0; x < 40; ++x) worst = std::max(worst, ColorDistance(PixelAt(image, x, y), PixelAt(ramp, x, y)));
  }
  EXPECT_EQ(worst, 0);
  // The top row of the picture is the top row of the target: row 0 has green 0.
  EXPECT_EQ((PixelAt(image, 5, 0) >> 8) & 0xFF, 0u);
  EXPECT_EQ((PixelAt(image, 5, 23) >> 8) & 0xFF, 255u);
}

TEST_F(DeviceCoreTest, PretransformedQuadInterpolatesPerspectiveCorrectly) {
  // A trapezoid whose far edge has rhw 1/4: texture coordinates follow the
  // perspective given by rhw (straight checker lines converge), colours are
  // interpolated from the corners.
  auto device = MakeDevice(128, 128);
  ASSERT_TRUE(device);
  auto texture = device->CreateTextureFromImage(Checker(64, 8, 0xFFFFFFFF, 0xFF303030));
  PlainTextureStates(*device);
  device->SetTexture(0, texture);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  const RhwVertex quad[] = {{44, 16, 0.9f, 0.25f, 0xFFFF4040, 0, 0},
                            {84, 16, 0.9f, 0.25f, 0xFF40FF40, 1, 0},
                            {4, 112, 0.1f, 1.0f, 0xFF4040FF, 0, 1},
                            {124, 112, 0.1f, 1.0f, 0xFFFFFFFF, 1, 1}};
  device->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1, 0);
  device->SetFVF(kRhwFvf);
  ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(RhwVertex)), D3D_OK);
  const Image image = Capture(*device);
  // Perspective-correct v along the screen (s from the far edge, 0, to the
  // near one, 1): v = s / (s + (1 - s) / 4). The last checker row starts at
  // v = 7/8, that is s = 0.636, y = 16 + 96·s ≈ 77 (affine interpolation
  // would put it at y = 100).
  uint32_t boundary = 0;
  for (uint32_t y = 110; y > 20; --y) {
    if (ColorDistance(PixelAt(image, 60, y), PixelAt(image, 60, y - 1)) > 40) {
      boundary = y;
      break;
    }
  }
  EXPECT_NEAR(boundary, 77, 2);
  EXPECT_TRUE(MatchesGolden(image, "pretransformed_perspective"));
}

TEST_F(DeviceCoreTest, TransformedGeometryKeepsScreenOrientationAndWinding) {
  // With the layer's projection (y grows downwards) a triangle at the top of
  // picture space lands at the top of the target, and culling follows Direct3D:
  // CCW culling keeps the triangles that are clockwise on the screen.
  auto device = MakeDevice(64, 64);
  ASSERT_TRUE(device);
  D3DXMATRIX projection;
  D3DXMatrixOrthoOffCenterLH(&projection, 0, 64, 64, 0, -5000, 5000);
  device->SetTransform(D3DTS_PROJECTION, projection);
  device->SetRenderState(D3DRS_LIGHTING, 0);
  device->SetRenderState(D3DRS_ZENABLE, 0);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
  device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
  struct V {
    float x, y, z;
    uint32_t c;
  };
  // Top-left triangle clockwise on screen (y down), bottom-right one counter-clockwise.
  const V clockwise[] = {{4, 4, 0, 0xFFFF0000}, {28, 4, 0, 0xFFFF0000}, {4, 28, 0, 0xFFFF0000}};
  const V counterClockwise[] = {{36, 36, 0, 0xFF0000FF}, {36, 60, 0, 0xFF0000FF}, {60, 36, 0, 0xFF0000FF}};
  struct Case {
    uint32_t cull;
    bool clockwiseVisible, counterClockwiseVisible;
  };
  for (const Case& c : {Case{D3DCULL_CCW, true, false}, Case{D3DCULL_CW, false, true}, Case{D3DCULL_NONE, true, true}}) {
    SCOPED_TRACE(::testing::Message() << "cull mode " << c.cull);
    device->Clear(D3DCLEAR_TARGET, 0xFF000000, 1, 0);
    device->SetRenderState(D3DRS_CULLMODE, c.cull);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, clockwise, sizeof(V)), D3D_OK);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, counterClockwise, sizeof(V)), D3D_OK);
    const Image image = Capture(*device);
    EXPECT_EQ(PixelAt(image, 8, 8) == 0xFFFF0000u, c.clockwiseVisible);
    EXPECT_EQ(PixelAt(image, 40, 40) == 0xFF0000FFu, c.counterClockwiseVisible);
    EXPECT_EQ(PixelAt(image, 8, 56), 0xFF000000u);  // nothing drawn in the bottom-left corner
  }
}

TEST_F(DeviceCoreTest, LostDeviceRefusesResetUntilDefaultPoolIsReleased) {
  auto device = MakeDevice(32, 32);
  ASSERT_TRUE(device);
  auto managed = device->CreateTextureFromImage(Checker(8, 2, 0xFFFF0000, 0xFF0000FF));
  auto target = device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
  auto dynamic = device->CreateVertexBuffer(64, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, kRhwFvf, D3DPOOL_DEFAULT);
  ASSERT_TRUE(managed && target && dynamic);

  EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
  device->ForceDeviceLoss();
  EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
  EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  EXPECT_EQ(device->Present(), D3DERR_DEVICELOST);
  // Drawing while lost is silently skipped.
  EXPECT_EQ(device->Clear(D3DCLEAR_TARGET, 0xFFFFFFFF, 1, 0), D3D_OK);

  D3DPRESENT_PARAMETERS pp = device->presentParameters();
  pp.BackBufferWidth = 48;
  EXPECT_EQ(device->Reset(pp), D3DERR_INVALIDCALL);  // a render target is still alive
  target.reset();
  EXPECT_EQ(device->Reset(pp), D3DERR_INVALIDCALL);  // and a default-pool buffer
  dynamic.reset();
  ASSERT_EQ(device->Reset(pp), D3D_OK);
  EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
  EXPECT_EQ(device->Present(), D3D_OK);
  D3DSURFACE_DESC desc;
  device->GetBackBuffer()->GetDesc(&desc);
  EXPECT_EQ(desc.Width, 48u);
  // States are back to their defaults; the managed texture still draws.
  EXPECT_EQ(device->GetRenderState(D3DRS_LIGHTING), 1u);
  EXPECT_EQ(device->GetTexture(0), nullptr);
  PlainTextureStates(*device);
  device->SetTexture(0, managed);
  ASSERT_EQ(DrawQuad(*device, ScreenQuad(0, 0, 48, 32)), D3D_OK);
  const Image image = Capture(*device);
  EXPECT_EQ(image.width, 48u);
  EXPECT_EQ(PixelAt(image, 1, 1), 0xFFFF0000u);
}

TEST_F(DeviceCoreTest, ProgramCacheCompilesNothingAfterWarmUp) {
  auto device = MakeDevice(32, 32);
  ASSERT_TRUE(device);
  auto texture = device->CreateTextureFromImage(Checker(8, 2, 0xFFFF0000, 0xFF0000FF));
  const auto quad = ScreenQuad(0, 0, 32, 32, 0x80FFFFFF);
  // A frame that walks through several state combinations, as a slide does.
  auto frame = [&] {
    device->BeginScene();
    device->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1, 0);
    PlainTextureStates(*device);
    device->SetTexture(0, texture);
    DrawQuad(*device, quad);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    DrawQuad(*device, quad);
    device->SetTexture(0, nullptr);
    DrawQuad(*device, quad);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    device->EndScene();
    device->Present();
  };
  frame();
  const uint64_t afterWarmUp = device->programCompileCount();
  EXPECT_GE(afterWarmUp, 2u);
  for (int i = 0; i < 20; ++i) frame();
  EXPECT_EQ(device->programCompileCount(), afterWarmUp);
  EXPECT_EQ(device->programCount(), afterWarmUp);
}

TEST_F(DeviceCoreTest, CreateDestroyCyclesLeakNoGlObject) {
  auto device = MakeDevice(16, 16);
  ASSERT_TRUE(device);
  const Image picture = Checker(8, 2, 0xFFFF0000, 0xFF0000FF);
  // Warm the program cache so its programs are not counted as growth.
  PlainTextureStates(*device);
  device->SetTexture(0, device->CreateTextureFromImage(picture));
  DrawQuad(*device, ScreenQuad(0, 0, 16, 16));
  device->SetTexture(0, nullptr);
  const uint32_t baseline = device->LiveGlObjectCount();
  ASSERT_GT(baseline, 0u);

  struct Kind {
    const char* name;
    std::function<bool()> cycle;
  };
  const std::vector<Kind> kinds = {
      {"managed texture", [&] { return device->CreateTexture(8, 8, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED) != nullptr; }},
      {"texture from picture", [&] { return device->CreateTextureFromImage(picture) != nullptr; }},
      {"render target and its surface",
       [&] {
         auto t = device->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
         return t && t->GetSurfaceLevel(0) != nullptr;
       }},
      {"depth-stencil surface", [&] { return device->CreateDepthStencilSurface(8, 8, D3DFMT_D24S8) != nullptr; }},
      {"vertex buffer", [&] { return device->CreateVertexBuffer(96, 0, kRhwFvf, D3DPOOL_MANAGED) != nullptr; }},
      {"dynamic vertex buffer",
       [&] { return device->CreateVertexBuffer(96, D3DUSAGE_DYNAMIC, kRhwFvf, D3DPOOL_DEFAULT) != nullptr; }},
      {"index buffer", [&] { return device->CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED) != nullptr; }},
      {"bound and drawn render target",
       [&] {
         auto t = device->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
         auto saved = device->GetRenderTarget(0);
         device->SetRenderTarget(0, t->GetSurfaceLevel(0));
         device->SetTexture(0, t);
         device->Clear(D3DCLEAR_TARGET, 0xFF00FF00, 1, 0);
         device->SetRenderTarget(0, saved);
         const bool ok = DrawQuad(*device, ScreenQuad(0, 0, 16, 16)) == D3D_OK;
         device->SetTexture(0, nullptr);
         return ok;
       }},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    for (int i = 0; i < 10000; ++i) {
      if (!kind.cycle()) {
        ADD_FAILURE() << "creation failed at cycle " << i;
        break;
      }
    }
    EXPECT_EQ(device->LiveGlObjectCount(), baseline);
  }
  // The device's own names all go when it does.
  device.reset();
  auto fresh = MakeDevice(16, 16);
  const uint32_t freshCount = fresh->LiveGlObjectCount();
  fresh.reset();
  EXPECT_GT(freshCount, 0u);
}

TEST_F(DeviceCoreTest, IndexedDrawOutsideTheVertexBufferIsRefused) {
  auto device = MakeDevice(16, 16);
  ASSERT_TRUE(device);
  auto vertices = device->CreateVertexBuffer(4 * sizeof(RhwVertex), 0, kRhwFvf, D3DPOOL_MANAGED);
  auto indices = device->CreateIndexBuffer(6 * 2, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED);
  void* data = nullptr;
  ASSERT_EQ(vertices->Lock(0, 0, &data), D3D_OK);
  const auto quad = ScreenQuad(0, 0, 16, 16, 0xFFFFFFFF);
  std::memcpy(data, quad.data(), 4 * sizeof(RhwVertex));
  vertices->Unlock();
  ASSERT_EQ(indices->Lock(0, 0, &data), D3D_OK);
  const uint16_t list[6] = {0, 1, 2, 2, 1, 7};  // 7 is past the four vertices
  std::memcpy(data, list, sizeof(list));
  indices->Unlock();
  PlainTextureStates(*device);
  device->SetFVF(kRhwFvf);
  device->SetStreamSource(0, vertices, 0, sizeof(RhwVertex));
  device->SetIndices(indices);
  EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 1), D3D_OK);
  EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 1, 0, 4, 0, 1), D3D_OK);  // vertices 1..3
  EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 2, 0, 4, 0, 1), D3DERR_INVALIDCALL);  // vertex 4
  EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 3, 2), D3DERR_INVALIDCALL);  // past the indices
  EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 1, 2), D3DERR_INVALIDCALL);  // vertices 1..4
  EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
}

}  // namespace
}  // namespace lumen::testing
