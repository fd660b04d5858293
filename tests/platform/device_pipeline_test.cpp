// The fixed-function pipeline against Direct3D 9's formulas: addressing,
// blending, texture stages, bump-environment mapping, texture-coordinate
// generation and transforms, lighting, render-target passes. Each case
// checks a few pixels it can compute and its golden picture.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "platform/d3dx_math.h"
#include "platform/device_fixture.h"

namespace lumen::testing {
namespace {

// Texture stage states are passed as uint32_t, so a float setting such as a bump matrix entry has
// to travel as its bit pattern; a numeric cast would turn 0.25 into 0. Copying the bytes gives
// 1.0f as 0x3F800000 and avoids the undefined behaviour of reading a float through an integer
// pointer.
uint32_t FloatBits(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof(bits));
  return bits;
}

// The narrowing cast does the masking in these three helpers: a shift leaves the higher channels
// above bit 7, and converting to uint8_t drops them. Red of 0xFF0F0F80 shifts to 0xFF0F and comes
// out as 0x0F.
uint8_t Red(uint32_t c) { return static_cast<uint8_t>(c >> 16); }
uint8_t Green(uint32_t c) { return static_cast<uint8_t>(c >> 8); }
uint8_t Blue(uint32_t c) { return static_cast<uint8_t>(c); }

using PipelineTest = DeviceTest;

// Sixteen distinct colours in a 4 × 4 texture; texel (x, y) has red 60·x + 15, green 60·y + 15.
Image Palette4x4() {
  Image image;
  image.width = image.height = 4;
  image.format = D3DFMT_A8R8G8B8;
  // 4 × 4 texels of 4 bytes each.
  image.pixels.resize(64);
  for (uint32_t y = 0; y < 4; ++y) {
    for (uint32_t x = 0; x < 4; ++x) {
      // The largest channel value is 60 · 3 + 15 = 195, so no channel carries into its neighbour.
      // Texel (0, 0) is 0xFF0F0F80, the value the address-mode test looks for.
      const uint32_t argb = 0xFF000000u | (60 * x + 15) << 16 | (60 * y + 15) << 8 | 0x80;
      std::memcpy(&image.pixels[(y * 4 + x) * 4], &argb, 4);
    }
  }
  return image;
}

// One quad is drawn per mode with coordinates running past the texture on both sides, so a single
// picture shows how a mode treats values below 0, inside 0 … 1 and above 1.
TEST_F(PipelineTest, AddressModes) {
  // Each 64 × 64 tile shows texture coordinates -1 … 2 in one addressing mode.
  auto device = MakeDevice(320, 64);
  // A fatal assertion, because the device is dereferenced straight after it; the same guard
  // follows device creation in the other tests.
  ASSERT_TRUE(device);
  auto texture = device->CreateTextureFromImage(Palette4x4());
  PlainTextureStates(*device);
  device->SetTexture(0, texture);
  // Red is 0 in this border colour while the palette's reds are 15, 75, 135 and 195, so a border
  // sample can't be mistaken for a texel.
  device->SetSamplerState(0, D3DSAMP_BORDERCOLOR, 0xFF00FFFF);
  const uint32_t modes[] = {D3DTADDRESS_WRAP, D3DTADDRESS_MIRROR, D3DTADDRESS_CLAMP, D3DTADDRESS_BORDER,
                            D3DTADDRESS_MIRRORONCE};
  device->Clear(D3DCLEAR_TARGET, 0xFF000000, 1, 0);
  for (uint32_t i = 0; i < 5; ++i) {
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, modes[i]);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, modes[i]);
    // Three texture widths spread over 64 pixels. Pixel p of a tile has u = -1 + 3 · (p + 0.5) /
    // 64, which gives -0.88 for pixel 2, 0.10 for pixel 23 and 1.88 for pixel 61.
    ASSERT_EQ(DrawQuad(*device, ScreenQuad(64.0f * i, 0, 64.0f * (i + 1), 64, 0xFFFFFFFF, -1, -1, 2, 2)), D3D_OK);
  }
  const Image image = Capture(*device);
  // Pixel 2 of a tile samples u ≈ -0.88: wrap → texel 0, mirror → texel 3, clamp → texel 0.
  auto texelRed = [](uint32_t x) { return 60 * x + 15; };
  // Row 32 has v = 0.52, inside the texture, so in these checks only u is out of range and the
  // mode's effect on u is seen alone.
  EXPECT_EQ(Red(PixelAt(image, 2, 32)), texelRed(0));
  EXPECT_EQ(Red(PixelAt(image, 64 + 2, 32)), texelRed(3));
  EXPECT_EQ(Red(PixelAt(image, 128 + 2, 32)), texelRed(0));
  EXPECT_EQ(PixelAt(image, 192 + 2, 32), 0xFF00FFFFu);  // border colour
  // On the negative side mirror-once reflects just as mirror does: 0.88 · 4 = 3.5, texel 3. The
  // two modes part beyond 1, which the checks at pixel 61 cover.
  EXPECT_EQ(Red(PixelAt(image, 256 + 2, 32)), texelRed(3));
  // Beyond u = 1 mirror-once clamps (u ≈ 1.9 → texel 3) where mirror goes back (texel 0).
  EXPECT_EQ(Red(PixelAt(image, 64 + 61, 32)), texelRed(0));
  EXPECT_EQ(Red(PixelAt(image, 256 + 61, 32)), texelRed(3));
  // The middle third of every tile is the texture itself, top row first.
  for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(PixelAt(image, 64 * i + 23, 23), 0xFF0F0F80u) << "tile " << i;
  EXPECT_TRUE(MatchesGolden(image, "address_modes"));
}

// Two half-transparent quads overlap in columns 56 … 71. The first is mixed by its alpha, the
// second is added, so the picture holds each result alone as well as one on top of the other.
TEST_F(PipelineTest, AlphaAndAdditiveBlending) {
  auto device = MakeDevice(128, 64);
  ASSERT_TRUE(device);
  PlainTextureStates(*device);
  // PlainTextureStates selects the texture as first argument. Pointing both first arguments at the
  // diffuse colour makes the vertex colour the blend source, and no texture needs to be bound.
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
  device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
  device->Clear(D3DCLEAR_TARGET, 0xFF404040, 1, 0);
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
  device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  ASSERT_EQ(DrawQuad(*device, ScreenQuad(8, 8, 72, 56, 0x80FF0000)), D3D_OK);
  // The source factor stays at source alpha, so the green is still scaled by 0x80 / 255 before it
  // is added to an undimmed destination.
  device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);  // the sprites' additive mode
  ASSERT_EQ(DrawQuad(*device, ScreenQuad(56, 8, 120, 56, 0x8000FF00)), D3D_OK);
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
  const Image image = Capture(*device);
  // 0x80 / 255 of red over 0x40 grey.
  const float a = 128.0f / 255.0f;
  // In numbers: red 128 + 32 = 160, and green, which the red quad lacks, 32. The additive quad
  // gives green 64 + 128 = 192 and leaves red at 64. A tolerance of one level absorbs rounding to
  // 8 bits.
  EXPECT_NEAR(Red(PixelAt(image, 20, 30)), a * 255 + (1 - a) * 64, 1.0);
  EXPECT_NEAR(Green(PixelAt(image, 20, 30)), (1 - a) * 64, 1.0);
  EXPECT_NEAR(Green(PixelAt(image, 100, 30)), 64 + a * 255, 1.0);
  EXPECT_NEAR(Red(PixelAt(image, 100, 30)), 64, 1.0);
  // The overlap adds green to the blended red.
  EXPECT_NEAR(Green(PixelAt(image, 64, 30)), (1 - a) * 64 + a * 255, 1.0);
  EXPECT_TRUE(MatchesGolden(image, "blend_alpha_additive"));
}

// The rectangle is changed between two draws and the whole target is then compared, which shows
// that a draw uses the rectangle current at its own call and that an earlier draw's pixels stay as
// they were.
TEST_F(PipelineTest, ScissorLimitsDrawsToItsRectangleButNeverClears) {
  auto device = MakeDevice(32, 16);
  ASSERT_TRUE(device);
  PlainTextureStates(*device);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
  device->Clear(D3DCLEAR_TARGET, 0xFF000000, 1, 0);
  // Rectangles are given as left, top, right, bottom, so this one runs from x = 8 back to x = 5.
  EXPECT_EQ(device->SetScissorRect({8, 4, 5, 12}), D3DERR_INVALIDCALL);  // right before left
  // Reaching past the target: clipped to it.
  ASSERT_EQ(device->SetScissorRect({20, 4, 40, 12}), D3D_OK);
  device->SetRenderState(D3DRS_SCISSORTESTENABLE, 1);
  ASSERT_EQ(DrawQuad(*device, ScreenQuad(0, 0, 32, 16, 0xFFFFFFFF)), D3D_OK);
  // A second rectangle for the next draw, in the top left corner.
  ASSERT_EQ(device->SetScissorRect({0, 0, 3, 2}), D3D_OK);
  ASSERT_EQ(DrawQuad(*device, ScreenQuad(0, 0, 32, 16, 0xFF00FF00)), D3D_OK);
  Image image = Capture(*device);
  // Right and bottom edges are exclusive: {0, 0, 3, 2} covers columns 0 … 2 and rows 0 … 1, and
  // {20, 4, 40, 12} ends at column 31 and row 11. The two don't overlap, so the order of the
  // conditions doesn't matter. The fatal assertion stops at the first wrong pixel instead of
  // printing up to 512 failures.
  for (uint32_t y = 0; y < 16; ++y) {
    for (uint32_t x = 0; x < 32; ++x) {
      const uint32_t expected = x < 3 && y < 2 ? 0xFF00FF00u : x >= 20 && y >= 4 && y < 12 ? 0xFFFFFFFFu : 0xFF000000u;
      ASSERT_EQ(PixelAt(image, x, y), expected) << x << ", " << y;
    }
  }
  // A clear with the test on still fills the whole target; so does the next
  // draw once the test is off.
  device->Clear(D3DCLEAR_TARGET, 0xFFFF0000, 1, 0);
  image = Capture(*device);
  // Pixel (31, 15) lies outside the current rectangle {0, 0, 3, 2} and (1, 1) inside it, so the
  // two together tell a full clear from one limited to the rectangle.
  EXPECT_EQ(PixelAt(image, 31, 15), 0xFFFF0000u);
  EXPECT_EQ(PixelAt(image, 1, 1), 0xFFFF0000u);
  device->SetRenderState(D3DRS_SCISSORTESTENABLE, 0);
  ASSERT_EQ(DrawQuad(*device, ScreenQuad(0, 0, 32, 16, 0xFF0000FF)), D3D_OK);
  image = Capture(*device);
  // Both pixels lie outside the rectangle that is still set, so blue can reach them only if
  // switching the test off makes the draw ignore it.
  EXPECT_EQ(PixelAt(image, 31, 15), 0xFF0000FFu);
  EXPECT_EQ(PixelAt(image, 10, 8), 0xFF0000FFu);
}

// Covers the route of untransformed vertices through the projection matrix, with a filtered
// texture multiplied by interpolated vertex colours, then the same geometry with flat shading.
TEST_F(PipelineTest, TextureTimesDiffuseWithGouraudColours) {
  auto device = MakeDevice(128, 128);
  ASSERT_TRUE(device);
  auto texture = device->CreateTextureFromImage(Checker(64, 8, 0xFFFFFFFF, 0x80808080));
  device->SetRenderState(D3DRS_LIGHTING, 0);
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  device->SetTexture(0, texture);
  device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
  device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  D3DXMATRIX projection;
  // Bottom is 128 and top is 0, which turns y downwards so that vertex positions read as pixels of
  // the 128 × 128 target. The wide depth range puts z = 0 in the middle, at depth 0.5.
  D3DXMatrixOrthoOffCenterLH(&projection, 0, 128, 128, 0, -5000, 5000);
  device->SetTransform(D3DTS_PROJECTION, projection);
  device->SetFVF(kPctFvf);
  // Picture-space quad (y down) with a colour per corner, as sprite vertices.
  const PctVertex quad[] = {{0, 128, 0, 0xFF0000FF, 0, 1},
                            {0, 0, 0, 0xFFFF0000, 0, 0},
                            {128, 128, 0, 0xFFFFFFFF, 1, 1},
                            {128, 0, 0, 0xFF00FF00, 1, 0}};
  // The depth buffer is cleared as well because this test leaves depth testing at its default,
  // unlike those that start from PlainTextureStates.
  device->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1, 0);
  ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(PctVertex)), D3D_OK);
  const Image image = Capture(*device);
  // Top-left corner: white texel × red vertex.
  EXPECT_LE(ColorDistance(PixelAt(image, 2, 2), 0xFFFF0000), 12);
  // Bottom-right corner: a white texel × white; bottom-left: a grey (0x80) texel × blue.
  EXPECT_LE(ColorDistance(PixelAt(image, 125, 125), 0xFFFFFFFF), 12);
  // The bottom-left texel is in checker cell (0, 7), whose odd sum selects the grey; the
  // bottom-right one is in cell (7, 7), even and so white. The tolerance of 12 allows for sampling
  // a little inside the corner: 2 / 128 of the way from red to white already adds about 4 to green
  // and blue.
  EXPECT_LE(ColorDistance(PixelAt(image, 2, 125), 0xFF000080), 12);
  EXPECT_TRUE(MatchesGolden(image, "texture_times_diffuse"));

  // Flat shading takes the first vertex's colour for the whole triangle.
  device->SetTexture(0, nullptr);
  device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
  // There is no clear before this second draw. Its depths equal those already stored, and it shows
  // up because Direct3D's default depth comparison is less-or-equal.
  ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(PctVertex)), D3D_OK);
  const Image flat = Capture(*device);
  // The strip's shared edge runs from the top left to the bottom right corner, so a pixel with y
  // greater than x is in the first triangle and one with x greater than y in the second.
  EXPECT_EQ(PixelAt(flat, 4, 100), 0xFF0000FFu);  // first triangle: first vertex blue
  EXPECT_EQ(PixelAt(flat, 100, 4), 0xFFFF0000u);  // second triangle (1, 2, 3): first vertex red
}

// An A8 texture carries no colour. The left quad shows what its colour reads as, and the right one
// uses its alpha as a mask for the vertex colour.
TEST_F(PipelineTest, A8TextureIsAlphaOnly) {
  auto device = MakeDevice(128, 128);
  ASSERT_TRUE(device);
  Image mask = MakeImage(64, 64, D3DFMT_A8);
  for (uint32_t y = 0; y < 64; ++y) {
    for (uint32_t x = 0; x < 64; ++x) {
      const float d = std::hypot(x - 31.5f, y - 31.5f);
      // A soft disc about the texture's centre at 31.5: alpha is 255 up to a distance of 20, falls
      // linearly, about 127 at 25, and is 0 from 30 outwards. The clamp has to come before the
      // cast, since converting an out-of-range float to uint8_t is undefined.
      mask.pixels[y * 64 + x] = static_cast<uint8_t>(std::clamp(255.0f * (30.0f - d) / 10.0f, 0.0f, 255.0f));
    }
  }
  auto texture = device->CreateTextureFromImage(mask);
  ASSERT_TRUE(texture);
  PlainTextureStates(*device);
  device->SetTexture(0, texture);
  device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
  device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  device->Clear(D3DCLEAR_TARGET, 0xFF2040A0, 1, 0);
  // Left: the texture's colour alone is black; right: the screen-sprite
  // states (colour from the vertex, alpha = texture × diffuse) over blue.
  ASSERT_EQ(DrawQuad(*device, ScreenQuad(0, 32, 64, 96)), D3D_OK);
  // Blending is switched on after the left quad, so that quad was written whatever its alpha was;
  // that is why its transparent corner can be checked for black.
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
  device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
  device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  ASSERT_EQ(DrawQuad(*device, ScreenQuad(64, 32, 128, 96, 0xFFFFE000)), D3D_OK);
  const Image image = Capture(*device);
  // The mask leaves alpha out of the comparison, as these two checks are about colour.
  EXPECT_EQ(PixelAt(image, 32, 64) & 0xFFFFFF, 0u);
  EXPECT_EQ(PixelAt(image, 1, 33) & 0xFFFFFF, 0u);     // alpha 0 there, colour still black
  // Pixel (96, 64) falls on texel (32, 32), 0.7 from the centre, where alpha is 255 and the vertex
  // colour replaces the background. Pixel (65, 33) falls on texel (1, 1), 43 from the centre,
  // where alpha is 0.
  EXPECT_EQ(PixelAt(image, 96, 64), 0xFFFFE000u);      // inside the disc: vertex colour
  EXPECT_EQ(PixelAt(image, 65, 33), 0xFF2040A0u);      // outside: background
  EXPECT_TRUE(MatchesGolden(image, "a8_mask"));
}

// Pre-transformed vertex with diffuse and specular colours (FVF 0x1C4).
struct RhwSpecularVertex {
  // Direct3D reads a vertex in a fixed order set by its format flags: position with rhw, diffuse,
  // specular, texture pair. The members must keep that order. They are all 4 bytes wide, so there
  // is no padding and the stride is 32.
  float x, y, z, rhw;
  uint32_t diffuse, specular;
  float u, v;
};

TEST_F(PipelineTest, StageOperationsFollowDirect3DFormulas) {
  // One 8 × 8 quad per case: texture texel T, vertex diffuse D and specular S,
  // texture factor F, fed through one or two stages; the expected colour is
  // the Direct3D formula evaluated here.
  constexpr uint32_t T = 0x80C06020, D = 0xFF408040, S = 0x00202020, F = 0x40FF0000;
  // Takes the channel at the given bit position as 0 … 1; ch(T, 16) is 0xC0 / 255 = 0.753.
  auto ch = [](uint32_t c, int shift) { return ((c >> shift) & 0xFF) / 255.0f; };
  auto pack = [](float a, float r, float g, float b) {
    // Clamping to 0 … 1 stands for the saturation at the end of a stage, and the inputs are chosen
    // to need it: adding the reds 0xC0 + 0x40 passes 255 and gives 0xFF, and subtracting the
    // greens 0x60 - 0x80 gives 0.
    auto q = [](float v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
    return q(a) << 24 | q(r) << 16 | q(g) << 8 | q(b);
  };
  // Applies f per colour channel (r, g, b at shifts 16, 8, 0) and g for alpha.
  auto perChannel = [&](auto f, float alpha) { return pack(alpha, f(16), f(8), f(0)); };
  // The states are a function rather than a list because they are applied later, after the device
  // has been reset for the case. The expected colour is worked out at once, while the table is
  // built.
  struct Case {
    const char* name;
    std::function<void(Device&)> states;
    uint32_t expected;
  };
  auto stage0 = [](uint32_t op, uint32_t arg1, uint32_t arg2, uint32_t aop, uint32_t aarg1, uint32_t aarg2) {
    // The capture is by value because this function runs after stage0 has returned and its
    // parameters are gone. Where the table passes 0 as second argument it is D3DTA_DIFFUSE, which
    // the SELECTARG1 operations don't read.
    return [=](Device& d) {
      d.SetTextureStageState(0, D3DTSS_COLOROP, op);
      d.SetTextureStageState(0, D3DTSS_COLORARG1, arg1);
      d.SetTextureStageState(0, D3DTSS_COLORARG2, arg2);
      d.SetTextureStageState(0, D3DTSS_ALPHAOP, aop);
      d.SetTextureStageState(0, D3DTSS_ALPHAARG1, aarg1);
      d.SetTextureStageState(0, D3DTSS_ALPHAARG2, aarg2);
    };
  };
  const float ta = ch(T, 24), da = ch(D, 24), fa = ch(F, 24);
  const std::vector<Case> cases = {
      {"modulate", stage0(D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE),
       perChannel([&](int s) { return ch(T, s) * ch(D, s); }, ta * da)},
      {"modulate2x", stage0(D3DTOP_MODULATE2X, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE),
       perChannel([&](int s) { return 2 * ch(T, s) * ch(D, s); }, da)},
      {"add", stage0(D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_DIFFUSE),
       perChannel([&](int s) { return ch(T, s) + ch(D, s); }, ta + da)},
      {"subtract", stage0(D3DTOP_SUBTRACT, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, 0),
       perChannel([&](int s) { return ch(T, s) - ch(D, s); }, ta)},
      {"add signed", stage0(D3DTOP_ADDSIGNED, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, 0),
       perChannel([&](int s) { return ch(T, s) + ch(D, s) - 0.5f; }, da)},
      {"blend texture alpha", stage0(D3DTOP_BLENDTEXTUREALPHA, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, 0),
       perChannel([&](int s) { return ch(T, s) * ta + ch(D, s) * (1 - ta); }, ta)},
      {"blend factor alpha", stage0(D3DTOP_BLENDFACTORALPHA, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TFACTOR, 0),
       perChannel([&](int s) { return ch(T, s) * fa + ch(D, s) * (1 - fa); }, fa)},
      {"complement and alpha replicate",
       stage0(D3DTOP_SELECTARG1, D3DTA_TEXTURE | D3DTA_COMPLEMENT, 0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE | D3DTA_ALPHAREPLICATE, 0),
       perChannel([&](int s) { return 1 - ch(T, s); }, da)},
      {"alpha replicate in colour", stage0(D3DTOP_SELECTARG1, D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE, 0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, 0),
       perChannel([&](int) { return ta; }, ta)},
      // The textured-index states: colour = texture, alpha = texture × texture factor.
      {"texture factor alpha", stage0(D3DTOP_SELECTARG1, D3DTA_TEXTURE, 0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR),
       perChannel([&](int s) { return ch(T, s); }, ta * fa)},
      {"lerp",
       [&](Device& d) {
         // The third argument is the weight of the first against the second. F has red 255 and
         // green and blue 0, so red comes from the texture and the others from the vertex:
         // 0x80C08040 with the texture's alpha.
         stage0(D3DTOP_LERP, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, 0)(d);
         d.SetTextureStageState(0, D3DTSS_COLORARG0, D3DTA_TFACTOR);
       },
       perChannel([&](int s) { return ch(F, s) * ch(T, s) + (1 - ch(F, s)) * ch(D, s); }, ta)},
      {"specular added after the stages",
       [&](Device& d) {
         stage0(D3DTOP_SELECTARG1, D3DTA_DIFFUSE, 0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, 0)(d);
         // Every quad carries S in its vertices, but specular is off by default and so doesn't
         // disturb the other cases. Here it lifts 0x408040 to 0x60A060 and leaves alpha alone.
         d.SetRenderState(D3DRS_SPECULARENABLE, 1);
       },
       perChannel([&](int s) { return ch(D, s) + ch(S, s); }, da)},
      {"stage 1 reading a missing texture passes the colour on",
       [&](Device& d) {
         // Texture 1 is not bound in this case, so the result has to equal that of stage 0 alone.
         stage0(D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, 0)(d);
         d.SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
         d.SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
         d.SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
         d.SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
       },
       perChannel([&](int s) { return ch(T, s) * ch(D, s); }, ta)},
      {"stage 1 combining with current",
       [&](Device& d) {
         stage0(D3DTOP_SELECTARG1, D3DTA_DIFFUSE, 0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, 0)(d);
         d.SetTexture(1, d.GetTexture(0));
         d.SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
         d.SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
         d.SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
         // Stage 1 reads texture pair 1 by default and these vertices have just one pair, so it is
         // pointed at pair 0. Its alpha operation stays disabled, which keeps the diffuse alpha
         // from stage 0.
         d.SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
       },
       perChannel([&](int s) { return ch(T, s) + ch(D, s); }, da)},
  };
  auto device = MakeDevice(8, 8);
  ASSERT_TRUE(device);
  // With a single texel, any coordinate fetches T, so filtering and addressing can't affect the
  // result.
  Image texel = MakeImage(1, 1, D3DFMT_A8R8G8B8);
  SetArgb(texel, 0, 0, T);
  auto texture = device->CreateTextureFromImage(texel);
  // Captured through an A8R8G8B8 target so alpha is kept.
  auto target = device->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
  ASSERT_TRUE(texture && target);
  const RhwSpecularVertex quad[] = {{-0.5f, -0.5f, 0, 1, D, S, 0, 0},
                                    {7.5f, -0.5f, 0, 1, D, S, 1, 0},
                                    {-0.5f, 7.5f, 0, 1, D, S, 0, 1},
                                    {7.5f, 7.5f, 0, 1, D, S, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    D3DPRESENT_PARAMETERS pp = device->presentParameters();
    // Direct3D 9 wants resources of the default pool released before a reset, so the target is
    // dropped here and created anew below. The source texture is kept and bound again for the
    // case.
    target.reset();
    ASSERT_EQ(device->Reset(pp), D3D_OK);  // back to default states
    target = device->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
    device->SetRenderTarget(0, target->GetSurfaceLevel(0));
    device->SetRenderState(D3DRS_LIGHTING, 0);
    device->SetRenderState(D3DRS_TEXTUREFACTOR, F);
    device->SetTexture(0, texture);
    // Applied after the common states, so that a case can override them.
    c.states(*device);
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(RhwSpecularVertex)), D3D_OK);
    const Image image = device->ReadSurface(*target->GetSurfaceLevel(0));
    const uint32_t actual = PixelAt(image, 4, 4);
    // One level of difference is accepted, as the formula here rounds once at the end while the
    // device may round in its own way.
    EXPECT_LE(ColorDistance(actual, c.expected), 1) << std::hex << "got 0x" << actual << ", expected 0x" << c.expected;
  }
}

// The cases sit at or next to the reference 0x80, where a wrong comparison would show: equal alpha
// passes GREATEREQUAL but not GREATER, 0x7F passes LESS, and 0x81 fails EQUAL. NEVER and ALWAYS
// are given the alpha that would argue most against them.
TEST_F(PipelineTest, AlphaTestDiscardsAgainstReference) {
  auto device = MakeDevice(16, 16);
  ASSERT_TRUE(device);
  PlainTextureStates(*device);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
  device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
  device->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
  device->SetRenderState(D3DRS_ALPHAREF, 0x80);
  struct Case {
    uint32_t func, alpha;
    bool drawn;
  };
  for (const Case& c : {Case{D3DCMP_GREATEREQUAL, 0x80, true}, Case{D3DCMP_GREATER, 0x80, false},
                        Case{D3DCMP_LESS, 0x7F, true}, Case{D3DCMP_EQUAL, 0x81, false}, Case{D3DCMP_NEVER, 0xFF, false},
                        Case{D3DCMP_ALWAYS, 0x00, true}}) {
    SCOPED_TRACE(::testing::Message() << "func " << c.func << " alpha " << c.alpha);
    // Needed on every round: white left by an accepted case would make the next rejected one look
    // drawn.
    device->Clear(D3DCLEAR_TARGET, 0xFF000000, 1, 0);
    device->SetRenderState(D3DRS_ALPHAFUNC, c.func);
    ASSERT_EQ(DrawQuad(*device, ScreenQuad(0, 0, 16, 16, c.alpha << 24 | 0xFFFFFF)), D3D_OK);
    // The drawn quads have alpha 0x80, 0x7F or 0, yet the comparison wants alpha 0xFF, so it
    // relies on the back buffer reading back as opaque. A discarded quad leaves the black of the
    // clear.
    EXPECT_EQ(PixelAt(Capture(*device), 8, 8) == 0xFFFFFFFFu, c.drawn);
  }
}

// Pre-transformed vertex with two texture pairs.
struct RhwTex2Vertex {
  // The layout must match kRhwTex2Fvf: position with rhw and then two pairs, 32 bytes without
  // padding. There is no colour member.
  float x, y, z, rhw;
  float u0, v0, u1, v1;
};
constexpr uint32_t kRhwTex2Fvf = D3DFVF_XYZRHW | D3DFVF_TEX2;

// Draws a square from the top left corner with both texture pairs running 0 … 1, so that stages 0
// and 1 each map their texture over the whole square. A failed fatal assertion in here returns
// from this helper alone; the calling test goes on.
void DrawTex2Quad(Device& device, float size) {
  // Direct3D 9 has pixel centres at whole coordinates, so the edges go half a pixel outwards: for
  // size 128 from -0.5 to 127.5, which puts pixel centres on texel centres.
  const float e = size - 0.5f;
  const RhwTex2Vertex quad[] = {{-0.5f, -0.5f, 0, 1, 0, 0, 0, 0},
                                {e, -0.5f, 0, 1, 1, 0, 1, 0},
                                {-0.5f, e, 0, 1, 0, 1, 0, 1},
                                {e, e, 0, 1, 1, 1, 1, 1}};
  device.SetFVF(kRhwTex2Fvf);
  ASSERT_EQ(device.DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(RhwTex2Vertex)), D3D_OK);
}

// Stage 0 reads (du, dv) from its texture and gives no colour of its own; it moves the coordinates
// of stage 1 by u + M00 · du + M10 · dv and v + M01 · du + M11 · dv. Stage 1 then shows its
// texture alone, so the picture consists purely of displaced texels. The caller binds the bump map
// to stage 0 and the picture to stage 1.
void BumpStates(Device& device, float m00, float m01, float m10, float m11) {
  device.SetRenderState(D3DRS_LIGHTING, 0);
  device.SetRenderState(D3DRS_ZENABLE, 0);
  device.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_BUMPENVMAP);
  device.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  device.SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
  device.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  device.SetTextureStageState(0, D3DTSS_BUMPENVMAT00, FloatBits(m00));
  device.SetTextureStageState(0, D3DTSS_BUMPENVMAT01, FloatBits(m01));
  device.SetTextureStageState(0, D3DTSS_BUMPENVMAT10, FloatBits(m10));
  device.SetTextureStageState(0, D3DTSS_BUMPENVMAT11, FloatBits(m11));
  device.SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  device.SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  // Stage 1 takes the second pair, the one that DrawTex2Quad fills alongside the first; the
  // displacement is added to it.
  device.SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
}

// The picture is a ramp whose texels encode their position, so a wrong shift in either direction
// appears as a wrong colour.
TEST_F(PipelineTest, BumpEnvironmentMapShiftsNextStageV8U8) {
  auto device = MakeDevice(128, 128);
  ASSERT_TRUE(device);
  // Left half (du, dv) = (127, 0) → 1.0; right half (0, -127) → -1.0 in v.
  Image bump = MakeImage(128, 128, D3DFMT_V8U8);
  for (uint32_t y = 0; y < 128; ++y) {
    for (uint32_t x = 0; x < 128; ++x) {
      // Two bytes per texel, du first and dv second, both signed. The cast stores -127 as 0x81.
      bump.pixels[(y * 128 + x) * 2 + 0] = x < 64 ? 127 : 0;
      bump.pixels[(y * 128 + x) * 2 + 1] = static_cast<uint8_t>(x < 64 ? 0 : -127);
    }
  }
  auto bumpTexture = device->CreateTextureFromImage(bump);
  const Image ramp = Ramp(128, 128);
  auto picture = device->CreateTextureFromImage(ramp);
  ASSERT_TRUE(bumpTexture && picture);
  // Matrix (M00, M01, M10, M11) = (1/16, 0, 0, 1/8): u shifts by 8 texels, v by -16.
  BumpStates(*device, 1.0f / 16, 0, 0, 1.0f / 8);
  device->SetTexture(0, bumpTexture);
  device->SetTexture(1, picture);
  // With the default wrapping, texels moved over an edge would return from the opposite side;
  // clamping repeats the edge instead.
  for (uint32_t s = 0; s < 2; ++s) {
    device->SetSamplerState(s, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    device->SetSamplerState(s, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
  }
  DrawTex2Quad(*device, 128);
  const Image image = Capture(*device);
  // Picture texel (x + 8, y) on the left, (x, y - 16) on the right (point sampling).
  EXPECT_EQ(PixelAt(image, 20, 40), PixelAt(ramp, 28, 40));
  // dv = -1 times 1/8 of 128 texels is -16, so row 40 shows row 24. Row 5 would need row -11 and
  // gets row 0.
  EXPECT_EQ(PixelAt(image, 90, 40), PixelAt(ramp, 90, 24));
  EXPECT_EQ(PixelAt(image, 90, 5), PixelAt(ramp, 90, 0));  // clamped at the top edge
  EXPECT_TRUE(MatchesGolden(image, "bump_v8u8_shift"));
}

// Uses 16-bit slopes that vary from texel to texel, where the V8U8 test has two constant shifts.
// The golden picture checks the distorted area; the single pixels check that the surroundings stay
// still.
TEST_F(PipelineTest, BumpEnvironmentMapV16U16Lens) {
  // The glass-ball refraction map: slopes of a hemisphere of radius 128 in a
  // V16U16 map, bump matrix (0.2, 0, 0, 0.25), over a checker picture.
  auto device = MakeDevice(256, 256);
  ASSERT_TRUE(device);
  Image map = MakeImage(256, 256, D3DFMT_V16U16);
  auto height = [](int x, int y) {
    const int r2 = (x - 128) * (x - 128) + (y - 128) * (y - 128);
    // 16384 is 128 squared. Beyond that radius the height is 0, which also keeps the square root's
    // argument from going negative.
    return r2 > 16384 ? 0.0 : std::sqrt(16384.0 - r2);
  };
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) {
      const double hC = height(y, x);
      const double hR = x == 255 ? hC : height(y, x + 1);
      const double hD = x == 255 ? hC : height(y + 1, x);
      // The arc tangent stays below π/2, so the product stays within about ±25600 and fits int16_t
      // however steep the rim gets. A surface falling to the right gives a positive u.
      const auto u = static_cast<int16_t>(std::trunc(std::atan(hC - hR) * 16297.466));
      const auto v = static_cast<int16_t>(std::trunc(std::atan(hC - hD) * 16297.466));
      // The step through uint16_t stops sign extension: -1 becomes 0x0000FFFF, whereas a direct
      // conversion would give 0xFFFFFFFF and overwrite the v half.
      const uint32_t texel = uint32_t(uint16_t(u)) | uint32_t(uint16_t(v)) << 16;
      std::memcpy(&map.pixels[(size_t(y) * 256 + x) * 4], &texel, 4);
    }
  }
  auto lens = device->CreateTextureFromImage(map);
  auto picture = device->CreateTextureFromImage(Checker(256, 16, 0xFFE0E0E0, 0xFF3060C0));
  ASSERT_TRUE(lens && picture);
  BumpStates(*device, 0.2f, 0, 0, 0.25f);
  device->SetTexture(0, lens);
  device->SetTexture(1, picture);
  // Linear filtering is set for the picture alone; the slope map keeps the default point sampling.
  device->SetSamplerState(1, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
  device->SetSamplerState(1, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  DrawTex2Quad(*device, 256);
  const Image image = Capture(*device);
  // Outside the hemisphere the slopes are 0 and the checker is undisturbed.
  EXPECT_EQ(PixelAt(image, 4, 4), 0xFFE0E0E0u);
  // Pixels (4, 4) and (20, 4) lie farther than 128 from the centre, so nothing moves there. They
  // fall in neighbouring 16-pixel cells, (0, 0) and (1, 0), and must show the two different
  // checker colours.
  EXPECT_EQ(PixelAt(image, 20, 4), 0xFF3060C0u);
  EXPECT_TRUE(MatchesGolden(image, "bump_v16u16_lens"));
}

TEST_F(PipelineTest, CameraSpacePositionWithStage1TextureTransform) {
  // Stage 1 takes its coordinates from the camera-space position through a
  // texture matrix that maps the view rectangle onto the texture (translation
  // in the fourth row, as for generated four-component coordinates). With
  // the half-texel term, every pixel centre lands on its texel centre.
  constexpr uint32_t kSize = 64;
  auto device = MakeDevice(kSize, kSize);
  ASSERT_TRUE(device);
  const Image ramp = Ramp(kSize, kSize);
  auto picture = device->CreateTextureFromImage(ramp);
  D3DXMATRIX projection, textureMatrix;
  D3DXMatrixOrthoOffCenterLH(&projection, -1, 1, -1, 1, 0, 10);
  device->SetTransform(D3DTS_PROJECTION, projection);
  D3DXMatrixScaling(&textureMatrix, 0.5f, -0.5f, 1);
  // In numbers: pixel 10 lies at x = 10 / 32 - 1 = -0.6875, and 0.5 · x + 0.5 + 0.5 / 64 = 10.5 /
  // 64, the centre of texel 10. The negative y scale above does the same for v, which grows
  // downwards while y grows upwards.
  textureMatrix(3, 0) = 0.5f + 0.5f / kSize;
  textureMatrix(3, 1) = 0.5f + 0.5f / kSize;
  device->SetTransform(D3DTS_TEXTURE1, textureMatrix);
  device->SetRenderState(D3DRS_LIGHTING, 0);
  device->SetRenderState(D3DRS_ZENABLE, 0);
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  // Stage 0 has to stay enabled although its white output isn't used: a disabled stage ends the
  // chain, and stage 1 would not run.
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
  device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  // The flag in the upper half replaces the vertex's coordinates, of which this format has none,
  // by the camera-space position. View and world stay at their defaults, so that position is the
  // vertex position itself.
  device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION | 1);
  // Without a component count the matrix set above would not be applied.
  device->SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
  device->SetTexture(1, picture);
  struct V {
    float x, y, z;
    uint32_t c;
  };
  const V quad[] = {{-1, -1, 1, 0xFFFFFFFF}, {-1, 1, 1, 0xFFFFFFFF}, {1, -1, 1, 0xFFFFFFFF}, {1, 1, 1, 0xFFFFFFFF}};
  device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
  ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(V)), D3D_OK);
  const Image image = Capture(*device);
  // Keeps the largest difference over all pixels, so a mismatch is reported once. Zero is a fair
  // demand because each pixel samples exactly one texel centre.
  int worst = 0;
  for (uint32_t y = 0; y < kSize; ++y) {
    for (uint32_t x = 0; x < kSize; ++x) worst = std::max(worst, ColorDistance(PixelAt(image, x, y), PixelAt(ramp, x, y)));
  }
  EXPECT_EQ(worst, 0);
}

TEST_F(PipelineTest, ProjectedCameraSpaceTexturing) {
  // A tilted plane seen in perspective, textured by projecting the picture
  // from the camera (COUNT3 | PROJECTED): the picture stays screen-aligned
  // while the plane's own vertex colours shade it.
  auto device = MakeDevice(128, 128);
  ASSERT_TRUE(device);
  auto picture = device->CreateTextureFromImage(Checker(64, 8, 0xFFFFFFFF, 0xFF202020));
  D3DXMATRIX view, projection, world, textureMatrix;
  const D3DXVECTOR3 eye{0, 0, -3}, at{0, 0, 0}, up{0, 1, 0};
  D3DXMatrixLookAtLH(&view, &eye, &at, &up);
  D3DXMatrixPerspectiveFovLH(&projection, D3DX_PI / 3, 1, 0.5f, 10);
  D3DXMatrixRotationX(&world, 1.0f);
  device->SetTransform(D3DTS_VIEW, view);
  device->SetTransform(D3DTS_PROJECTION, projection);
  device->SetTransform(D3DTS_WORLD, world);
  // (x, y, z, 1) · T = (0.5·P11·x + 0.5·z, -0.5·P22·y + 0.5·z, z): divided by z this is screen u, v.
  textureMatrix = D3DXMATRIX();
  // The same scale as the projection's, halved to go from -1 … 1 to 0 … 1; the 0.5 in the third
  // row becomes the offset after the division by z. A point on the view axis gives (0.5 z, 0.5 z,
  // z) and so u = v = 0.5, the middle of the picture.
  textureMatrix(0, 0) = 0.5f * projection(0, 0);
  textureMatrix(1, 1) = -0.5f * projection(1, 1);
  textureMatrix(2, 0) = 0.5f;
  textureMatrix(2, 1) = 0.5f;
  textureMatrix(2, 2) = 1;
  textureMatrix(3, 2) = 0;
  device->SetTransform(D3DTS_TEXTURE0, textureMatrix);
  device->SetRenderState(D3DRS_LIGHTING, 0);
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  device->SetTexture(0, picture);
  device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
  device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
  // Three components are produced and the last, z, divides the first two. The division happens per
  // pixel, which keeps the checker straight on a tilted plane.
  device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3 | D3DTTFF_PROJECTED);
  struct V {
    float x, y, z;
    uint32_t c;
  };
  const V quad[] = {{-1, -1, 0, 0xFFFF8080}, {-1, 1, 0, 0xFF80FF80}, {1, -1, 0, 0xFF8080FF}, {1, 1, 0, 0xFFFFFFFF}};
  device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
  device->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1, 0);
  ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(V)), D3D_OK);
  const Image image = Capture(*device);
  // Screen-aligned checker: cells of 16 pixels, so pixels 4 and 20 of a row differ in brightness.
  const uint32_t a = PixelAt(image, 60, 60), b = PixelAt(image, 60 + 16, 60);
  EXPECT_GT(std::abs(int(Green(a)) - int(Green(b))), 60);
  EXPECT_TRUE(MatchesGolden(image, "camera_space_projected"));
}

TEST_F(PipelineTest, BumpLuminanceScalesNextStage) {
  // V8U8 maps read 1 in their missing luminance channel: the next stage's
  // texture is scaled by saturate(1 · LSCALE + LOFFSET).
  auto device = MakeDevice(16, 16);
  ASSERT_TRUE(device);
  // MakeImage fills with zeros, so du and dv are 0, and with the zero matrix below nothing is
  // displaced; only luminance can change the result.
  Image flat = MakeImage(16, 16, D3DFMT_V8U8);
  Image white = MakeImage(16, 16, D3DFMT_A8R8G8B8);
  std::fill(white.pixels.begin(), white.pixels.end(), 0xFF);
  auto bump = device->CreateTextureFromImage(flat);
  auto picture = device->CreateTextureFromImage(white);
  BumpStates(*device, 0, 0, 0, 0);
  // Has to follow BumpStates, which sets the same state to the plain bump operation.
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_BUMPENVMAPLUMINANCE);
  device->SetTextureStageState(0, D3DTSS_BUMPENVLSCALE, FloatBits(0.25f));
  device->SetTextureStageState(0, D3DTSS_BUMPENVLOFFSET, FloatBits(0.25f));
  device->SetTexture(0, bump);
  device->SetTexture(1, picture);
  DrawTex2Quad(*device, 16);
  // The scale is 1 · 0.25 + 0.25 = 0.5, and white times 0.5 is 127.5, which may round to either
  // side of 0x80.
  EXPECT_LE(ColorDistance(PixelAt(Capture(*device), 8, 8), 0xFF808080), 1);
}

TEST_F(PipelineTest, TwoComponentTextureTransformTranslatesThroughThirdRow) {
  // (u, v) enters the texture matrix as (u, v, 1, 0): a 2-D translation sits
  // in the third row, and the fourth row has no effect.
  auto device = MakeDevice(64, 64);
  ASSERT_TRUE(device);
  const Image ramp = Ramp(64, 64);
  auto texture = device->CreateTextureFromImage(ramp);
  PlainTextureStates(*device);
  device->SetTexture(0, texture);
  D3DXMATRIX matrix;
  // Only the entries that matter are written, so the test depends on D3DXMATRIX starting out as
  // the identity; the unit scale of u and v comes from there.
  matrix(2, 0) = 16.0f / 64;  // u + 1/4
  matrix(2, 1) = 8.0f / 64;   // v + 1/8
  matrix(3, 0) = 0.5f;        // ignored for two-component coordinates
  device->SetTransform(D3DTS_TEXTURE0, matrix);
  device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
  ASSERT_EQ(DrawQuad(*device, ScreenQuad(0, 0, 64, 64)), D3D_OK);
  const Image image = Capture(*device);
  // 16 / 64 and 8 / 64 are shifts of 16 and 8 texels: (10, 20) reads (26, 28). Had the fourth row
  // counted, u would have moved by a further 32 texels.
  EXPECT_EQ(PixelAt(image, 10, 20), PixelAt(ramp, 26, 28));
  // 50 + 16 = 66 and 60 + 8 = 68 pass the edge at 64 and return as 2 and 4 under the default
  // wrapping.
  EXPECT_EQ(PixelAt(image, 50, 60), PixelAt(ramp, 2, 4));  // wrapped
}

// A sphere of position + normal vertices as an indexed triangle list.
struct SphereMesh {
  // Must match the format D3DFVF_XYZ | D3DFVF_NORMAL: six floats, 24 bytes, position first.
  struct V {
    float x, y, z, nx, ny, nz;
  };
  std::vector<V> vertices;
  std::vector<uint16_t> indices;
};

// Builds a grid of (rings + 1) · (segments + 1) vertices from pole to pole. The last column
// repeats the first, so the index arithmetic needs no wrap at the seam. Both counts must be above
// 0, and the vertex count must fit 16-bit indices; 48 rings of 96 segments give 49 · 97 = 4753.
SphereMesh MakeSphere(int rings, int segments, float radius) {
  SphereMesh mesh;
  for (int r = 0; r <= rings; ++r) {
    const float theta = D3DX_PI * r / rings;
    for (int s = 0; s <= segments; ++s) {
      const float phi = 2 * D3DX_PI * s / segments;
      // A point of the unit sphere is its own normal, so the position is simply this vector times
      // the radius.
      const float nx = std::sin(theta) * std::cos(phi), ny = std::cos(theta), nz = std::sin(theta) * std::sin(phi);
      mesh.vertices.push_back({radius * nx, radius * ny, radius * nz, nx, ny, nz});
    }
  }
  for (int r = 0; r < rings; ++r) {
    for (int s = 0; s < segments; ++s) {
      // a is the grid point and b the one a ring further down. With 96 segments, r = 1 and s = 2
      // give a = 99 and b = 196, and the triangles (99, 100, 196) and (100, 197, 196). At the
      // poles one triangle of each pair has no area, which does no harm.
      const auto a = static_cast<uint16_t>(r * (segments + 1) + s), b = static_cast<uint16_t>(a + segments + 1);
      // Clockwise seen from outside, Direct3D's front faces.
      mesh.indices.insert(mesh.indices.end(), {a, static_cast<uint16_t>(a + 1), b, static_cast<uint16_t>(a + 1),
                                               static_cast<uint16_t>(b + 1), b});
    }
  }
  return mesh;
}

// Takes the managed-buffer and indexed-draw route together with vertex lighting, then checks the
// centre pixel against the lighting formula, the place of the highlight and the unlit side.
TEST_F(PipelineTest, LitSphereWithSpecularHighlight) {
  auto device = MakeDevice(256, 256);
  ASSERT_TRUE(device);
  const SphereMesh sphere = MakeSphere(48, 96, 1.0f);
  const auto vbBytes = static_cast<uint32_t>(sphere.vertices.size() * sizeof(SphereMesh::V));
  const auto ibBytes = static_cast<uint32_t>(sphere.indices.size() * 2);
  auto vb = device->CreateVertexBuffer(vbBytes, D3DUSAGE_WRITEONLY, D3DFVF_XYZ | D3DFVF_NORMAL, D3DPOOL_MANAGED);
  auto ib = device->CreateIndexBuffer(ibBytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED);
  void* data = nullptr;
  // A size of 0 locks the whole buffer. Each buffer is unlocked again before the draw reads it.
  ASSERT_EQ(vb->Lock(0, 0, &data), D3D_OK);
  std::memcpy(data, sphere.vertices.data(), vbBytes);
  vb->Unlock();
  ASSERT_EQ(ib->Lock(0, 0, &data), D3D_OK);
  std::memcpy(data, sphere.indices.data(), ibBytes);
  ib->Unlock();

  D3DXMATRIX view, projection;
  const D3DXVECTOR3 eye{0, 0, -4}, at{0, 0, 0}, up{0, 1, 0};
  D3DXMatrixLookAtLH(&view, &eye, &at, &up);
  D3DXMatrixPerspectiveFovLH(&projection, D3DX_PI / 4, 1, 1, 100);
  device->SetTransform(D3DTS_VIEW, view);
  device->SetTransform(D3DTS_PROJECTION, projection);
  D3DLIGHT9 light;
  light.Type = D3DLIGHT_DIRECTIONAL;
  light.Diffuse = {1, 1, 1, 1};
  light.Specular = {1, 1, 1, 0};
  light.Direction = {0.5f, -1, 1};  // the water-ring light
  device->SetLight(0, light);
  device->LightEnable(0, true);
  D3DMATERIAL9 material;
  material.Diffuse = {0.6f, 0.6f, 0.8f, 1};
  // White material ambient passes the global ambient of 0x202020 through unchanged, which is the
  // 32 / 255 in the expected values below.
  material.Ambient = {1, 1, 1, 1};
  material.Specular = {0.9f, 0.9f, 0.9f, 0};
  material.Power = 40;
  device->SetMaterial(material);
  device->SetRenderState(D3DRS_AMBIENT, 0xFF202020);
  device->SetRenderState(D3DRS_LIGHTING, 1);
  // Without this the specular term would not be added, and the highlight checks would fail.
  device->SetRenderState(D3DRS_SPECULARENABLE, 1);
  // Culls the anticlockwise faces, so what remains is the outside of the sphere as wound by
  // MakeSphere.
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  // The lit colour arrives as the diffuse argument, and no texture is bound.
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
  device->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL);
  device->SetStreamSource(0, vb, 0, sizeof(SphereMesh::V));
  device->SetIndices(ib);
  device->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF101018, 1, 0);
  ASSERT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, static_cast<uint32_t>(sphere.vertices.size()), 0,
                                         static_cast<uint32_t>(sphere.indices.size() / 3)),
            D3D_OK);
  const Image image = Capture(*device);

  // Centre of the sphere: normal (0, 0, -1) towards the eye. Direct3D's
  // formula: ambient + diffuse·(N·L) + specular·(N·H)^power, L towards the light.
  const float lx = -0.5f / 1.5f, ly = 1 / 1.5f, lz = -1 / 1.5f;
  // With the normal (0, 0, -1) the dot product is just the negated z of L: 1 / 1.5 = 0.667. The
  // 1.5 is the length of the light direction (0.5, -1, 1).
  const float nDotL = -lz;
  // The half vector is L plus the direction to the eye, (0, 0, -1), so 1 is taken from z alone. It
  // isn't normalised yet; the division by its length follows in nDotH.
  float hx = lx, hy = ly, hz = lz - 1;
  const float hLength = std::sqrt(hx * hx + hy * hy + hz * hz);
  const float nDotH = -hz / hLength;
  // nDotH is 0.913 and its 40th power 0.026, so the highlight adds 0.023 at the centre. Red comes
  // to 0.125 + 0.4 + 0.023, about 140, and blue to about 174.
  const float highlight = 0.9f * std::pow(nDotH, 40.0f);
  const float expectedRed = std::min(1.0f, 32 / 255.0f + 0.6f * nDotL + highlight) * 255;
  const float expectedBlue = std::min(1.0f, 32 / 255.0f + 0.8f * nDotL + highlight) * 255;
  // Lighting is computed at the vertices, and ring 24 with segment 72 puts one exactly at this
  // normal, so the comparison isn't blurred by interpolation across a large face.
  const uint32_t centre = PixelAt(image, 128, 128);
  EXPECT_NEAR(Red(centre), expectedRed, 3.0);
  EXPECT_NEAR(Blue(centre), expectedBlue, 3.0);
  // The highlight sits up and to the left of the centre (the light comes
  // from above-left, behind the viewer); the lower right is in shadow (ambient only).
  uint32_t brightestX = 0, brightestY = 0, brightest = 0;
  for (uint32_t y = 0; y < 256; ++y) {
    for (uint32_t x = 0; x < 256; ++x) {
      const uint32_t sum = Red(PixelAt(image, x, y)) + Green(PixelAt(image, x, y));
      // The strict comparison keeps the first of several equally bright pixels in row order, which
      // matters because the highlight saturates over an area.
      if (sum > brightest) {
        brightest = sum;
        brightestX = x;
        brightestY = y;
      }
    }
  }
  EXPECT_LT(brightestX, 128u);
  EXPECT_LT(brightestY, 128u);
  // Out of a possible 510 for red plus green: diffuse and specular together exceed 1 in the
  // highlight and are clipped to near white.
  EXPECT_GE(brightest, 2u * 250);
  // This pixel is still on the sphere, and its normal points away from the light. The expected
  // 0x202020 also differs from the background 0x101018, so a miss would be noticed.
  EXPECT_LE(ColorDistance(PixelAt(image, 180, 180), 0xFF202020), 2);
  EXPECT_TRUE(MatchesGolden(image, "lit_sphere_specular"));
}

TEST_F(PipelineTest, RenderTargetPingPongOfThreePasses) {
  // The scene-target pattern: redirect to target A, draw the picture; flip to
  // B, draw A tinted; flip back to A, draw B mirrored; end the redirect and
  // show A on the back buffer. Every pass must keep the top row on top.
  auto device = MakeDevice(128, 128);
  ASSERT_TRUE(device);
  const Image ramp = Ramp(128, 128);
  auto picture = device->CreateTextureFromImage(ramp);
  auto a = device->CreateTexture(128, 128, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
  auto b = device->CreateTexture(128, 128, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
  ASSERT_TRUE(picture && a && b);
  D3DSURFACE_DESC desc;
  ASSERT_EQ(a->GetLevelDesc(0, &desc), D3D_OK);
  EXPECT_EQ(desc.Usage, D3DUSAGE_RENDERTARGET);
  EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
  EXPECT_EQ(desc.Width, 128u);

  PlainTextureStates(*device);
  // The original target and depth surface are held here because the passes replace both, and they
  // are put back before the final draw.
  const auto savedTarget = device->GetRenderTarget(0);
  const auto savedDepth = device->GetDepthStencilSurface();
  ASSERT_EQ(device->SetRenderTarget(0, a->GetSurfaceLevel(0)), D3D_OK);
  ASSERT_EQ(device->SetDepthStencilSurface(nullptr), D3D_OK);
  device->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1, 0);  // z ignored: no depth buffer bound
  device->SetTexture(0, picture);
  ASSERT_EQ(DrawQuad(*device, ScreenQuad(0, 0, 128, 128)), D3D_OK);

  // The target moves to b before a is bound as a texture, since a surface can't be drawn to and
  // sampled in the same draw. The later flips keep the same order, with no draw in between.
  ASSERT_EQ(device->SetRenderTarget(0, b->GetSurfaceLevel(0)), D3D_OK);
  device->Clear(D3DCLEAR_TARGET, 0xFF000000, 1, 0);
  device->SetTexture(0, a);
  // Multiplying by yellow takes blue to 0 and leaves red and green untouched, a mark that this
  // pass really ran.
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  ASSERT_EQ(DrawQuad(*device, ScreenQuad(0, 0, 128, 128, 0xFFFFFF00)), D3D_OK);  // drop blue

  ASSERT_EQ(device->SetRenderTarget(0, a->GetSurfaceLevel(0)), D3D_OK);
  device->Clear(D3DCLEAR_TARGET, 0xFF000000, 1, 0);
  device->SetTexture(0, b);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  // u runs from 1 to 0 across the quad, so column 0 shows column 127.
  ASSERT_EQ(DrawQuad(*device, ScreenQuad(0, 0, 128, 128, 0xFFFFFFFF, 1, 0, 0, 1)), D3D_OK);  // mirrored in x

  ASSERT_EQ(device->SetRenderTarget(0, savedTarget), D3D_OK);
  ASSERT_EQ(device->SetDepthStencilSurface(savedDepth), D3D_OK);
  // Compares the surface itself, not its content: restoring the saved target must lead back to the
  // device's own back buffer.
  EXPECT_EQ(device->GetRenderTarget(0), device->GetBackBuffer());
  device->SetTexture(0, a);
  ASSERT_EQ(DrawQuad(*device, ScreenQuad(0, 0, 128, 128)), D3D_OK);
  const Image image = Capture(*device);
  // Red encodes x and green y, so the corners expose a pass that turned the picture upside down:
  // (0, 0) must have green 0.
  for (const auto& [x, y] : {std::pair{0u, 0u}, {127u, 0u}, {30u, 100u}, {127u, 127u}}) {
    // Pixel (30, 100) comes from ramp texel (97, 100), which is 0xFFC2C840, and with blue removed
    // the expected value is 0xFFC2C800.
    const uint32_t source = PixelAt(ramp, 127 - x, y);
    EXPECT_EQ(PixelAt(image, x, y), source & 0xFFFFFF00u) << x << "," << y;
  }
  EXPECT_TRUE(MatchesGolden(image, "render_target_ping_pong"));
}

}  // namespace
}  // namespace lumen::testing
