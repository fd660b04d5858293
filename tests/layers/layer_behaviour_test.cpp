// The special layers' numbers: fire spans, lens textures, the wobble, the
// code rain's grid and streams, the lake's geometry and the water rings'
// surface, each as a table of cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "layers/flame_light.h"
#include "layers/glass_ball_light.h"
#include "layers/lake_light.h"
#include "layers/matrix_code_light.h"
#include "layers/water_ring_light.h"
#include "platform/crt_rand.h"

namespace lumen {
namespace {

// Checks the numbers behind the special layers. Pure functions such as the fire span, lens
// textures, lake geometry and damping are compared with tables of inputs and results. Objects with
// memory, such as the glass ball's clock, the code grid, the drop timer and the ripple surface,
// are driven through a series of calls whose order is part of the test. Tests that run the rain or
// the ripples over many steps seed CrtSrand first, so that a run can be repeated.
TEST(FlameLayer, FireSpansFollowTheOffset) {
  const struct {
    float height;
    uint32_t offset;
    float top, bottom;
  } kCases[] = {{800, 0, 280, 800}, {800, 100, 680, 1200}, {600, 0, 210, 600}};
  // The span is 0.65 of the height tall in each row: 800 gives 280 to 800. Offset 100 moves both
  // edges down by half the height, here 400, so the bottom may lie below the layer.
  for (const auto& c : kCases) {
    const FireSpan s = ComputeFireSpan(c.height, c.offset);
    EXPECT_FLOAT_EQ(s.top, c.top) << c.height << " " << c.offset;
    EXPECT_FLOAT_EQ(s.bottom, c.bottom) << c.height << " " << c.offset;
  }
}

TEST(FlameLayer, WithoutDistortionNoScenePass) {
  QV_FlameLight layer;
  EXPECT_TRUE(layer.NeedsScenePass());
  layer.distortionOn.SetValue(0);
  EXPECT_FALSE(layer.NeedsScenePass());
  layer.distortionOn.SetValue(2);  // only 1 asks for the pass
  EXPECT_FALSE(layer.NeedsScenePass());
}

// Needs an image of four bytes per pixel. The index is widened to size_t before multiplying, and
// memcpy reads the texel without relying on the alignment of the byte buffer. In a 256 wide map,
// texel (128, 128) starts at byte 131584.
uint32_t Texel32(const Image& image, uint32_t x, uint32_t y) {
  uint32_t t;
  std::memcpy(&t, &image.pixels[(size_t{y} * image.width + x) * 4], 4);
  return t;
}

TEST(GlassBallLayer, RefractionMapTexels) {
  const Image map = MakeRefractionMap();
  ASSERT_EQ(map.width, 256u);
  const struct {
    uint32_t x, y;
    int16_t u, v;
  } kCases[] = {{128, 128, 63, 63}, {0, 0, 0, 0}, {255, 128, 0, 0}, {255, 0, 0, 0}, {250, 3, 0, 0}};
  for (const auto& c : kCases) {
    // Each texel packs two signed 16-bit slopes, u in the low half and v in the high half, hence
    // the casts before comparing.
    const uint32_t t = Texel32(map, c.x, c.y);
    EXPECT_EQ(static_cast<int16_t>(t & 0xFFFF), c.u) << c.x << "," << c.y;
    EXPECT_EQ(static_cast<int16_t>(t >> 16), c.v) << c.x << "," << c.y;
  }
  // Towards the rim the slope grows, up to the extreme angle.
  const uint32_t rim = Texel32(map, 250, 128);
  // The upper bound is inclusive, and 25600 still fits in a signed 16-bit value.
  EXPECT_GT(static_cast<int16_t>(rim & 0xFFFF), 20000);
  EXPECT_LE(static_cast<int16_t>(rim & 0xFFFF), 25600);
}

// The mask is one byte per texel, 0 inside the circle and 0xFF outside. Rows 3 and 4 of column 512
// pin the circle's top edge between them.
TEST(GlassBallLayer, EdgeMaskTexels) {
  const Image mask = MakeEdgeMask();
  const struct {
    uint32_t x, y;
    uint8_t value;
  } kCases[] = {{0, 0, 0xFF}, {512, 4, 0}, {512, 3, 0xFF}, {512, 512, 0}, {1023, 1023, 0xFF}};
  for (const auto& c : kCases) EXPECT_EQ(mask.pixels[size_t{c.y} * 1024 + c.x], c.value) << c.x << "," << c.y;
}

// The first colour is at the bottom, row 255, and the second at the top, row 0. The different
// columns show that x plays no part.
TEST(GlassBallLayer, GradientRunsFromFirstToSecondColour) {
  const Image g = MakeGradient(0x000000FF, 0x00FF0000);  // red to blue (0x00BBGGRR)
  EXPECT_EQ(Texel32(g, 0, 0), 0x00FF0000u);
  EXPECT_EQ(Texel32(g, 100, 255), 0x000000FFu);
  EXPECT_EQ(Texel32(g, 7, 128), 0x007F0080u);  // 255 − 255·128/255 = 127, 255·128/255 = 128
}

// The period is 2: the pulse falls from 1 to -1 over the first unit as 1 - 2t and climbs back over
// the next.
TEST(GlassBallLayer, PulseIsATriangleWave) {
  const struct {
    float clock, pulse;
  } kCases[] = {{0, 1}, {0.5f, 0}, {1, -1}, {1.5f, 0}, {2, 1}, {3, -1}};
  for (const auto& c : kCases) EXPECT_NEAR(BallPulse(c.clock), c.pulse, 1e-6f) << c.clock;
}

// Mode 0 also reports a pulse of 0, although BallPulse(0) is 1, so the pulse isn't simply read off
// the halted clock.
TEST(GlassBallLayer, ModeZeroHoldsTheClock) {
  SceneContext scene;
  QV_GlassBallLight layer;
  layer.rotationSpeed.SetValue(100);
  layer.animationMode.SetValue(0);
  layer.Update(scene, 0);
  layer.Update(scene, 5);
  EXPECT_EQ(layer.AnimationClock(), 0.0f);
  EXPECT_EQ(layer.Pulse(), 0.0f);
  layer.animationMode.SetValue(3);
  // Same time as the last update, so it adds nothing; the 4 seconds counted come from the next
  // call alone. At clock 0.75 the pulse is 1 - 1.5 = -0.5.
  layer.Update(scene, 5);
  layer.Update(scene, 9);  // 4 s × (100 × 0.02 + 1) × 0.0625 = 0.75
  EXPECT_FLOAT_EQ(layer.AnimationClock(), 0.75f);
  EXPECT_NEAR(layer.Pulse(), BallPulse(0.75f), 1e-6f);
}

// Neighbouring densities such as 9 and 10, or 64 and 65, sit on either side of a step. The divisor
// falls as the density rises and ends at 1 from 90.
TEST(CodeRain, SpawnDivisors) {
  const struct {
    uint32_t density, divisor;
  } kCases[] = {{1, 85}, {9, 85}, {10, 60}, {20, 25}, {25, 20}, {49, 8}, {54, 7}, {64, 5}, {65, 3}, {89, 2}, {90, 1},
                {100, 1}};
  for (const auto& c : kCases) EXPECT_EQ(SpawnDivisor(c.density), c.divisor) << c.density;
}

// Each count is the integer quotient plus one, so a partly covered edge gets a cell: 600 / 16 =
// 37, giving 38 rows. A cell size of 0 counts as 1, which avoids dividing by zero and gives 801
// columns for 800.
TEST(CodeRain, GridSizes) {
  const struct {
    uint32_t w, h, cell, columns, rows;
  } kCases[] = {{800, 600, 16, 51, 38}, {800, 600, 0, 801, 601}, {10, 10, 16, 1, 1}, {1600, 1000, 12, 134, 84}};
  for (const auto& c : kCases) {
    CodeGrid grid;
    grid.Build(c.w, c.h, c.cell, 50);
    EXPECT_EQ(grid.Columns(), c.columns) << c.w << "x" << c.h << "/" << c.cell;
    EXPECT_EQ(grid.Rows(), c.rows) << c.w << "x" << c.h << "/" << c.cell;
  }
}

// A grid of one column whose cells are set by hand, run with no streams.
class CodeCell : public ::testing::Test {
 protected:
  void SetUp() override {
    CrtSrand(7);
    grid_.Build(0, 160, 16, 0);  // 1 column, 11 rows, no spinners
    grid_.ColumnAt(0).pause = 1000;  // the column writes nothing
  }
  // The kind the cell is drawn with in the next frame, −1 when not drawn.
  int NextKind(uint32_t row) {
    // Set again before each Step, as the grid keeps column state between frames and an idle column
    // must not overwrite the cell under test.
    grid_.ColumnAt(0).pause = 1000;
    grid_.ColumnAt(0).remaining = 1;  // busy: no new stream
    // Every call runs a whole frame, so calling NextKind twice gives two successive frames, not
    // the same answer twice.
    grid_.Step(10, 1, false, 0, 100, glyphs_);
    for (const auto& g : glyphs_)
      if (g.row == row) return static_cast<int>(g.kind);
    return -1;
  }
  CodeGrid grid_;
  std::vector<CodeGrid::Glyph> glyphs_;
};

// A timer of -1 marks the fading state: kind 0 for one frame, then the cell is no longer drawn.
TEST_F(CodeCell, FadingGlyphIsDrawnOnceMoreThenEmpty) {
  CodeGrid::Cell& cell = grid_.At(0, 4);
  cell.code = 3;
  cell.timer = -1;
  cell.changed = true;
  EXPECT_EQ(NextKind(4), 0);
  EXPECT_EQ(NextKind(4), -1);
}

// Kind 2 is the head and kind 1 the trail. The last two checks show that the glyph stays in the
// trail once it stops being the head.
TEST_F(CodeCell, GlyphWithTimerTwoIsHeadForTwoFrames) {
  CodeGrid::Cell& cell = grid_.At(0, 2);
  cell.code = 5;
  cell.timer = 2;
  cell.changed = true;
  EXPECT_EQ(NextKind(2), 2);
  EXPECT_EQ(NextKind(2), 2);
  EXPECT_EQ(NextKind(2), 1);
  EXPECT_EQ(NextKind(2), 1);
}

TEST_F(CodeCell, PushAtTheTopMovesTheColumnDown) {
  // Row -1 means a push: the new code enters at row 0 and what was there moves down one row.
  grid_.Write(0, -1, 4);
  grid_.Write(0, -1, 6);
  EXPECT_EQ(grid_.At(0, 0).code, 6);
  EXPECT_EQ(grid_.At(0, 1).code, 4);
  grid_.Write(0, -1, 0);
  EXPECT_EQ(grid_.At(0, 0).code, 0);
  EXPECT_EQ(grid_.At(0, 1).code, 6);
  EXPECT_EQ(grid_.At(0, 2).code, 4);
  EXPECT_EQ(grid_.At(0, 1).timer, 0);
  // Under an empty cell the stream's top glyph gives way to a fading blank.
  grid_.Write(0, -1, 0);
  // The same push of 0 ends differently now because row 0 was already empty: row 1 gets a blank
  // with timer -1, and the glyphs 6 and 4 move on to rows 2 and 3.
  EXPECT_EQ(grid_.At(0, 1).code, 0);
  EXPECT_EQ(grid_.At(0, 1).timer, -1);
  EXPECT_EQ(grid_.At(0, 2).code, 6);
  EXPECT_EQ(grid_.At(0, 3).code, 4);
}

TEST(CodeRain, BatchNeverExceedsItsCapacity) {
  CrtSrand(3);
  CodeGrid grid;
  // 41 columns by 31 rows make 1271 cells, far more than the 150 glyphs allowed, so the limit is
  // really reached.
  grid.Build(320, 240, 8, 20);
  std::vector<CodeGrid::Glyph> glyphs;
  for (int frame = 0; frame < 400; ++frame) {
    grid.Step(32, 100, true, 2, 150, glyphs);
    ASSERT_LE(glyphs.size(), 150u);
  }
  EXPECT_EQ(glyphs.size(), 150u);  // dense rain fills it
}

TEST(CodeRain, NoGlyphPictureDrawsNothing) {
  CodeGrid grid;
  grid.Build(64, 64, 16, 5);
  // Starts with an entry on purpose: Step must empty the list even when the glyph count is 0, or
  // the previous frame's glyphs would be drawn again.
  std::vector<CodeGrid::Glyph> glyphs{{0, 0, 1, 1}};
  grid.Step(0, 100, true, 2, 100, glyphs);
  EXPECT_TRUE(glyphs.empty());
}

// The shore lies at height / 2 x (1 + lakeHeight / 100): 25 gives 400 x 1.25 = 500, or v 0.625.
// The bottom edge mirrored at the shore is 2 x 0.625 - 1 = 0.25.
TEST(LakeLayer, ShorelineReflectionAndTint) {
  const struct {
    uint32_t lakeHeight;
    float shoreY, shoreV, bottomV;
  } kCases[] = {{25, 500, 0.625f, 0.25f}, {0, 400, 0.5f, 0.0f}, {100, 800, 1.0f, 1.0f}};
  for (const auto& c : kCases) {
    FakeLake2D lake;
    lake.lakeHeight.SetValue(c.lakeHeight);
    const LakeGeometry g = ComputeLake(800, lake.lakeHeight.ScaledValue(), lake.tintOpacity.ScaledValue(),
                                       lake.tintFade.ScaledValue(), lake.shoreBlur.Value());
    EXPECT_NEAR(g.shoreY, c.shoreY, 1e-3f) << c.lakeHeight;
    EXPECT_NEAR(g.shoreV, c.shoreV, 1e-6f) << c.lakeHeight;
    EXPECT_NEAR(g.bottomV, c.bottomV, 1e-6f) << c.lakeHeight;
    // The two alphas depend on the tint settings, not on the lake's height, so they are the same
    // in each row.
    EXPECT_EQ(g.bottomAlpha, 63) << c.lakeHeight;
    EXPECT_EQ(g.shoreAlpha, 26) << c.lakeHeight;
    // At 100 the shore coincides with the bottom edge and there is no band to blur.
    EXPECT_EQ(g.shoreBand, c.lakeHeight == 100 ? 0.0f : 7.0f) << c.lakeHeight;
  }
}

// The matrix turns by 4.5 radians per unit of clock, so pi / 4.5 is a half turn and flips the sign
// of the diagonal.
TEST(LakeLayer, BumpMatrixTurns) {
  const struct {
    float clock;
    std::array<float, 4> m;
  } kCases[] = {{0, {0.04f, 0, 0, 0.04f}}, {3.14159265f / 4.5f, {-0.04f, 0, 0, -0.04f}}};
  for (const auto& c : kCases) {
    const auto m = LakeBumpMatrix(c.clock);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(m[i], c.m[i], 1e-6f) << c.clock << " " << i;
  }
}

// 49 and 50 check that the scale joins up where it bends: below 50 each unit adds 0.0018, so 0.9 +
// 49 x 0.0018 = 0.9882, while the whole upper half adds only 0.009.
TEST(WaterRings, Damping) {
  const struct {
    uint32_t value;
    float damping;
  } kCases[] = {{0, 0.9f}, {49, 0.9882f}, {50, 0.99f}, {100, 0.999f}};
  for (const auto& c : kCases) EXPECT_NEAR(RingDamping(c.value), c.damping, 1e-6f) << c.value;
}

TEST(WaterRings, GridSizes) {
  const struct {
    float ratio;
    uint32_t columnDetail, rowDetail, nx, ny;
    float a;
  } kCases[] = {{0.75f, 0, 0, 128, 96, 40}, {0.625f, 0, 0, 128, 80, 48}, {0.75f, 100, 100, 170, 384, 40},
                {4.0f, 0, 0, 128, 512, 7.5f}};
  for (const auto& c : kCases) {
    RippleSurface s;
    s.Resize(c.ratio, c.columnDetail, c.rowDetail);
    EXPECT_EQ(s.Columns(), c.nx) << c.ratio << " " << c.columnDetail;
    EXPECT_EQ(s.Rows(), c.ny) << c.ratio << " " << c.columnDetail;
    EXPECT_FLOAT_EQ(s.Width(), c.a);
    // Indices are 16 bits wide, so a grid can have at most 65536 vertices. The 128 x 512 row meets
    // that limit exactly.
    EXPECT_LE(s.Columns() * s.Rows(), 65536u);
    const std::vector<uint16_t> strip = RingStripIndices(s.Columns(), s.Rows());
    EXPECT_LE(strip.size(), size_t{2} * s.Columns() * s.Rows());
    // Every vertex is used and none lies outside the grid.
    std::vector<bool> used(size_t{s.Columns()} * s.Rows());
    for (uint16_t i : strip) {
      // An ASSERT, since the next line would write outside the vector with a bad index.
      ASSERT_LT(i, used.size());
      used[i] = true;
    }
    EXPECT_EQ(std::count(used.begin(), used.end(), false), 0);
  }
}

TEST(WaterRings, DropIntervals) {
  const struct {
    uint32_t rate;
    float clocks[4];
    bool drops[4];
  } kCases[] = {{30, {0, 2.0f, 2.01f, 4.0f}, {false, false, true, false}},
                {0, {0, 100, 1000, 1e6f}, {false, false, false, false}},
                {60, {0, 1.5f, 1.0f, 2.01f}, {false, true, false, true}}};  // the clock going back resets it
  for (const auto& c : kCases) {
    QV_WaterRingLight layer;
    layer.dropRate.SetValue(c.rate);
    // DropDue remembers the last drop, so the clocks must be passed in order. The interval is 60 /
    // rate seconds and must be exceeded: at rate 30, 2.0 is not due but 2.01 is, and 4.0 is then
    // only 1.99 later.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(layer.DropDue(c.clocks[i]), c.drops[i]) << c.rate << " step " << i;
  }
}

TEST(WaterRings, RefractionTableEntryZero) {
  const auto table = BuildRefractionTable();
  // Grazing view: sin = 1, refracted sin = 1 / 1.333 (≈ 0.75).
  EXPECT_NEAR(table[0].scale, 1.333 * std::cos(std::asin(1 / 1.333)), 1e-6);
  EXPECT_NEAR(table[0].scale, 0.8819f, 1e-3f);
  EXPECT_NEAR(table[0].bend, -1 / 1.333, 1e-6);
  // The top byte is the alpha, nearly opaque at the grazing entry; the last entry, 255, is zero in
  // all four bytes.
  EXPECT_EQ(table[0].colour >> 24, 253u);
  EXPECT_EQ(table[0].colour & 0x00FFFFFFu, 0u);
  EXPECT_EQ(table[255].colour, 0u);
}

TEST(WaterRings, ADropSpreadsAsARingAndDiesAway) {
  CrtSrand(1);
  RippleSurface s;
  s.Resize(0.75f, 0, 0);
  s.Drop(0.45f);
  float energy0 = 0;
  // Enough steps for the ring to spread while it still carries measurable height; the sum of
  // absolute heights stands in for its energy.
  for (int i = 0; i < 40; ++i) s.Step();
  for (uint32_t j = 0; j < s.Rows(); ++j)
    for (uint32_t i = 0; i < s.Columns(); ++i) energy0 += std::fabs(s.Height(i, j));
  EXPECT_GT(energy0, 0.01f);
  for (int i = 0; i < 4000; ++i) s.Step();
  float energy1 = 0;
  for (uint32_t j = 0; j < s.Rows(); ++j)
    for (uint32_t i = 0; i < s.Columns(); ++i) {
      energy1 += std::fabs(s.Height(i, j));
      if (i == 0 || j == 0) {
        EXPECT_NEAR(s.Height(i, j), 0.0f, 1e-6f);  // zeroed, then moved by the mean
      }
    }
  // Relative to the earlier sum, so the check doesn't depend on how strong the drop was.
  EXPECT_LT(energy1, energy0 * 0.1f);
}

}  // namespace
}  // namespace lumen
