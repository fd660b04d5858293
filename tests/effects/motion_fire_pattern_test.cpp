// Motion, fire, cloud and pattern members: the values they pass to their
// effects in the cases worth knowing, read through a recording effect.
#include <gtest/gtest.h>

#include <cmath>

#include "effects/background_copy.h"
#include "effects/bend_fx.h"
#include "effects/cloud_fx.h"
#include "effects/effect_harness.h"
#include "effects/expand_fx.h"
#include "effects/fire_fx.h"
#include "effects/move_fx.h"
#include "effects/pattern_brush.h"
#include "effects/radial_wave_fx.h"
#include "effects/rotation_fx.h"
#include "platform/d3dx_math.h"

namespace lumen {
namespace {

using testing::EffectHarness;
using testing::Expectation;
using testing::ExpectRecorded;
using testing::FxMaker;
using testing::Make;
using testing::RecordingEffect;

// Drives single effects to a chosen effect time and compares the values they hand over with
// numbers worked out by hand. EdgeCases runs a table: a maker sets up the effect, Prepare gives it
// resources and a recorder, RunTo sets the clock, and Render makes the calls to be compared. The
// other two tests look at state the table cannot show: which pattern frame is current over a
// series of updates, and the mesh and matrix fire draws with.
constexpr float kPi = 3.14159265f;

// One row of the table. tau is the effect time at the draw, and expected names just the variables
// the row is about. A row that must not draw has an empty technique and 0 draws.
struct Case {
  const char* what;
  FxMaker make;
  float tau;
  std::vector<Expectation> expected;
  const char* technique;
  size_t draws = 1;
  uint32_t patternWidth = 0, patternHeight = 0;  // a pattern picture given after the resources
};

class MotionFirePattern : public EffectHarness {};

TEST_F(MotionFirePattern, EdgeCases) {
  MakeLayer(1920, 1080);
  // The raw amounts count ten-thousandths. The shift runs against the direction: at sin 1 and
  // angle 0 it is -a = -0.005, on the way back +b = 0.001. Angle 90 points to y = -1, so the shift
  // becomes y = +0.005.
  auto move = [](uint32_t angle) {
    return Make<QV_MoveFX>([angle](QV_MoveFX& m) {
      m.amount.SetValue(50);        // a = 0.005
      m.returnAmount.SetValue(10);  // b = 0.001
      m.directionAngle.SetValue(angle);
    });
  };
  // The triangle runs from -b = -0.1 at 0 to a = 0.2 at pi, so halfway it is 0.05. Positive values
  // go to the first component of amplitude, the size of negative ones to the second. The center
  // becomes 480 / 1920 = 270 / 1080 = 0.25.
  auto expand = Make<QV_ExpandFX>([](QV_ExpandFX& e) {
    e.expandAmount.SetValue(40);    // a = 0.2
    e.contractAmount.SetValue(20);  // b = 0.1
    e.center.SetValue({480, 270, 0});
  });
  // With k = 1 there is no stretching, so a tilt of 30 must leave a plain rotation. Reversing
  // changes the sign of both sines.
  auto rotation = [](uint32_t tilt, int32_t reverse) {
    return Make<QV_RotationFX>([=](QV_RotationFX& r) {
      r.aspect.SetValue(1000);  // k = 1
      r.tilt.SetValue(tilt);
      r.reverse.SetValue(reverse);
      r.center.SetValue({960, 540, 0});
    });
  };
  // The pattern repeats 1920 / 256 = 7.5 times across and 1080 / 128 = 8.4375 times down;
  // mirroring negates the first number. The offsets are percentages, with x negated: 25 gives
  // -0.25 and 10 gives 0.1.
  auto pattern = [](int32_t flipX) {
    return Make<QV_PatternBrush>([flipX](QV_PatternBrush& p) {
      p.flipX.SetValue(flipX);
      p.offsetX.SetValue(25);
      p.offsetY.SetValue(10);
    });
  };
  // At pi / 2 the swing is at its peak, so Angle is the whole c = 0.1. The center is 960 / 1920 =
  // 0.5 across and 1080 / 1080 = 1 down.
  auto bend = Make<QV_BendFX>([](QV_BendFX& b) {
    b.bendA.SetValue(50);  // c = 0.1
    b.bendB.SetValue(25);  // d = 0.05
    b.bend.SetValue(50);
    b.center.SetValue({960, 1080, 0});
    b.quad.corners[3].SetValue({1920, 1080, 0});
  });
  const Case cases[] = {
      {"move at sin 1", move(0), kPi / 2, {{"Direction", {-0.005f, 0}}}, "Main"},
      {"move at sin -1", move(0), 3 * kPi / 2, {{"Direction", {0.001f, 0}}}, "Main"},
      {"move upwards (90)", move(90), kPi / 2, {{"Direction", {0, 0.005f}}}, "Main"},
      {"expand, triangle at 0", expand, 0, {{"amplitude", {0, 0.1f}}, {"center", {0.25f, 0.25f}}}, "Main"},
      {"expand, triangle at pi", expand, kPi, {{"amplitude", {0.2f, 0}}}, "Main"},
      {"expand, triangle at pi/2", expand, kPi / 2, {{"amplitude", {0.05f, 0}}}, "Main"},
      {"radial wave, defaults", Make<QV_RadialWaveFX>([](QV_RadialWaveFX& r) { r.center.SetValue({960, 540, 0}); }),
       10, {{"bg_scale_factor", {1, 0.5625f}}, {"frequency", {166.667f}, 2e-2f}, {"amplitude", {0.0125f}},
            {"time", {-0.8f}}, {"center", {0.5f, 0.5f}}}, "Main"},
      {"radial wave outward", Make<QV_RadialWaveFX>([](QV_RadialWaveFX& r) { r.outward.SetValue(1); }), 10,
       {{"time", {0.8f}}}, "Main"},
      {"rotation, tilt 0, k 1", rotation(0, 0), 0.7f,
       {{"coord_transf", {std::cos(0.7f), std::sin(0.7f), -std::sin(0.7f), std::cos(0.7f)}},
        {"offset", {-0.5f, -0.5f}}, {"mix_color", {1, 1, 1, 1}}}, "Main"},
      {"rotation reversed, tilted", rotation(30, 1), 0.7f,
       {{"coord_transf", {std::cos(0.7f), -std::sin(0.7f), std::sin(0.7f), std::cos(0.7f)}}}, "Main"},
      {"rotation of a new object (aspect 0) turns without stretching",
       Make<QV_RotationFX>([](QV_RotationFX&) {}), 0.5f,
       {{"coord_transf", {std::cos(0.5f), std::sin(0.5f), -std::sin(0.5f), std::cos(0.5f)}}}, "Main"},
      {"fire with the defaults", Make<QV_FireFX>([](QV_FireFX&) {}), 1.0f,
       {{"Density", {0}}, {"Brightness", {0.15f}}, {"ColorK1", {1, 0, 0}}, {"ColorK2", {0, 1, 0}},
        {"c11", {0, 1.3f}}, {"c12", {0, 2.1f}}, {"c13", {0, 2.3f}}, {"bg_scale_factor", {1, 1}}}, "Main"},
      {"fire ignores whole layer for its technique", Make<QV_FireFX>([](QV_FireFX& f) { f.wholeLayer.SetValue(1); }),
       0, {}, "Main"},
      {"pattern 256 x 128 on 1920 x 1080", pattern(0), 0,
       {{"scale", {2, 1}}, {"coord_transf", {7.5f, 0, 0, 8.4375f}}, {"offset", {-0.25f, 0.1f}},
        {"mix_color", {1, 1, 1, 0}}}, "Main", 1, 256, 128},
      {"pattern mirrored", pattern(1), 0, {{"coord_transf", {-7.5f, 0, 0, 8.4375f}}}, "Main", 1, 256, 128},
      {"pattern without a picture", Make<QV_PatternBrush>([](QV_PatternBrush&) {}), 0,
       {{"mix_color", {1, 1, 1, 0}}}, "", 0},
      {"background copy", Make<QV_BackgroundCopy>([](QV_BackgroundCopy& b) {
         // The shifts are taken relative to the picture: 96 / 1920 = 0.05 and -54 / 1080 = -0.05.
         // The x flag adds a whole 1, giving 1.05.
         b.sourceRect.fifth.SetValue(96);
         b.sourceRect.sixth.SetValue(-54);
         b.offsetFlagX.SetValue(1);
       }),
       0, {{"offset", {1.05f, -0.05f}}}, "Main"},
      {"bend at its peak", bend, kPi / 2, {{"Angle", {0.1f}}, {"Bend", {1}}, {"Center", {0.5f, 1}},
                                           {"Scale", {1.7777778f, 1, 0.5625f, 1}}}, "Main"},
      {"cloud perspective", Make<QV_CloudFX>([](QV_CloudFX& c) {
         c.perspective.depthScale.SetValue(50);   // b = 2
         c.perspective.heightScale.SetValue(4);   // c = 1
         c.perspective.shiftZ.SetValue(30);       // z = 0.3
         c.perspective.flipV.SetValue(1);
         // The lowest byte is red: 0xFF gives 1, 0x80 gives green 128 / 255, and blue is 0.
         c.colorK1.SetValue(0x000080FF);
         // 180 degrees is the direction (-1, 0). Velocity runs against it and grows with the
         // clock, so at tau 2 it is (2, 0).
         c.directionAngle.SetValue(180);
         c.quad.corners[1].SetValue({0, 540, 0});
         c.quad.corners[2].SetValue({960, 0, 0});
         // The quad covers half the picture each way, hence the factors 0.5 in mask_tex_shift.
         c.quad.corners[3].SetValue({960, 540, 0});
       }),
       2, {{"PX_Transform", {0.5f}}, {"PY_TransformH", {1.5f}}, {"PY_TransformZ", {1}},
           {"tex_shift", {1, -1, -0.3f, 1}}, {"ColorK1", {1, 128 / 255.0f, 0}}, {"Velocity", {2, 0}},
           {"mask_tex_shift", {0.5f, 0, 0.5f, 0}}, {"Scale", {1.7777778f / 0.4f, 2.5f}}}, "Main"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto fx = c.make();
    auto recorder = std::make_shared<RecordingEffect>();
    Prepare(*fx, recorder);
    // The null texture is enough, since the expected values depend on the given size alone. The
    // cast relies on pattern rows being the ones that set a height.
    if (c.patternHeight) static_cast<QV_PatternBrush&>(*fx).SetFrames({nullptr}, {}, c.patternWidth, c.patternHeight);
    // Replaces the speed, so one set by a maker would be lost. For tau 10 the rate is 100, and one
    // step of 0.1, below the clock's cut of 0.2, reaches it exactly.
    RunTo(scene_, *fx, c.tau);
    fx->Render(scene_, *layer_);
    ExpectRecorded(*recorder, c.expected);
    EXPECT_EQ(recorder->TechniqueAtDraw(), c.technique);
    EXPECT_EQ(recorder->Draws(), c.draws);
  }
}

TEST_F(MotionFirePattern, PatternFramesSwitchOnlyAfterMoreThanTheirDuration) {
  MakeLayer(64, 64);
  QV_PatternBrush fx;
  fx.speed.SetScale(1.0f, 0.0f);
  fx.speed.SetValue(1);
  // Two frames of half a second each; the textures may be null because just the index is read.
  fx.SetFrames({nullptr, nullptr}, {0.5f, 0.5f}, 16, 16);
  const struct {
    float time;
    uint32_t frame;
  } steps[] = {{0.0f, 0},   {0.125f, 0}, {0.25f, 0}, {0.375f, 0}, {0.5f, 0}, {0.625f, 1},
               {0.75f, 1},  {1.0f, 1},   {1.125f, 1}, {1.25f, 0}, {0.125f, 0}};
  // At exactly 0.5 frame 0 still shows, and 0.625 brings frame 1. Its duration counts from that
  // update, not from 0.5, so it is still there at 1.125 and gives way to frame 0 at 1.25. The last
  // step goes back in time and must not switch.
  for (const auto& s : steps) {
    fx.Update(scene_, s.time);
    EXPECT_EQ(fx.CurrentFrameIndex(), s.frame) << "at " << s.time;
  }
}

TEST_F(MotionFirePattern, FireDrawsItsOwnGridWithTheLayersTransforms) {
  MakeLayer(1920, 1080);
  QV_FireFX fx;
  fx.patternScale.SetValue(50);  // P = 0.5: the pattern twice across
  fx.quad.corners[1].SetValue({0, 100, 0});
  fx.quad.corners[2].SetValue({200, 0, 0});
  fx.quad.corners[3].SetValue({200, 100, 0});
  auto recorder = std::make_shared<RecordingEffect>();
  Prepare(fx, recorder);
  // The mesh is there after Prepare, before the first Update, so the quad and the pattern scale
  // are set ahead of it.
  ASSERT_EQ(fx.QuadMesh().Columns(), 8u);
  // 1 / P = 2 repeats span the width of 200. The height of 100 is half of that and gets one
  // repeat, so the pattern keeps its proportions.
  EXPECT_FLOAT_EQ(fx.QuadMesh().Vertices().back().u, 2.0f);
  EXPECT_FLOAT_EQ(fx.QuadMesh().Vertices().back().v, 1.0f);
  fx.Update(scene_, 0.0f);
  fx.Render(scene_, *layer_);
  // WorldViewProj takes the picture's corner (1920, 1080) where the layer's
  // projection puts it.
  D3DXMATRIX wvp;
  // 64 bytes are the 16 floats of a 4 x 4 matrix, copied row by row as D3DXMATRIX stores them.
  std::memcpy(&wvp.m[0][0], recorder->Last("WorldViewProj")->values.data(), 64);
  D3DXMATRIX expected = layer_->PictureTransform(scene_);
  // D3DX multiplies row vectors from the left, so the picture transform comes first and the
  // projection second; swapped, the product would differ.
  D3DXMatrixMultiply(&expected, &expected, &scene_.view.placement.projection);
  for (int r = 0; r < 4; ++r)
    for (int col = 0; col < 4; ++col) EXPECT_NEAR(wvp(r, col), expected(r, col), 1e-5f);
}

}  // namespace
}  // namespace lumen
