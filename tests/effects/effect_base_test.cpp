// The effect base: effect clock, grid, directions, noise, scene-copy
// routing, and what the shared routines pass to the effect.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <initializer_list>

#include "effects/bend_fx.h"
#include "effects/effect_classes.h"
#include "effects/effect_noise.h"
#include "effects/effect_harness.h"
#include "effects/light_fx.h"
#include "effects/move_fx.h"
#include "effects/waterfall_fx.h"

namespace lumen {
namespace {

using testing::EffectHarness;
using testing::PixelAt;
using testing::RecordingEffect;

// Tests what the effect classes share, from plain numbers up to a draw call. The clock, grid,
// direction and noise tests run without a device. The later ones use a fixture: MakeLayer first
// builds the device, store and layer, Prepare then gives an effect its resources and swaps in a
// recorder, and Update and Render follow in that order, so that the recorder's last values can be
// compared. ExpectFloats stops at a size mismatch, which keeps its loop inside both vectors.
void ExpectFloats(const std::vector<float>& actual, const std::vector<float>& expected, float tolerance = 1e-4f) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << "value " << i;
}

TEST(EffectClock, StepsAreCutAtTwoTenthsAndATimeGoingBackRestartsWithoutAJump) {
  struct Case {
    const char* what;
    std::vector<float> objectTimes;
    std::vector<float> effectTimes;
  };
  // The rate is 50 x 0.02 = 1, so effect time follows object time until a step is cut. From 0.1 to
  // 0.5 the step of 0.4 counts as 0.2, giving 0.3. Going back from 0.1 to 0.05 adds nothing, and
  // the next step to 0.15 adds its full 0.1, giving 0.2.
  const Case cases[] = {
      {"speed 50 x 0.02", {0.0f, 0.1f, 0.5f}, {0.0f, 0.1f, 0.3f}},
      {"back after a reset", {0.0f, 0.1f, 0.05f, 0.15f}, {0.0f, 0.1f, 0.1f, 0.2f}},
      {"a long pause", {0.0f, 5.0f, 5.1f}, {0.0f, 0.2f, 0.3f}},
  };
  SceneContext scene;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The clock adds up inside the effect, so each case needs a fresh one that starts at 0.
    QV_MoveFX fx;  // speed value 50, factor 0.02
    for (size_t i = 0; i < c.objectTimes.size(); ++i) {
      fx.Update(scene, c.objectTimes[i]);
      EXPECT_NEAR(fx.EffectTime(), c.effectTimes[i], 1e-6f) << "at object time " << c.objectTimes[i];
    }
  }
}

TEST(EffectGrid, TwoByTwoIndicesAndInterpolatedCorners) {
  QV_GridMesh grid;
  grid.SetGridSize(nullptr, 2, 2);
  // Two by two cells share their edges: 3 x 3 = 9 vertices, and 4 cells x 2 triangles = 8
  // primitives.
  EXPECT_EQ(grid.vertexCount, 9u);
  EXPECT_EQ(grid.indexedPrimitiveCount, 8u);
  // Vertices lie in rows of 3, so the first cell has the corners 0, 1, 3 and 4 and is cut into the
  // triangles 0-1-3 and 3-1-4. The other cells repeat this pattern from their own first vertex.
  EXPECT_EQ(grid.Indices(), (std::vector<uint16_t>{0, 1, 3, 3, 1, 4, 1, 2, 4, 4, 2, 5, 3, 4, 6, 6, 4, 7, 4, 5, 7, 7,
                                                   5, 8}));
  // Corners (0, 0), (0, H), (W, 0), (W, H) with W = 1920, H = 1080.
  const DX_V::PT corners[4] = {{0, 0, 0, 0, 0}, {0, 1080, 0, 0, 1}, {1920, 0, 0, 1, 0}, {1920, 1080, 0, 1, 1}};
  grid.FillGrid(corners);
  for (uint32_t j = 0; j <= 2; ++j) {
    for (uint32_t i = 0; i <= 2; ++i) {
      // The inner index i runs down the picture with v and y, the outer index j across it with u
      // and x, matching the corner order above.
      const DX_V::PT& v = grid.Vertices()[j * 3 + i];
      EXPECT_FLOAT_EQ(v.u, j / 2.0f);
      EXPECT_FLOAT_EQ(v.v, i / 2.0f);
      EXPECT_FLOAT_EQ(v.x, 960.0f * j);
      EXPECT_FLOAT_EQ(v.y, 540.0f * i);
    }
  }
  // Sizes 16-bit indices cannot reach leave no grid rather than wrapped indices.
  grid.SetGridSize(nullptr, 300, 300);
  // 300 x 300 cells would need 301 x 301 = 90601 vertices, more than the 65536 a 16-bit index can
  // tell apart. The earlier 2 x 2 grid must be gone as well.
  EXPECT_EQ(grid.vertexCount, 0u);
  EXPECT_TRUE(grid.Indices().empty());
}

TEST(EffectDirection, AnglesTurnAgainstTheClockOnThePicture) {
  struct Case {
    uint32_t angle;
    float x, y;
  };
  // Picture y grows downwards, so 90 degrees, which points up, gives y = -1.
  for (const Case& c : {Case{0, 1, 0}, Case{90, 0, -1}, Case{180, -1, 0}, Case{270, 0, 1}}) {
    QV_WaterfallFX fx;
    // Direction is read right after SetValue with no Update between, so a new angle has to take
    // effect at once.
    fx.directionAngle.SetValue(c.angle);
    EXPECT_NEAR(fx.Direction().x, c.x, 1e-6f) << c.angle;
    EXPECT_NEAR(fx.Direction().y, c.y, 1e-6f) << c.angle;
    // The clone computes it again.
    const auto clone = fx.Clone();
    EXPECT_NEAR(static_cast<QV_WaterfallFX&>(*clone).Direction().y, c.y, 1e-6f) << c.angle;
  }
}

TEST(EffectNoise, LatticeValuesAndOctaves) {
  EXPECT_NEAR(LatticeNoise(0), -0.28178f, 2e-5f);
  for (float x : {0.0f, 3.3f, 75.0f, 512.7f, -40.0f}) {
    // With a single octave the persistence of 0.5 plays no part, and the period of 75 merely
    // divides x.
    EXPECT_FLOAT_EQ(FractalNoise(x, 75, 0.5f, 1), SmoothNoise(x / 75)) << x;
    // Between lattice points the value stays between its neighbours.
    const float i = std::trunc(x / 75);
    const float lo = std::min(LatticeNoise(static_cast<int32_t>(i)), LatticeNoise(static_cast<int32_t>(i) + 1));
    const float hi = std::max(LatticeNoise(static_cast<int32_t>(i)), LatticeNoise(static_cast<int32_t>(i) + 1));
    EXPECT_GE(SmoothNoise(x / 75), lo - 1e-6f);
    EXPECT_LE(SmoothNoise(x / 75), hi + 1e-6f);
  }
  // Two octaves add half of the next one.
  EXPECT_FLOAT_EQ(FractalNoise(30, 75, 0.5f, 2), SmoothNoise(30.0f / 75) + 0.5f * SmoothNoise(60.0f / 75));
  // NaN and 3e9, which is above the 32-bit limit of 2147483647, have no defined conversion to a
  // lattice index in C++, so their results are pinned here.
  EXPECT_EQ(SmoothNoise(std::nanf("")), 0.0f);
  EXPECT_TRUE(std::isfinite(SmoothNoise(3e9f)));
}

class EffectBase : public EffectHarness {
 protected:
  // Our own effects are registered with the classes.
  static void SetUpTestSuite() { RegisterEffectClasses(); }
};

TEST_F(EffectBase, LiveObjectsAskForTheSceneWhileWholeLayerAndEnabled) {
  MakeLayer(64, 64);
  for (int32_t whole : {0, 1}) {
    QV_MoveFX fx;
    fx.wholeLayer.SetValue(whole);
    auto live = fx.CreateLiveObject(scene_);
    ASSERT_TRUE(live);
    EXPECT_EQ(live->Kind(), ObjectKind::kEffect);
    // The answer is compared with the flag itself, so it must be exactly 0 or 1. Disabling the
    // object then forces 0 whatever the flag says.
    EXPECT_EQ(live->NeedsSceneCopy(), whole);
    live->SetEnabled(false);
    EXPECT_EQ(live->NeedsSceneCopy(), 0);
  }
}

// The shared routines on a 1920 × 1080 picture with the default scale (S = 1).
TEST_F(EffectBase, SharedRoutinesBindScaleMaskBackgroundAndTechnique) {
  // This size gives the expected ratios: 1920 / 1080 = 1.7777778 and 1080 / 1920 = 0.5625.
  MakeLayer(1920, 1080);
  struct Case {
    const char* what;
    std::function<std::unique_ptr<QV_FX_Constructor>()> make;
    int32_t wholeLayer;
    // DrawOverPicture sets two values, the picture's aspect and 1; BindCommonInputs sets four,
    // adding the inverse aspect and 1.
    std::vector<float> scale;
    const char* technique;
    size_t draws;
  };
  auto bend = [] {
    auto fx = std::make_unique<QV_BendFX>();
    fx->quad.corners[3].SetValue({1920, 1080, 0});
    return fx;
  };
  const Case cases[] = {
      {"DrawOverPicture", [] { return std::make_unique<QV_MoveFX>(); }, 0, {1.7777778f, 1.0f}, "Main", 1},
      {"DrawOverPicture, whole layer", [] { return std::make_unique<QV_MoveFX>(); }, 1, {1.7777778f, 1.0f}, "MainFX", 1},
      {"BindCommonInputs + DrawByMode", bend, 0, {1.7777778f, 1.0f, 0.5625f, 1.0f}, "Main", 1},
      {"BindCommonInputs + DrawByMode, whole layer", bend, 1, {1.7777778f, 1.0f, 0.5625f, 1.0f}, "MainFX", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto fx = c.make();
    fx->wholeLayer.SetValue(c.wholeLayer);
    auto recorder = std::make_shared<RecordingEffect>();
    // Prepare comes after the flags are set and before Update, because it also replaces the loaded
    // effect with the recorder.
    Prepare(*fx, recorder);
    fx->Update(scene_, 0.0f);
    fx->Render(scene_, *layer_);
    ASSERT_NE(recorder->Last("Scale"), nullptr);
    ExpectFloats(recorder->Last("Scale")->values, c.scale);
    EXPECT_EQ(recorder->TechniqueAtDraw(), c.technique);
    EXPECT_EQ(recorder->Draws(), c.draws);
    ASSERT_NE(recorder->Last("Mask"), nullptr);
    // Without this check the comparison below would also pass when both textures are null.
    EXPECT_NE(recorder->Last("Mask")->texture, nullptr);
    EXPECT_EQ(recorder->Last("Mask")->texture, fx->Mask().get());
    ASSERT_NE(recorder->Last("Background"), nullptr);
    EXPECT_EQ(recorder->Last("Background")->texture, layer_->GetSceneTexture().get());
  }
}

TEST_F(EffectBase, AMaskTheStoreDoesNotHoldLeavesNoMaskBound) {
  MakeLayer(64, 64);
  QV_MoveFX fx;  // a fresh GUID no picture table holds
  auto live = fx.CreateLiveObject(scene_);
  // The live object comes back as its base type; the cast reaches Fx(), the description it draws
  // with.
  auto& brush = static_cast<QV_BrushObj&>(*live);
  EXPECT_EQ(brush.Fx().Mask(), nullptr);
  // The member's library effect is ours.
  ASSERT_NE(brush.Fx().GetEffect(), nullptr);
  EXPECT_TRUE(brush.Fx().GetEffect()->HasVariable("Direction"));
}

// An 8 × 8 mask, black but for the white texels given.
std::vector<uint8_t> MaskPng(std::initializer_list<std::pair<uint32_t, uint32_t>> white) {
  Image mask = test_support::SolidImage(8, 8, 0xFF000000);
  for (const auto& [x, y] : white) std::memset(&mask.pixels[(y * 8 + x) * 4], 0xFF, 4);
  return test_support::PngBytes(mask);
}

uint32_t DifferingPixels(const Image& a, const Image& b, uint32_t fromX = 0) {
  uint32_t n = 0;
  for (uint32_t y = 0; y < a.height; ++y)
    for (uint32_t x = fromX; x < a.width; ++x) n += PixelAt(a, x, y) != PixelAt(b, x, y);
  return n;
}

// A member drawn through a mask is drawn only where the mask covers
// anything (the store measures its masks), a band of rows at a time; the
// frames are the same as when the whole picture is drawn over.
TEST_F(EffectBase, AMaskedEffectDrawsOnlyWhereItsMaskCoversWithTheSamePixels) {
  struct Mask {
    const char* what;
    std::initializer_list<std::pair<uint32_t, uint32_t>> white;
  };
  const Mask masks[] = {
      // Off the middle: the bounds cut all four sides.
      {"one texel", {{5, 2}}},
      // Every band of rows covers other columns, and most of the rectangle nothing.
      {"a diagonal", {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}}},
  };
  for (const Mask& m : masks) {
    SCOPED_TRACE(m.what);
    MakeLayer(64, 64, MaskPng(m.white));
    const std::shared_ptr<Texture> mask = MaskTexture();
    ASSERT_TRUE(mask && mask->coverageBounds());
    const CoverageBounds measured = *mask->coverageBounds();
    ASSERT_EQ(measured.rows.size(), 8u);
    QV_LightFX fx;  // brightens the masked area, blended over the picture
    fx.intensity.SetValue(100);
    fx.pulseMode.SetValue(1);  // blinking: fully on at tau 1
    fx.InitResources(scene_, mask);
    RunTo(scene_, fx, 1.0f);
    layer_->camera.cameraAnimation.SetValue(1);
    layer_->camera.zoom.SetValue(150);
    for (const float clock : {0.0f, 7.5f}) {  // the camera at rest, then zoomed in and panned
      SCOPED_TRACE(clock);
      layer_->Update(scene_, clock);
      const Image plain = DrawFrame(nullptr);
      const Image bounded = DrawFrame(&fx);
      mask->SetCoverageBounds(std::nullopt);
      const Image whole = DrawFrame(&fx);
      mask->SetCoverageBounds(measured);
      EXPECT_GT(DifferingPixels(whole, plain), 40u);
      EXPECT_EQ(DifferingPixels(bounded, whole), 0u);
    }
  }
  // The bounds are what limits the draw. The diagonal's texel 7 (x from 56)
  // is cut off by a rectangle that stops at u = 0.8 (x = 51), and by rows
  // that say only the first column is covered.
  layer_->Update(scene_, 0.0f);
  const std::shared_ptr<Texture> mask = MaskTexture();
  const CoverageBounds measured = *mask->coverageBounds();
  QV_LightFX fx;
  fx.intensity.SetValue(100);
  fx.pulseMode.SetValue(1);
  fx.InitResources(scene_, mask);
  RunTo(scene_, fx, 1.0f);
  const Image plain = DrawFrame(nullptr);
  EXPECT_GT(DifferingPixels(DrawFrame(&fx), plain, 56), 0u);
  CoverageBounds shortRectangle{measured.u0, measured.v0, 0.8f, measured.v1};
  mask->SetCoverageBounds(shortRectangle);
  EXPECT_EQ(DifferingPixels(DrawFrame(&fx), plain, 56), 0u);
  CoverageBounds firstColumn = measured;
  for (auto& row : firstColumn.rows) row = {0, 0};
  mask->SetCoverageBounds(firstColumn);
  EXPECT_EQ(DifferingPixels(DrawFrame(&fx), plain, 56), 0u);
  // Without a mask the member covers nothing and draws nothing.
  fx.SetMask(nullptr);
  EXPECT_EQ(DifferingPixels(DrawFrame(&fx), plain), 0u);
}

// A whole-layer light in a mode blending can compute is laid straight over
// the picture, with the mode's formula; colour dodge and a strength above 1
// still need the copy of the picture.
TEST_F(EffectBase, AWholeLayerLightBlendsOverThePictureWithItsModesFormula) {
  MakeLayer(64, 64);  // a white mask; the picture is 0x336699
  const float base[3] = {0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f};
  const float light[3] = {1.0f, 0.8f, 0.2f};  // colour 0x0033CCFF
  struct Case {
    int32_t mode;
    uint32_t intensity;
    bool copied;
    float (*formula)(float base, float light, float k);
  };
  const Case cases[] = {
      {0, 60, false, [](float b, float l, float k) { return b + (l - b) * k; }},
      {1, 60, false, [](float b, float l, float k) { return 1 - (1 - b) * (1 - l * k); }},
      {3, 60, false, [](float b, float l, float k) { return std::min(b + l * k, 1.0f); }},
      {1, 100, false, [](float b, float l, float k) { return 1 - (1 - b) * (1 - l * k); }},
      {2, 60, true, nullptr},
      {1, 150, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << c.mode << ", intensity " << c.intensity);
    QV_LightFX_II fx;
    fx.wholeLayer.SetValue(1);
    fx.blendMode.SetValue(c.mode);
    fx.intensity.SetValue(c.intensity);
    fx.color.SetValue(0x0033CCFF);
    auto live = fx.CreateLiveObject(scene_);
    EXPECT_EQ(live->NeedsSceneCopy(), c.copied ? 1 : 0);
    if (c.copied) continue;
    auto& brush = static_cast<QV_BrushObj&>(*live);
    brush.Fx().InitResources(scene_, MaskTexture());
    const Image frame = DrawFrame(&brush.Fx());
    const uint32_t p = PixelAt(frame, 32, 32);
    const float k = static_cast<float>(c.intensity) / 100.0f;
    const uint32_t got[3] = {(p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF};
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], c.formula(base[i], light[i], k) * 255.0f, 1.5) << "channel " << i;
  }
}

// A soft effect drawn at half the size each way and laid over the picture
// looks as when drawn at full size (but for its edges), and the target and
// every state the layer relies on are as before.
TEST_F(EffectBase, ADrawAtReducedSizeLooksLikeTheDrawAndPutsBackTheStates) {
  MakeLayer(64, 64);
  Device& d = *device_;
  // Through the transforms (identity: positions in clip space), as an
  // effect's geometry is drawn; `right` from -1 to 1.
  auto halfOrange = [&](float right) {
    const testing::PctVertex quad[4] = {{-1, -1, 0.5f, 0x80FF8040, 0, 0}, {-1, 1, 0.5f, 0x80FF8040, 0, 0},
                                        {right, -1, 0.5f, 0x80FF8040, 0, 0}, {right, 1, 0.5f, 0x80FF8040, 0, 0}};
    for (auto t : {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION}) d.SetTransform(t, D3DXMATRIX{});
    d.SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    d.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    d.SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    d.SetFVF(testing::kPctFvf);
    d.DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(testing::PctVertex));
    d.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d.SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    d.SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
  };
  auto frame = [&](uint32_t divisor, float right) {
    EXPECT_EQ(d.BeginScene(), D3D_OK);
    layer_->DrawBackground(scene_, false);
    layer_->DrawReduced(scene_, divisor, [&] { halfOrange(right); });
    d.EndScene();
    return d.ReadSurface(*d.GetBackBuffer());
  };
  auto near = [](uint32_t a, uint32_t b) {
    for (int shift : {0, 8, 16})
      if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 2) return false;
    return true;
  };
  for (const float right : {1.0f, 0.0f}) {  // over everything, over the left half
    SCOPED_TRACE(right);
    const Image full = frame(1, right);
    const uint32_t fvf = d.GetFVF(), addressU = d.GetSamplerState(0, D3DSAMP_ADDRESSU);
    const std::shared_ptr<Texture> texture = d.GetTexture(0);
    const Image reduced = frame(2, right);
    EXPECT_NE(PixelAt(full, 10, 10), PixelAt(frame(1, -1.0f), 10, 10));  // the quad shows
    for (uint32_t y = 0; y < 64; ++y) {
      for (uint32_t x = 0; x < 64; ++x) {
        if (x >= 29 && x <= 34) continue;  // the left half's edge, softened
        ASSERT_TRUE(near(PixelAt(reduced, x, y), PixelAt(full, x, y)))
            << x << ", " << y << ": " << std::hex << PixelAt(reduced, x, y) << " against " << PixelAt(full, x, y);
      }
    }
    EXPECT_EQ(d.GetRenderTarget(0), d.GetBackBuffer());
    EXPECT_EQ(d.GetFVF(), fvf);
    EXPECT_EQ(d.GetSamplerState(0, D3DSAMP_ADDRESSU), addressU);
    EXPECT_EQ(d.GetRenderState(D3DRS_SEPARATEALPHABLENDENABLE), 0u);
    EXPECT_EQ(d.GetRenderState(D3DRS_DESTBLEND), static_cast<uint32_t>(D3DBLEND_INVSRCALPHA));
    EXPECT_EQ(d.GetTexture(0), texture);
  }
}

}  // namespace
}  // namespace lumen
