// Picture positions, the projection and the camera.
#include <gtest/gtest.h>

#include "platform/crt_rand.h"
#include "platform/d3dx_math.h"
#include "scene/camera.h"
#include "scene/picture_placement.h"

namespace lumen {
namespace {

// Tests the geometry that carries a picture from its own pixels to the screen: a fit that centres
// it, a mode matrix applied before that fit, a projection to clip space, the bars around the
// picture, and a camera ahead of the whole chain. Points go through the matrices and are compared
// with places worked out by hand. The moving camera needs its calls in order: switch it on, reset
// it, seed the generator, then advance it by clock values.
D3DXVECTOR3 Through(const D3DXMATRIX& m, float x, float y) {
  D3DXVECTOR3 in{x, y, 0}, out;
  D3DXVec3TransformCoord(&out, &in, &m);
  return out;
}

// D3DX treats points as row vectors, so the left factor acts first: the mode works in picture
// pixels, then the fit moves the result onto the screen. Swapped, the mode would scale about the
// wrong point.
D3DXMATRIX ModeThenFit(const PicturePlacement& p) {
  D3DXMATRIX m;
  D3DXMatrixMultiply(&m, &p.mode, &p.fit);
  return m;
}

TEST(PicturePlacement, WidePictureOnASquareScreen) {
  // A 1000 × 500 picture on a 1000 × 1000 screen.
  struct Case {
    PicturePosition mode;
    D3DXVECTOR3 topLeft, bottomRight, centre;
  };
  // Fill, traced for the top left corner: scaling by 2 about the picture's centre (500, 250) takes
  // (0, 0) to (-500, -250), and the fit's offset of 250 brings that to (-500, 0). For this picture
  // Capture gives the same corners as Stretch.
  const Case cases[] = {
      {kFit, {0, 250, 0}, {1000, 750, 0}, {500, 500, 0}},
      {kFill, {-500, 0, 0}, {1500, 1000, 0}, {500, 500, 0}},
      {kStretch, {0, 0, 0}, {1000, 1000, 0}, {500, 500, 0}},
      {kCapture, {0, 0, 0}, {1000, 1000, 0}, {500, 500, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    PicturePlacement p = ComputePlacement(1000, 1000, 1000, 500, c.mode);
    // These four values are the same for each mode: they describe the fitted picture, and the mode
    // shows only in its own matrix.
    EXPECT_FLOAT_EQ(p.x0, 0);
    EXPECT_FLOAT_EQ(p.y0, 250);
    EXPECT_FLOAT_EQ(p.fittedWidth, 1000);
    EXPECT_FLOAT_EQ(p.fittedHeight, 500);
    const D3DXMATRIX m = ModeThenFit(p);
    for (auto [in, expected] : {std::pair{D3DXVECTOR3{0, 0, 0}, c.topLeft},
                                std::pair{D3DXVECTOR3{1000, 500, 0}, c.bottomRight},
                                std::pair{D3DXVECTOR3{500, 250, 0}, c.centre}}) {
      D3DXVECTOR3 out = Through(m, in.x, in.y);
      EXPECT_NEAR(out.x, expected.x, 1e-3f);
      EXPECT_NEAR(out.y, expected.y, 1e-3f);
    }
  }
  // Fill scales 2 about the centre, Stretch (1, 2).
  EXPECT_FLOAT_EQ(ComputePlacement(1000, 1000, 1000, 500, kFill).mode.m[0][0], 2.0f);
  EXPECT_FLOAT_EQ(ComputePlacement(1000, 1000, 1000, 500, kStretch).mode.m[0][0], 1.0f);
  EXPECT_FLOAT_EQ(ComputePlacement(1000, 1000, 1000, 500, kStretch).mode.m[1][1], 2.0f);
}

TEST(PicturePlacement, TallPictureAndProjection) {
  // The picture fits at scale 1, so x0 is half the spare width: (1600 - 600) / 2 = 500.
  PicturePlacement p = ComputePlacement(1600, 900, 600, 900, kFit);
  EXPECT_FLOAT_EQ(p.fittedHeight, 900);
  EXPECT_FLOAT_EQ(p.fittedWidth, 600);
  EXPECT_FLOAT_EQ(p.x0, 500);
  // Screen pixels map to clip space with y growing downwards.
  D3DXVECTOR3 topLeft = Through(p.projection, 0, 0), bottomRight = Through(p.projection, 1600, 900);
  EXPECT_NEAR(topLeft.x, -1, 1e-6f);
  EXPECT_NEAR(topLeft.y, 1, 1e-6f);
  EXPECT_NEAR(bottomRight.x, 1, 1e-6f);
  EXPECT_NEAR(bottomRight.y, -1, 1e-6f);
  BorderBar bars[4];
  // The bars are computed from the picture size alone. The outer edges checked here lie 3 x 900 =
  // 2700 beyond the picture: 0 - 2700 and 900 + 2700 = 3600.
  ComputeBorderBars(600, 900, bars);
  EXPECT_FLOAT_EQ(bars[0].x0, -2700);
  EXPECT_FLOAT_EQ(bars[3].y1, 3600);
}

// Only bars with an area are drawn; a picture of no height or width leaves
// the bars along that side without one.
TEST(PicturePlacement, BorderBarsHaveAreaOnlyBesideARealSide) {
  struct Case {
    float pw, ph;
    bool area[4];  // left, right, below, above
  };
  // Without height the two side bars lose their area. Without width all four keep theirs, so the
  // other two must reach sideways past the picture.
  const Case cases[] = {{600, 900, {true, true, true, true}},
                        {600, 0, {false, false, true, true}},
                        {0, 900, {true, true, true, true}},
                        {0, 0, {false, false, false, false}}};
  for (const auto& c : cases) {
    BorderBar bars[4];
    ComputeBorderBars(c.pw, c.ph, bars);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(bars[i].HasArea(), c.area[i]) << c.pw << "x" << c.ph << " bar " << i;
  }
}

TEST(Camera, OffMeansIdentity) {
  QVM_Camera camera;
  camera.Reset();
  PicturePlacement p = ComputePlacement(1920, 1080, 1000, 500, kFill);
  // Whatever the clock says, a camera that is off must give the exact identity, so the comparison
  // has no tolerance.
  for (float clock : {0.0f, 3.0f, 100.0f}) {
    float z, px, py;
    camera.Update(clock, &z, &px, &py);
    EXPECT_EQ(CameraTransform(p, 1000, 500, z, px, py), D3DXMATRIX{});
  }
}

TEST(Camera, ZoomsAboutTheCentreAndKeepsItsSegments) {
  PicturePlacement p = ComputePlacement(1000, 1000, 1000, 500, kFit);
  // The camera is the first factor below and so works in picture pixels: zooming by 1.2 leaves the
  // centre (500, 250) in place, and the fit takes it to (500, 500).
  D3DXMATRIX cam = CameraTransform(p, 1000, 500, 1.2f, 0, 0);
  D3DXMATRIX all, modeFit = ModeThenFit(p);
  D3DXMatrixMultiply(&all, &cam, &modeFit);
  D3DXVECTOR3 centre = Through(all, 500, 250);
  EXPECT_NEAR(centre.x, 500, 1e-3f);
  EXPECT_NEAR(centre.y, 500, 1e-3f);

  QVM_Camera camera;
  camera.cameraAnimation.SetValue(1);
  camera.Reset();
  // A fixed seed before the first update makes the camera's random choices repeat from run to run.
  CrtSrand(1);
  float z, px, py;
  camera.Update(0.0f, &z, &px, &py);  // the first step starts a segment at once
  EXPECT_FLOAT_EQ(z, 1.2f);
  const float end = camera.segmentEnd;
  ASSERT_GT(end, 0.0f);
  const float start = camera.segmentStart;
  // Speed 1: the camera clock follows the clock in steps of at most 0.2 s.
  float clock = 0;
  // Stops while another 0.1 s would still reach the segment end, so no update in the loop may
  // start a new segment and segmentStart can be compared exactly.
  while (camera.panSpeed.Clock() + 0.1f < end) {
    clock += 0.1f;
    camera.Update(clock, &z, &px, &py);
    ASSERT_EQ(camera.segmentStart, start);
    ASSERT_GE(px, -1.0f);
    ASSERT_LE(px, 1.0f);
  }
  // Landing exactly on the segment end starts the next segment (>=).
  camera.segmentEnd = camera.panSpeed.Clock() + 0.05f;
  // The segment end was just moved to 0.05 s ahead of the camera clock, and this step covers that
  // same distance.
  camera.Update(clock + 0.05f, &z, &px, &py);
  EXPECT_NEAR(camera.segmentStart, clock + 0.05f, 1e-4f);
  const float pause = camera.segmentEnd - camera.segmentStart;
  // Two kinds of segment pass: one of 0.5 s, with a tolerance as it is a difference of floats, or
  // one of 5 to 7 s.
  EXPECT_TRUE(std::abs(pause - 0.5f) < 1e-4f || (pause >= 5.0f && pause <= 7.0f)) << pause;
}

}  // namespace
}  // namespace lumen
