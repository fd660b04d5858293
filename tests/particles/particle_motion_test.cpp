// The motion rules of the particle systems, frame by frame on a 800 x 600
// scene, with the random sequences checked where the rules fix their order.
#include <gtest/gtest.h>

#include <cmath>

#include "particles/fish_constructor.h"
#include "particles/flow_constructor.h"
#include "particles/fog_constructor.h"
#include "particles/grass_constructor.h"
#include "particles/lighting_constructor.h"
#include "particles/stat_obj_constructor.h"
#include "platform/crt_rand.h"

namespace lumen {
namespace {

constexpr float kW = 800, kH = 600;

// Also restarts the generator, so every test sees the same draws in any order.
void Place(QV_ParticleSystemCtrl& d, uint32_t size = 40) {
  CrtSrand(1);
  d.sceneWidth = kW;
  d.sceneHeight = kH;
  // The default size of 40 gives the fish half extents of 20, and the positions chosen in the edge
  // cases below are counted from that.
  d.particleSize.SetValue(size);
}

// A particle as the live object makes it.
Particle Spawn(QV_ParticleSystemCtrl& d) {
  Particle p;
  // The reset and the life values come first and the type's own initialisation last, so what
  // InitParticle places or draws is what the tests see. These calls may use up random values,
  // which is why tests that check draws seed again after spawning.
  d.ParticleReset(p);
  d.LifeReset(p);
  d.InitParticle(p);
  return p;
}

// Seeds the generator so that its first value has the wanted parity.
uint32_t SeedWithFirstParity(bool odd) {
  // Tries seeds from 1 upwards until the first value is odd or even as asked. The second CrtSrand
  // puts that first value back, since testing it has used it up; a caller can then draw it once
  // more to step past it and work out the values that follow.
  for (uint32_t seed = 1;; ++seed) {
    CrtSrand(seed);
    if (((CrtRand() & 1) != 0) == odd) {
      CrtSrand(seed);
      return seed;
    }
  }
}

TEST(FishMotion, InitDrawsSpeedsFirstThenThePlace) {
  QV_FishConstructor fish;
  Place(fish);
  Particle p;
  fish.ParticleReset(p);
  // Expected values are made by replaying the generator: seed, draw in the order the rule fixes,
  // seed again with the same number, then run the code. If InitParticle drew the place before the
  // speeds, or drew one value more in between, these comparisons would fail.
  CrtSrand(77);
  const float r1 = static_cast<float>(CrtRand()), r2 = static_cast<float>(CrtRand());
  const float x = RandomRange(0, kW), y = RandomRange(0, kH);
  CrtSrand(77);
  fish.InitParticle(p);
  // A raw draw of 0 maps to -80 and the largest, 32767, to +80; the vertical speed does the same
  // with 50. The comparison is exact, so the formula must stay in this form: regrouping the float
  // operations could change the last bit.
  EXPECT_EQ(p.velocity.x, -80 + r1 / 32767.0f * 2 * 80);
  EXPECT_EQ(p.velocity.y, -50 + r2 / 32767.0f * 2 * 50);
  EXPECT_EQ(p.position.x, x);
  EXPECT_EQ(p.position.y, y);
  // The picture faces right: a fish heading left is mirrored.
  EXPECT_EQ(p.halfWidth < 0, p.velocity.x < 0);
  EXPECT_EQ(std::fabs(p.halfWidth), 20.0f);
}

// A fish is judged by its sides, not its centre. At x = -10 its right side is at 10 and still
// shows, so it swims on; at -21 the right side is at -1 and it turns. Top and bottom act on touch:
// at y = 15 the upper side is at -5, and at 585 the lower side is at 605, past 600.
TEST(FishMotion, TurnsOnlyOnceFullyOutsideAndBouncesOffTopAndBottom) {
  struct Case {
    const char* what;
    float x, y, vx, vy;
    float expectVx, expectVy;
  };
  // Half extents 20 x 20; the motion step is 0, so the fish stays where it is put.
  const Case cases[] = {
      {"half out on the left keeps going", -10, 300, -30, 5, -30, 5},
      {"fully out on the left turns", -21, 300, -30, 5, 30, 5},
      {"half out on the right keeps going", 810, 300, 30, 5, 30, 5},
      {"fully out on the right turns", 821, 300, 30, 5, -30, 5},
      {"touching the top goes down at once", 400, 15, 10, -20, 10, 20},
      {"touching the bottom goes up", 400, 585, 10, 20, 10, -20},
      {"inside nothing changes", 400, 300, -10, -20, -10, -20},
  };
  QV_FishConstructor fish;
  Place(fish);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Particle p = Spawn(fish);
    p.position = {c.x, c.y, 0};
    p.velocity = {c.vx, c.vy, 0};
    // The half width carries the heading in its sign, so it has to agree with the velocity before
    // the step. Otherwise the cases without a turn would fail the mirror check further down.
    p.halfWidth = std::copysign(20.0f, c.vx);
    p.halfHeight = 20;
    fish.MoveParticle(p);
    EXPECT_EQ(p.velocity.x, c.expectVx);
    EXPECT_EQ(p.velocity.y, c.expectVy);
    EXPECT_EQ(p.halfWidth < 0, c.expectVx < 0) << "the sprite faces the way it swims";
  }
}

TEST(FishMotion, WandersOnTheUnscaledClockEvenWhenPaused) {
  QV_FishConstructor fish;
  Place(fish);
  for (bool odd : {false, true}) {
    SCOPED_TRACE(odd ? "odd: a new speed" : "even: the same speed");
    Particle p = Spawn(fish);
    p.position = {400, 300, 0};
    p.velocity = {-30, 10, 0};
    // The step of 0 stops movement while lastMotionClock stands 1.5 after the last event, so a
    // wander decision is due although nothing moves. Both parities record the event at 1.5, but an
    // odd draw alone changes the speed.
    fish.motionStep = 0;  // paused time
    fish.lastMotionClock = 1.5f;
    p.lastEventTime = 0;
    const uint32_t seed = SeedWithFirstParity(odd);
    // Steps past the parity draw, so that the next two values are the ones MoveParticle uses for
    // the new speeds. The horizontal one gives its size only: copysign keeps the old heading, here
    // to the left.
    CrtRand();
    const float vx = std::copysign(RandomRange(-80, 80), -30.0f), vy = RandomRange(-50, 50);
    CrtSrand(seed);
    fish.MoveParticle(p);
    EXPECT_EQ(p.lastEventTime, 1.5f);
    EXPECT_EQ(p.velocity.x, odd ? vx : -30);
    EXPECT_EQ(p.velocity.y, odd ? vy : 10);
    // Even the fish with a new speed stays at 400, because distance is speed times the step of 0.
    EXPECT_EQ(p.position.x, 400);
  }
}

TEST(BirdMotion, SlowBirdsSpeedUpKeepingTheirHeading) {
  struct Case {
    float vx, vy;
    bool xRaised;
    float expectVy;
  };
  // The limits are 0.7 of the top speeds: 56 sideways and 35 vertically. In the first case 10 is
  // below 56 and is drawn anew, while -5 is below 35 in size and becomes 35 - 2.14, about 32.86.
  // The speeds 40, 70 and -45 are past their limits and stay as they are.
  const Case cases[] = {
      {10, -5, true, 0.7f * 50 + -5 * 0.3f / 0.7f},
      {-10, 40, true, 40},
      {70, -45, false, -45},
  };
  QV_BirdConstructor bird;
  Place(bird);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vx);
    Particle p = Spawn(bird);
    p.position = {400, 300, 0};
    p.velocity = {c.vx, c.vy, 0};
    bird.motionStep = 0;
    CrtSrand(5);
    // The raised sideways speed is the first draw after seeding, between 56 and 80, and takes the
    // sign of the old one. The vertical speed comes from a formula without a draw.
    const float raised = RandomRange(0.7f * 80, 80);
    CrtSrand(5);
    bird.MoveParticle(p);
    EXPECT_EQ(p.velocity.y, c.expectVy);
    EXPECT_EQ(p.velocity.x, c.xRaised ? std::copysign(raised, c.vx) : c.vx);
    EXPECT_GE(std::fabs(p.velocity.x), 0.7f * 80);
  }
}

TEST(GhostMotion, HiddenGhostsAreReplacedAndFadeInAtFreshPlaces) {
  QV_GhostConstructor ghost;
  Place(ghost);
  ghost.timeline->appearanceMode.SetValue(2);
  // With this interval the ghost is hidden at clock 0.5, and at 1.5 it is halfway through a
  // fade-in that runs from 1 to 2. Both moments are used below, one for the replacement and one
  // for the movement.
  ASSERT_TRUE(ghost.timeline->AddInterval({1, 5, 2, 4}));
  Particle p = Spawn(ghost);
  ghost.timeline->Advance(0);
  ghost.timeline->Advance(0.5f);  // hidden
  ASSERT_EQ(ghost.timeline->CurrentStateCode(), 1);
  ghost.motionStep = 0.1f;
  p.position = {400, 300, 0};
  CrtSrand(9);
  // Two values are stepped over before the place is drawn, the same order as in the fish
  // initialisation, where two speeds come before x and y. A hidden ghost is therefore set up anew,
  // not just moved.
  CrtRand();
  CrtRand();
  const float x = RandomRange(0, kW), y = RandomRange(0, kH);
  CrtSrand(9);
  ghost.MoveParticle(p);
  EXPECT_EQ(p.position.x, x);
  EXPECT_EQ(p.position.y, y);
  EXPECT_EQ(p.alpha, 0);
  EXPECT_EQ(p.color >> 24, 0u);

  ghost.timeline->Advance(1.5f);  // half faded in: the ghost moves on from where it is
  const D3DXVECTOR3 before = p.position;
  // Once the ghost is visible it must not be placed again: it advances by its velocity times the
  // step of 0.1. Half of the byte 127 is 63.5, which is cut to 63 in the colour's top byte.
  ghost.MoveParticle(p);
  EXPECT_FLOAT_EQ(p.position.x, before.x + p.velocity.x * 0.1f);
  EXPECT_FLOAT_EQ(p.alpha, 0.5f);
  // transparency 50 gives the byte 127; half of it.
  EXPECT_EQ(p.color >> 24, 63u);
}

TEST(FogMotion, ZeroRateKeepsEachPuffsAlphaWithinItsRange) {
  struct Case {
    float start, expect;
  };
  // A start of 0.1 lies below the range and is lifted to its lower end, 0.2. The other two already
  // lie inside and must come through all 50 frames without drifting, as a rate of 0 adds nothing.
  const Case cases[] = {{0.1f, 0.2f}, {0.5f, 0.5f}, {0.93f, 0.93f}};
  QV_FogConstructor fog;
  Place(fog);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    Particle p = Spawn(fog);
    EXPECT_EQ(p.twinkleRate, 0);
    p.alpha = c.start;
    for (int frame = 0; frame < 50; ++frame) {
      fog.motionStep = 0.05f;
      fog.MoveParticle(p);
    }
    EXPECT_FLOAT_EQ(p.alpha, c.expect);
  }
}

TEST(FogMotion, PuffsTurnByTheSameAngleEveryFrameWhateverTheStep) {
  QV_FogConstructor fog;
  Place(fog);
  Particle p = Spawn(fog);
  // For row vectors the first matrix row holds the cosine and the sine of the turn, so atan2 gives
  // back its signed angle in radians.
  const float turn = std::atan2(p.rotationStep.m[0][1], p.rotationStep.m[0][0]);
  EXPECT_LE(std::fabs(turn), 0.004f);
  // A paused frame, a long one and a short one must turn the puff equally, so the turn is tied to
  // calls of MoveParticle and not to elapsed time. The measured difference equals the turn as long
  // as the axis does not cross the seam of atan2 at plus or minus pi.
  for (float step : {0.0f, 0.2f, 0.01f}) {
    fog.motionStep = step;
    const float before = std::atan2(p.axisU.y, p.axisU.x);
    fog.MoveParticle(p);
    EXPECT_NEAR(std::atan2(p.axisU.y, p.axisU.x) - before, turn, 1e-6f);
  }
}

TEST(LightningMotion, WaitsAHiddenTimeOfTheTimelineBetweenFlashes) {
  struct Case {
    uint32_t minHidden, maxHidden;
  };
  // The third has its maximum one below its minimum: the span wraps to 0,
  // which must not divide by zero; the minimum is waited.
  const Case cases[] = {{100, 500}, {0, 0}, {101, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.minHidden);
    QV_LightingConstructor flash;
    Place(flash);
    flash.timeline->minHiddenTime.SetValue(c.minHidden);
    flash.timeline->maxHiddenTime.SetValue(c.maxHidden);
    for (uint32_t seed : {3u, 4u, 5u}) {
      Particle p = Spawn(flash);
      EXPECT_EQ(p.alpha, 0);
      // A flash dies out at clock 10.
      p.alpha = 0.1f;
      flash.motionStep = 0.1f;
      // The last event is set to 0 and the clock to 10, so the test can tell that the moment the
      // flash died out, not an older time, becomes the start of the wait.
      flash.motionTime = p.lastEventTime = 0;
      flash.lastMotionClock = 10;
      CrtSrand(seed);
      // The arithmetic is unsigned and both ends count: 100 to 500 gives a span of 401, 0 to 0
      // gives 1, and 101 to 100 gives 0. In the last case no value is drawn and the wait is 101
      // hundredths, 1.01 seconds.
      const uint32_t span = c.maxHidden - c.minHidden + 1;
      const float expect = span ? static_cast<float>(CrtRand() % span + c.minHidden) * 0.01f : c.minHidden * 0.01f;
      CrtSrand(seed);
      flash.MoveParticle(p);
      EXPECT_EQ(p.alpha, 0);
      EXPECT_EQ(p.lastEventTime, 10);
      EXPECT_EQ(p.delay, expect);
      if (c.minHidden == 100) {
        EXPECT_GE(p.delay, 1.0f);
        EXPECT_LE(p.delay, 5.0f);
      }
      // No flash until the wait is over, then one at once.
      flash.lastMotionClock = 10 + p.delay - 0.005f;
      flash.MoveParticle(p);
      EXPECT_EQ(p.alpha, 0);
      flash.lastMotionClock = 10 + p.delay + 0.01f;
      flash.MoveParticle(p);
      EXPECT_EQ(p.alpha, 1);
      // Flashes ignore the timeline's opacity.
      EXPECT_EQ(flash.SpriteColor(0x80FFFFFFu), 0x80FFFFFFu);
    }
  }
}

TEST(StillPicture, TurnsByItsAngleAndBoundsItsRectangle) {
  struct Case {
    uint32_t angle;
    D3DXVECTOR3 u, v;
    int32_t left, right, top, bottom;
  };
  // A 100 x 50 sprite (aspect 0.5) centred at (200, 150).
  const Case cases[] = {
      {0, {1, 0, 0}, {0, 1, 0}, 150, 250, 125, 175},
      {90, {0, -1, 0}, {1, 0, 0}, 175, 225, 100, 200},
      {180, {-1, 0, 0}, {0, -1, 0}, 150, 250, 125, 175},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angle);
    QV_StatObjConstructor still;
    Place(still, 100);
    still.pictureAspect = 0.5f;
    // The size of 100 and the aspect of 0.5 make the sprite 50 high, but the rectangle starts 100
    // high. Spawning reads the centre from it, (200, 150), and writes back the bounds of the
    // turned sprite: upright 125 to 175, and at 90 degrees 50 wide and 100 high, so 175 to 225
    // across.
    still.rectangle.left.SetValue(150);
    still.rectangle.right.SetValue(250);
    still.rectangle.top.SetValue(100);
    still.rectangle.bottom.SetValue(200);
    still.angle.SetValue(c.angle);
    Particle p = Spawn(still);
    EXPECT_EQ(p.position.x, 200);
    EXPECT_EQ(p.position.y, 150);
    // With y growing downwards, 90 degrees takes the right-pointing axis to (0, -1), which is up
    // on the screen. The tolerance is there because sine and cosine of these angles are not exact
    // in float.
    EXPECT_NEAR(p.axisU.x, c.u.x, 1e-6f);
    EXPECT_NEAR(p.axisU.y, c.u.y, 1e-6f);
    EXPECT_NEAR(p.axisV.x, c.v.x, 1e-6f);
    EXPECT_NEAR(p.axisV.y, c.v.y, 1e-6f);
    EXPECT_EQ(still.rectangle.left.Value(), c.left);
    EXPECT_EQ(still.rectangle.right.Value(), c.right);
    EXPECT_EQ(still.rectangle.top.Value(), c.top);
    EXPECT_EQ(still.rectangle.bottom.Value(), c.bottom);
  }
}

TEST(DischargeFrames, NeverRepeatsAFrameAndStaysWithOneFrame) {
  QV_DischargeConstructor discharge;
  discharge.frameCount = 4;
  for (uint32_t frame = 0; frame < 4; ++frame)
    for (int i = 0; i < 20; ++i) {
      // Twenty calls from each start frame give a repeated frame a fair chance to show up. No seed
      // is set, because both conditions have to hold whatever state the generator is in.
      const uint32_t next = discharge.NextFrame(frame);
      EXPECT_NE(next, frame);
      EXPECT_LT(next, 4u);
    }
  // One frame, or none: there is no other to jump to (this used to loop for ever).
  for (uint32_t count : {0u, 1u}) {
    discharge.frameCount = count;
    EXPECT_EQ(discharge.NextFrame(0), 0u);
  }
}

// The bottom corners of a sprite (vertices 0 and 2 of its quad: C − hw·U + hh·V and C + hw·U + hh·V).
void BottomCorners(const Particle& p, float out[4]) {
  // The array takes x and y of vertex 0, then x and y of vertex 2. V points down the sprite, so
  // adding it leads to the bottom.
  out[0] = p.position.x - p.halfWidth * p.axisU.x + p.halfHeight * p.axisV.x;
  out[1] = p.position.y - p.halfWidth * p.axisU.y + p.halfHeight * p.axisV.y;
  out[2] = p.position.x + p.halfWidth * p.axisU.x + p.halfHeight * p.axisV.x;
  out[3] = p.position.y + p.halfWidth * p.axisU.y + p.halfHeight * p.axisV.y;
}

TEST(GrassMotion, BladesStandOnTheBottomEdgeAndSwayAboutTheirRoots) {
  for (float amplitude : {0.0f, 3.0f, 20.0f}) {
    SCOPED_TRACE(amplitude);
    QV_GrassConstructor grass;
    Place(grass, 80);
    grass.bottomFraction = 0.9f;
    grass.swingAmplitude = amplitude;
    Particle p = Spawn(grass);
    // For grass, velocity.z holds the x of the root, not a speed. It is read before the first move
    // and serves as the fixed point the swaying blade is compared with.
    const float restX = p.velocity.z;
    // The roots stand at 0.9 of the height of 600. bottomFraction has to be set before the blade
    // is spawned, since its place is fixed then.
    EXPECT_EQ(p.position.y + p.halfHeight, 540.0f);
    float swing = 0;
    for (float t : {0.3f, 1.1f, 2.0f, 3.7f}) {
      grass.motionTime = t;
      grass.MoveParticle(p);
      float corners[4];
      BottomCorners(p, corners);
      EXPECT_NEAR(corners[1], 540.0f, 1e-3f);
      // The bottom keeps its width and its middle while the blade sways, so the sway slants the
      // sprite about its root. If the blade were moved by its centre alone, the root would slide
      // from side to side.
      EXPECT_NEAR(std::fabs(corners[2] - corners[0]), 2 * std::fabs(p.halfWidth), 1e-3f);
      EXPECT_NEAR((corners[0] + corners[2]) / 2, restX, 1e-3f);
      swing = std::max(swing, std::fabs(p.axisV.x));
    }
    if (amplitude == 0) {
      // 1/tan(90°) in single precision: tiny, not 0.
      EXPECT_NE(p.axisV.x, 0.0f);
      EXPECT_LT(swing, 1e-6f);
    } else {
      // The lean in axisV.x is the tangent of the sway angle. The largest of the four samples must
      // pass a fifth of the amplitude, to show real movement, and may not exceed the full
      // amplitude: for 20 degrees that is between about 0.070 and 0.364.
      EXPECT_GT(swing, std::tan(amplitude * 0.2f * 3.14159f / 180));
      EXPECT_LE(swing, std::tan(amplitude * 3.14159f / 180) + 1e-5f);
    }
  }
}

class FlowMotion : public ::testing::Test {
 protected:
  void SetUp() override {
    Place(flow, 20);  // 20 x 20 sprites
    // Equal limits of 1 take the chance out of the size, so half extents are exactly 10 and
    // positions at the edges can be given to the pixel.
    flow.sizeMin = flow.sizeMax = 1;
  }
  Particle Inside(float x, float y) {
    Particle p = Spawn(flow);
    p.position = {x, y, 0};
    p.velocity.z = 0;  // no sideways drift
    return p;
  }
  void Frame(Particle& p, float step = 0.05f) {
    flow.motionStep = step;
    // Movement uses the step and the pauses use the running time, so both must advance together.
    // Setting the step alone would leave a waiting particle waiting.
    flow.motionTime += step;
    flow.MoveParticle(p);
  }
  QV_FlowConstructor flow;
};

TEST_F(FlowMotion, MovesAlongTheFlowAngle) {
  struct Case {
    uint32_t angle;
    float dx, dy;
  };
  // At speed 100 a step of 0.1 covers 10 pixels. Angles turn anticlockwise on the screen, so 90
  // degrees is up and lowers y.
  const Case cases[] = {{0, 10, 0}, {90, 0, -10}, {180, -10, 0}, {270, 0, 10}};
  flow.speed = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angle);
    flow.flowAngle.SetValue(c.angle + 1);  // the speed reaches the direction on an angle change
    flow.flowAngle.SetValue(c.angle);
    Particle p = Inside(400, 300);
    Frame(p, 0.1f);
    EXPECT_NEAR(p.position.x - 400, c.dx, 1e-3f);
    EXPECT_NEAR(p.position.y - 300, c.dy, 1e-3f);
  }
}

TEST_F(FlowMotion, WrapLeavesThroughTheTopWaitsAtTheBottomAndMovesOn) {
  flow.speed = 100;
  flow.flowAngle.SetValue(91);
  flow.flowAngle.SetValue(90);  // up
  flow.edges[0].delayMin.SetValue(200);
  flow.edges[0].delayMax.SetValue(400);
  // The upper edge is edges[0]. With a half height of 10 the lower side is at 1; one frame of 5
  // pixels brings it to -4, and the particle is out.
  Particle p = Inside(400, -9);  // its bottom is still inside
  Frame(p);
  EXPECT_EQ(p.edge, 0) << "fully outside: attached, the fade-out starts";
  Frame(p);
  EXPECT_EQ(p.alpha, 0) << "a fade time of 0 fades at once";
  CrtSrand(21);
  // The delays of 200 and 400 are thousandths of a second. The pause is drawn before the new x,
  // and both draws are made here ahead of time from the same seed.
  const float pause = RandomRange(0.2f, 0.4f);
  const float x = RandomRange(0, kW);
  CrtSrand(21);
  Frame(p);
  EXPECT_EQ(p.edge, -1);
  EXPECT_TRUE(p.paused);
  EXPECT_FLOAT_EQ(p.resumeTime - p.timer, pause);
  Frame(p);
  EXPECT_EQ(p.edge, 0);
  EXPECT_EQ(p.respawned, 1);
  EXPECT_EQ(p.position.y, 600 + 10 - 1) << "overlapping the bottom edge by one pixel";
  EXPECT_EQ(p.position.x, x);
  // It waits without moving, then fades in (at once) while moving on.
  int waited = 0;
  // The limit of 100 makes a particle that never resumes fail the test instead of hanging it. The
  // wait may miss the drawn pause by up to one frame, as it can end only on a frame boundary.
  while (p.paused && waited < 100) {
    EXPECT_EQ(p.position.y, 609);
    Frame(p);
    ++waited;
  }
  EXPECT_NEAR(waited * 0.05f, pause, 0.051f);
  EXPECT_EQ(p.edge, -1);
  EXPECT_EQ(p.alpha, 1);
  // The frame that ended the wait did not move the particle; this next one takes it the first 5
  // pixels up.
  Frame(p);
  EXPECT_FLOAT_EQ(p.position.y, 609 - 5);
}

TEST_F(FlowMotion, BounceOnTheLeftFlipsOnceAndPushesInside) {
  flow.speed = 100;
  flow.flowAngle.SetValue(181);
  flow.flowAngle.SetValue(180);  // left
  flow.edges[2].mode.SetValue(QV_BoundControl::kBounce);
  Particle p = Inside(6, 300);
  Frame(p);  // x 1: its left side is 9 pixels over the edge
  // The sign turns the flow direction round for this particle alone. edge stays at 2 while it is
  // still over the line, which keeps the second frame from flipping again and sending it back out.
  EXPECT_EQ(p.directionSigns.x, -1);
  EXPECT_EQ(p.edge, 2);
  Frame(p);  // back to 6, still over the edge: pushed 1 pixel inside
  EXPECT_EQ(p.directionSigns.x, -1) << "flipped once only";
  EXPECT_EQ(p.position.x, 11);
  EXPECT_EQ(p.edge, -1);
  Frame(p);
  EXPECT_FLOAT_EQ(p.position.x, 16);
}

TEST_F(FlowMotion, ReturnWaitsOutsideAndComesBack) {
  flow.speed = 100;
  flow.flowAngle.SetValue(1);
  flow.flowAngle.SetValue(0);  // right
  flow.edges[3].mode.SetValue(QV_BoundControl::kReturn);
  flow.edges[3].delayMin.SetValue(100);
  flow.edges[3].delayMax.SetValue(100);
  Particle p = Inside(815, 300);
  Frame(p);  // 820: fully outside
  EXPECT_EQ(p.edge, 3);
  EXPECT_TRUE(p.paused);
  // The direction is turned at once, while the particle still waits, so it only has to be
  // released. The delay of 100 is 0.1 seconds, hence at least two frames of 0.05.
  EXPECT_EQ(p.directionSigns.x, -1);
  int frames = 0;
  while (p.edge == 3 && frames < 100) {
    Frame(p);
    ++frames;
  }
  EXPECT_LT(p.position.x, 820);
  EXPECT_FALSE(p.paused);
  EXPECT_GE(frames, 2);
}

TEST_F(FlowMotion, OrientationTwoMirrorsParticlesMovingLeft) {
  flow.speed = 100;
  flow.orientation.SetValue(QV_FlowConstructor::kMirroredByX);
  for (uint32_t angle : {180u, 0u}) {
    flow.flowAngle.SetValue(angle + 1);
    flow.flowAngle.SetValue(angle);
    Particle p = Inside(400, 300);
    Frame(p);
    // The mirroring is done through the sign of the horizontal axis: -1 when moving left, 1 when
    // moving right.
    EXPECT_EQ(p.axisU.x, angle == 180 ? -1 : 1);
  }
}

TEST_F(FlowMotion, HalfFadedInShowsHalfTheParticles) {
  struct Case {
    uint32_t count, visible;
  };
  // Half of 7 is 3.5 and is cut to 3. Half of 1 would be cut to 0, but one particle still shows as
  // long as there is one; a count of 0 stays 0.
  const Case cases[] = {{10, 5}, {7, 3}, {1, 1}, {0, 0}};
  flow.timeline->appearanceMode.SetValue(2);
  ASSERT_TRUE(flow.timeline->AddInterval({1, 5, 2, 4}));
  flow.timeline->Advance(0);
  flow.timeline->Advance(1.5f);
  for (const Case& c : cases) {
    flow.particleCount.SetValue(c.count);
    EXPECT_EQ(flow.VisibleCount(), c.visible) << c.count;
  }
}

TEST(RainMotion, FallsStraightDownTwinklingAndComesBackAtTheTop) {
  QV_RainConstructor rain;
  Place(rain, 20);
  rain.alphaRate = 2;
  rain.alphaMin = 0.3f;
  rain.alphaMax = 0.9f;
  Particle p = Spawn(rain);
  // Half way up its twinkle: it brightens to alphaMax and dims again
  // without reaching alphaMin (where a drop is placed anew).
  p.position = {400, 100, 0};
  p.alpha = 0.6f;
  p.twinkleRate = 2;
  float low = 1, high = 0;
  // The alpha changes by 2 x 0.01 = 0.02 a frame. From 0.6 it needs 15 frames up to 0.9, and the
  // other 25 bring it down to about 0.4, below 0.5 but clear of the 0.3 where the drop would jump
  // and break the per-frame comparison.
  for (int frame = 0; frame < 40; ++frame) {
    const D3DXVECTOR3 before = p.position;
    rain.motionStep = 0.01f;
    rain.motionTime += 0.01f;
    rain.MoveParticle(p);
    EXPECT_FLOAT_EQ(p.position.x, before.x);
    EXPECT_NEAR(p.position.y - before.y, 20 * p.sizeFactor, 1e-3f);
    low = std::min(low, p.alpha);
    high = std::max(high, p.alpha);
  }
  EXPECT_GE(low, 0.3f);
  EXPECT_LE(high, 0.9f);
  EXPECT_FLOAT_EQ(high, 0.9f) << "the drop twinkles";
  EXPECT_LT(low, 0.5f);
  // A drop that falls out of the bottom reappears at the top within a few frames.
  p.position.y = 700;
  p.alpha = 0.6f;
  p.twinkleRate = 2;
  int frames = 0;
  // Falling only raises y, so getting from 700 to below 300 proves that the drop was placed anew.
  // The final bound leaves room for half its height and 20 pixels of fall.
  while (p.position.y > 300 && frames < 10) {
    rain.motionStep = 0.01f;
    rain.motionTime += 0.01f;
    rain.MoveParticle(p);
    ++frames;
  }
  EXPECT_LT(frames, 10);
  EXPECT_LE(p.position.y, p.halfHeight + 20);
}

}  // namespace
}  // namespace lumen
