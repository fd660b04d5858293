// How the 3D objects move, without a device: the live array's instances and
// node lists, the butterflies' flight model, the clock's hands and square,
// and the drifting leaves.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "objects3d/butterfly.h"
#include "objects3d/clock.h"
#include "objects3d/leaf_array.h"
#include "platform/crt_rand.h"

namespace lumen {
namespace {

// Treats v as a row vector with w = 1, so the translation in the matrix's last row applies.
D3DXVECTOR3 Transform(const D3DXMATRIX& m, D3DXVECTOR3 v) {
  D3DXVECTOR3 out;
  D3DXVec3TransformCoord(&out, &v, &m);
  return out;
}

// Determinant of the upper 3 x 3 part, leaving the translation out. A negative sign means that the
// matrix mirrors.
float Determinant3(const D3DXMATRIX& m) {
  const auto& a = m.m;
  return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
         a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
}

// Creates the live object through the base class and moves its ownership into a pointer of the
// expected type. The cast comes before release(), after which live holds null. The live object
// works on its own clone of the description, so the callers can pass a local.
template <class Live>
std::unique_ptr<Live> MakeLive(const QV_ABObj_Constructor& description, SceneContext& scene) {
  auto live = description.CreateLiveObject(scene);
  auto* typed = dynamic_cast<Live*>(live.get());
  EXPECT_NE(typed, nullptr);
  live.release();
  return std::unique_ptr<Live>(typed);
}

// An 800 x 600 picture; butterflies fly in 200..600 x 150..450.
class ObjectsOnAPicture : public ::testing::Test {
 protected:
  void SetUp() override {
    scene.metrics.pictureWidth = 800;
    scene.metrics.pictureHeight = 600;
    CrtSrand(7);
  }

  // Places the rectangle's centre at (400, 300), which is also the picture's centre and the place
  // where OneButterfly puts its butterfly.
  std::unique_ptr<QV_3DObjArray> Butterflies(uint32_t count) {
    QV_ButterflyConstructor d;
    d.viewRect.left.SetValue(200);
    d.viewRect.right.SetValue(600);
    d.viewRect.top.SetValue(150);
    d.viewRect.bottom.SetValue(450);
    d.instanceCount.SetValue(count);
    return MakeLive<QV_3DObjArray>(d, scene);
  }

  // One butterfly, moved by one Animate with motion step m at motion time 0
  // (no random decision is due).
  struct Flight {
    std::unique_ptr<QV_3DObjArray> array;
    // Borrowed from array, as is flight below. Both pointers dangle once the instance is dropped,
    // for example by lowering instanceCount.
    QV_Frame* root;
    AC_Butterfly* flight;
    // Sets the motion step directly, past the clamping in Update, so a test can use an exact step.
    // UpdateWorld then runs the controller and rebuilds the matrices of the root and its children.
    void Step(float m) {
      array->Object().motionStep = m;
      root->UpdateWorld();
    }
  };
  Flight OneButterfly() {
    Flight f{Butterflies(1), nullptr, nullptr};
    f.root = f.array->Instances().at(0).get();
    f.flight = dynamic_cast<AC_Butterfly*>(f.root->controller.get());
    EXPECT_NE(f.flight, nullptr);
    // Replaces the random start with the middle of the rectangle, so that no boundary rule applies
    // unless a test moves the butterfly.
    f.flight->position = {400, 300, 0};
    return f;
  }

  SceneContext scene;
};

// Takes the count through 3, 1, 3 and 0. Node 0 lists the bodies and node 1 the wings as raw frame
// pointers, so both lists must be rebuilt whenever instances come or go.
TEST_F(ObjectsOnAPicture, InstanceCountChangesDropTheOldestAndRefillTheNodes) {
  auto array = Butterflies(3);
  ASSERT_EQ(array->Nodes().size(), 2u);
  ASSERT_EQ(array->Instances().size(), 3u);
  const QV_Frame* newest = array->Instances()[2].get();

  array->Object().instanceCount.SetValue(1);
  ASSERT_EQ(array->Instances().size(), 1u);
  // The last created instance survives the cut, and it stays at the front when the count grows
  // again: new ones are appended.
  EXPECT_EQ(array->Instances()[0].get(), newest);
  EXPECT_EQ(array->Nodes()[0].instances, (std::vector<QV_Frame*>{array->Instances()[0].get()}));

  array->Object().instanceCount.SetValue(3);
  ASSERT_EQ(array->Instances().size(), 3u);
  EXPECT_EQ(array->Instances()[0].get(), newest);
  // Bodies in instance order; the wings of later butterflies come first.
  std::vector<QV_Frame*> bodies, wings;
  for (const auto& root : array->Instances()) {
    bodies.push_back(root.get());
    // Each pair goes in front of the earlier ones but keeps its own order: butterflies A, B, C
    // give C0, C1, B0, B1, A0, A1.
    wings.insert(wings.begin(), {root->children[0].get(), root->children[1].get()});
  }
  EXPECT_EQ(array->Nodes()[0].instances, bodies);
  EXPECT_EQ(array->Nodes()[1].instances, wings);
  EXPECT_FALSE(array->Nodes()[0].transparent);
  EXPECT_TRUE(array->Nodes()[1].transparent);

  // None: the nodes stay, with nothing to draw.
  array->Object().instanceCount.SetValue(0);
  EXPECT_TRUE(array->Instances().empty());
  EXPECT_EQ(array->Nodes().size(), 2u);
  for (const MeshNode& node : array->Nodes()) EXPECT_TRUE(node.instances.empty());
  // An update with no instances has to pass without touching one.
  array->Update(scene, 0.5f);
}

TEST_F(ObjectsOnAPicture, MotionStepIsTheClampedGapScaledBySpeed) {
  struct Case {
    uint32_t motionSpeed;
    float gap, step;
  } const cases[] = {{50, 0.5f, 0.2f}, {50, 0.1f, 0.1f}, {100, 0.1f, 0.2f}, {100, 0.5f, 0.4f}, {25, 0.2f, 0.1f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.motionSpeed) + " " + std::to_string(c.gap));
    auto array = Butterflies(1);
    array->Object().motionSpeed.SetValue(c.motionSpeed);
    // The first update sets the time from which the second one measures its gap.
    array->Update(scene, 2.0f);
    array->Update(scene, 2.0f + c.gap);
    EXPECT_NEAR(array->Object().motionStep, c.step, 1e-6);
  }
}

TEST(Approach, RunsToItsTargetAndStopsOnIt) {
  // Current and target both start at 50 with a stored rate of 350. SetTarget with rate 0 keeps the
  // stored size and just points it at the target.
  Approach a{50, 50, 350};
  a.SetTarget(300, 0);
  EXPECT_EQ(a.rate, 350);
  a.Advance(0.2f);
  EXPECT_FLOAT_EQ(a.current, 120);
  // From 120 the steps of 70 lead to 190, 260 and 330, and the last is cut back to 300.
  for (int i = 0; i < 3; ++i) a.Advance(0.2f);
  EXPECT_EQ(a.current, 300);  // exactly, not past it

  struct Case {
    Approach start;
    float target, rate, step;
    float expectRate, expectCurrent;
  } const cases[] = {
      {{50, 50, 350}, -100, 0, 0.2f, -350, -20},   // the stored rate turns to the target
      {{50, 50, 350}, -100, 0, 1.0f, -350, -100},  // clamped at the target
      {{50, 50, 350}, 300, 80, 0.5f, 80, 90},      // a new rate replaces the stored one
      {{50, 50, 350}, 300, -80, 0.5f, 80, 90},     // ... with its sign pointing to the target
      {{50, 50, 350}, 50, 0, 0.5f, -350, 50},      // already there: it stays
  };
  // Traced: 50 - 350 x 0.2 = -20; 50 - 350 x 1.0 = -300, cut to -100; 50 + 80 x 0.5 = 90. When the
  // target equals the current value the rate still turns negative, but the value does not move.
  for (const Case& c : cases) {
    Approach b = c.start;
    b.SetTarget(c.target, c.rate);
    EXPECT_EQ(b.rate, c.expectRate) << c.target << " " << c.rate;
    b.Advance(c.step);
    EXPECT_FLOAT_EQ(b.current, c.expectCurrent) << c.target << " " << c.rate;
  }
}

// The angle moves by 7 x speed x m and is compared with the limits of 55 and -55 afterwards.
// Crossing a limit changes the speed for the next stroke but does not pull the angle back: 0 + 70
// stays at 70. The rows with m = 0 show that the comparison also runs without movement.
TEST_F(ObjectsOnAPicture, WingsBeatBetweenTheirLimits) {
  struct Case {
    float angle, speed, m;
    float expectAngle, expectSpeed;
  } const cases[] = {
      {-20, 100, 0.1f, 50, 100},       // 7 x 100 degrees per unit of motion time
      {0, 100, 0.1f, 70, -160},        // past the upper limit: down stroke
      {50, -160, 0.05f, -6, -160},
      {-40, -160, 0.0125f, -54, -160},
      {-50, -160, 0.01f, -61.2f, 100},  // past the lower limit: up stroke
      {56, 100, 0, 56, -160},
      {-56, -160, 0, -56, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.angle) + " " + std::to_string(c.speed) + " " + std::to_string(c.m));
    Flight f = OneButterfly();
    f.flight->flapAngle = c.angle;
    f.flight->flapSpeed = c.speed;
    f.Step(c.m);
    EXPECT_NEAR(f.flight->flapAngle, c.expectAngle, 1e-4);
    EXPECT_EQ(f.flight->flapSpeed, c.expectSpeed);
  }
}

// The second wing mirrors the mesh, which turns its faces' winding round: the
// flags give each wing the cull order that draws the face towards the viewer first.
TEST_F(ObjectsOnAPicture, WingFlagsFollowTheBeat) {
  struct Case {
    float angle;
    uint32_t flag1, flag2;
  } const cases[] = {{30, 1, 0}, {-30, 0, 1}, {0, 0, 0}};
  for (const Case& c : cases) {
    Flight f = OneButterfly();
    f.flight->flapAngle = c.angle;
    // A zero step keeps the angle as set, so the flags follow from exactly 30, -30 or 0 degrees.
    // At 0 neither wing is flagged.
    f.Step(0);
    EXPECT_EQ(f.root->children[0]->flag, c.flag1) << c.angle;
    EXPECT_EQ(f.root->children[1]->flag, c.flag2) << c.angle;
    EXPECT_GT(Determinant3(f.root->children[0]->world), 0) << c.angle;
    EXPECT_LT(Determinant3(f.root->children[1]->world), 0) << c.angle;
  }
}

// A requested glide does not start at once. The upper limit drops to 0, which forces a down
// stroke, and the mode changes when the angle passes -27.5, half the lower limit. At speed -160 a
// step of 0.01 covers 11.2 degrees.
TEST_F(ObjectsOnAPicture, GlideStartsOnceTheWingsAreDown) {
  Flight f = OneButterfly();
  f.flight->flapAngle = 10;
  f.flight->flapSpeed = 100;
  f.flight->requestedMode = 1;
  f.Step(0.01f);
  EXPECT_EQ(f.flight->flapMax, 0);  // at once
  EXPECT_EQ(f.flight->flightMode, 0);
  float before = f.flight->flapAngle;
  // The bound of 200 ends the loop if the mode does not change; the ASSERT below then reports it.
  for (int i = 0; i < 200 && f.flight->flightMode == 0; ++i) {
    // Kept from before the step, so that the old and the new angle enclose the threshold of -27.5.
    before = f.flight->flapAngle;
    f.Step(0.01f);
  }
  ASSERT_EQ(f.flight->flightMode, 1);
  EXPECT_GE(before, -27.5f);
  EXPECT_LT(f.flight->flapAngle, -27.5f);
  EXPECT_FLOAT_EQ(f.flight->flapSpeed, -1.6f);  // the wings sink slowly
  // Flapping asked for again: the limits come back.
  f.flight->requestedMode = 0;
  f.Step(0);
  EXPECT_EQ(f.flight->flightMode, 0);
  EXPECT_EQ(f.flight->flapMax, 55);
}

TEST_F(ObjectsOnAPicture, LeavingTheRectangleSendsTheButterflyBack) {
  struct Case {
    float x, y;
    int32_t requestedMode;
    float climbTarget, climbRate, headingTarget, speedTarget;
  };
  // Built right after the seeding in SetUp, so its random heading is the one that the loop's
  // butterflies get after their own CrtSrand(7). This makes h0 usable as the "unchanged" value.
  Flight probe = OneButterfly();
  const float h0 = probe.flight->heading.target;
  const Case cases[] = {
      {400, 100, 1, 100, 250, h0, 50},     // above: glide down
      {400, 500, 0, -190, -250, h0, 50},   // below: flap up
      {150, 300, 0, 50, 250, 0, 300},      // left: turn right at full speed
      {650, 300, 0, 50, 250, -180, 300},   // right: turn left
      {400, 300, 0, 50, 250, h0, 50},      // inside: nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
    CrtSrand(7);
    Flight f = OneButterfly();
    ASSERT_EQ(f.flight->heading.target, h0);
    // The zero step that follows leaves the butterfly in place, so just the boundary rules act.
    // Picture y grows downwards: y = 100 is above the rectangle's top at 150, and y = 500 is below
    // its bottom at 450.
    f.flight->position = {c.x, c.y, 0};
    f.Step(0);
    EXPECT_EQ(f.flight->requestedMode, c.requestedMode);
    EXPECT_EQ(f.flight->climb.target, c.climbTarget);
    // Compares sizes alone, so the signs in the climbRate column are not tested.
    EXPECT_EQ(std::fabs(f.flight->climb.rate), std::fabs(c.climbRate));  // the rate keeps its size
    EXPECT_EQ(f.flight->heading.target, c.headingTarget);
    // The turning rate is checked just for the rows in which leaving at the left or right has set
    // a new heading.
    if (c.headingTarget != h0) {
      EXPECT_EQ(std::fabs(f.flight->heading.rate), 350);
    }
    EXPECT_EQ(f.flight->flightSpeed.target, c.speedTarget);
  }
}

TEST_F(ObjectsOnAPicture, ButterfliesStayNearTheirRectangle) {
  // A long flight with every random decision: the boundary rules bring each
  // butterfly back, so none strays far, and the matrices stay finite.
  auto array = Butterflies(6);
  float t = 0;
  // 3000 frames of 1/30 s are 100 seconds of flight. The gap stays below the 0.2 s cap, so the
  // whole time counts as motion.
  for (int frame = 0; frame < 3000; ++frame) {
    t += 1.0f / 30;
    array->Update(scene, t);
  }
  for (const auto& root : array->Instances()) {
    const auto& flight = dynamic_cast<const AC_Butterfly&>(*root->controller);
    // The rules turn a butterfly round after it has crossed an edge, so it may overshoot. The test
    // grants 250 pixels on each side: x from -50 to 850 and y from -100 to 700.
    EXPECT_GT(flight.position.x, 200 - 250);
    EXPECT_LT(flight.position.x, 600 + 250);
    EXPECT_GT(flight.position.y, 150 - 250);
    EXPECT_LT(flight.position.y, 450 + 250);
    for (const auto& row : root->world.m)
      for (float v : row) EXPECT_TRUE(std::isfinite(v));
  }
}

// Fills in the time of day and leaves the date fields zero, so the result suits the hand angles
// but is no calendar date.
std::tm At(int hour, int minute, int second) {
  std::tm t{};
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return t;
}

class ClockOnAPicture : public ObjectsOnAPicture {
 protected:
  // Gives the centre and the size; the edges of the square follow from these two.
  std::unique_ptr<QV_3DObjArray> Clock(int32_t cx, int32_t cy, uint32_t size) {
    QV_ClockConstructor d;
    d.clockRect.fifth.SetValue(cx);
    d.clockRect.sixth.SetValue(cy);
    d.sizePercent.SetValue(size);
    return MakeLive<QV_3DObjArray>(d, scene);
  }
  // Captures the time by value, because the function stored in the scene outlives the argument. It
  // takes effect at the next Update.
  void ShowTime(const std::tm& time) {
    scene.localTime = [time](std::tm& out) {
      out = time;
      return true;
    };
  }
  // Clockwise degrees from 12 o'clock of a hand's tip (the mesh's top edge) about (cx, cy).
  static float TipAngle(const QV_Frame& hand, float cx, float cy, float* length = nullptr) {
    // The mesh's top edge lies at z = 50, so this point ends up at the tip of the hand on the
    // picture.
    const D3DXVECTOR3 tip = Transform(hand.world, {0, 0, 50});
    if (length) *length = std::hypot(tip.x - cx, tip.y - cy);
    // With x as the first argument the angle counts from 12 o'clock, and cy - tip.y turns the
    // downward picture axis upwards. A tip straight to the right gives atan2(+, 0) = 90 degrees.
    const float degrees = std::atan2(tip.x - cx, cy - tip.y) * 180 / D3DX_PI;
    // Moves the left half from negative values to 180..360. The small tolerance keeps a hand at 12
    // o'clock from reading as nearly 360 through rounding.
    return degrees < -0.005f ? degrees + 360 : degrees;
  }
};

// The hour hand turns 30 degrees an hour and 0.5 a minute and ignores the seconds: 12:15:30 gives
// 15 x 0.5 = 7.5. The minute hand adds 0.1 a second: 15 x 6 + 3 = 93. Hours wrap at 12, so 15:00
// gives 90.
TEST_F(ClockOnAPicture, HandsShowTheLocalTime) {
  struct Case {
    std::tm time;
    float hour, minute;
  } const cases[] = {
      {At(3, 30, 0), 105, 180}, {At(15, 0, 0), 90, 0},        {At(0, 0, 0), 0, 0},
      {At(12, 15, 30), 7.5f, 93}, {At(9, 45, 0), 292.5f, 270}, {At(23, 59, 59), 359.5f, 359.9f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.time.tm_hour) + ":" + std::to_string(c.time.tm_min) + ":" +
                 std::to_string(c.time.tm_sec));
    // Checks the formula on its own first, so a failure further down points to the matrices and
    // not to the angle.
    EXPECT_FLOAT_EQ(AC_ClockArrow::HandAngle(c.time, true), c.hour);
    EXPECT_FLOAT_EQ(AC_ClockArrow::HandAngle(c.time, false), c.minute);
    // The whole chain on the picture: dial, hands, their turns.
    auto clock = Clock(400, 300, 400);
    ShowTime(c.time);
    // A first update, with no time gap before it, must already pose the hands.
    clock->Update(scene, 0);
    const QV_Frame& root = *clock->Instances().at(0);
    float hourLength = 0, minuteLength = 0;
    EXPECT_NEAR(TipAngle(*root.children[0], 400, 300, &hourLength), c.hour, 0.01);
    EXPECT_NEAR(TipAngle(*root.children[1], 400, 300, &minuteLength), c.minute, 0.01);
    EXPECT_NEAR(hourLength, 100, 0.01);  // (50 x 0.3 + 10) x 400 / 100
    EXPECT_NEAR(minuteLength, 128, 0.01);
  }
}

TEST_F(ClockOnAPicture, AnUnreadableTimeLeavesTheHandsWhereTheyWere) {
  auto clock = Clock(400, 300, 400);
  ShowTime(At(3, 30, 0));
  clock->Update(scene, 0);
  const QV_Frame& root = *clock->Instances().at(0);
  // Copies, not references: the updates below work on the same frames, and a reference would
  // compare a matrix with itself.
  const D3DXMATRIX hour = root.children[0]->world, minute = root.children[1]->world;
  scene.localTime = [](std::tm&) { return false; };
  for (float t : {0.1f, 0.2f, 0.3f}) {
    clock->Update(scene, t);
    EXPECT_EQ(root.children[0]->world, hour);
    EXPECT_EQ(root.children[1]->world, minute);
  }
}

// The edges lie size / 2 from the centre, in whole pixels: size 401 gives 200, the same square as
// 400. The rectangle is read from the live clone, without any Update before it.
TEST_F(ClockOnAPicture, TheSquareFollowsCentreAndSize) {
  struct Case {
    int32_t cx, cy;
    uint32_t size;
    int32_t left, right, top, bottom;
  } const cases[] = {
      {400, 300, 400, 200, 600, 100, 500},
      {400, 300, 401, 200, 600, 100, 500},  // half the size, rounded down
      {50, 60, 100, 0, 100, 10, 110},
  };
  for (const Case& c : cases) {
    auto clock = Clock(c.cx, c.cy, c.size);
    const MediaRectangle& r = dynamic_cast<QV_ClockConstructor&>(clock->Object()).clockRect;
    EXPECT_EQ((std::array{r.left.Value(), r.right.Value(), r.top.Value(), r.bottom.Value()}),
              (std::array{c.left, c.right, c.top, c.bottom}))
        << c.cx << " " << c.cy << " " << c.size;
  }
  // The live clone keeps following: a new size, then a new centre.
  auto clock = Clock(400, 300, 400);
  // Setting one value must move the edges at once. Size 200 about (400, 300) gives left 300 and
  // bottom 400; moving the centre to x = 500 gives 400..600.
  auto& d = dynamic_cast<QV_ClockConstructor&>(clock->Object());
  d.sizePercent.SetValue(200);
  EXPECT_EQ(d.clockRect.left.Value(), 300);
  EXPECT_EQ(d.clockRect.bottom.Value(), 400);
  d.clockRect.fifth.SetValue(500);
  EXPECT_EQ(d.clockRect.left.Value(), 400);
  EXPECT_EQ(d.clockRect.right.Value(), 600);
  ShowTime(At(0, 0, 0));
  clock->Update(scene, 0);
  // The dial's mesh origin must land on the centre, so the matrices follow the changed values and
  // not those the clock was created with.
  const D3DXVECTOR3 dialCentre = Transform(clock->Instances()[0]->world, {0, 0, 0});
  EXPECT_FLOAT_EQ(dialCentre.x, 500);
  EXPECT_FLOAT_EQ(dialCentre.y, 300);
  // The dial's top edge is 100 pixels above the centre at size 200.
  EXPECT_NEAR(Transform(clock->Instances()[0]->world, {0, 0, 50}).y, 200, 1e-3);
}

// Centre (400, 300) and size 400 make a square of 200..600 by 100..500. Points exactly on an edge
// or corner count as hits, while 600.01 or 199.5 miss.
TEST_F(ClockOnAPicture, OnlyTheClockIsHitAndItsEdgesCount) {
  auto clock = Clock(400, 300, 400);
  struct Case {
    float x, y;
    bool hit;
  } const cases[] = {{200, 100, true},  {600, 500, true},  {400, 300, true},     {600, 100, true},
                     {199.5f, 300, false}, {400, 500.5f, false}, {600.01f, 100, false}, {400, 99, false}};
  for (const Case& c : cases) EXPECT_EQ(clock->HitTest(c.x, c.y), c.hit) << c.x << ", " << c.y;
  ViewCorner corners[4];
  clock->Object().GetViewQuad(scene.metrics, corners);
  // Corner 0 is the bottom left and corner 3 the top right, and corner 1 lies on the top edge.
  // Callers depend on this order.
  EXPECT_EQ(corners[0].x, 200);
  EXPECT_EQ(corners[0].y, 500);
  EXPECT_EQ(corners[1].y, 100);
  EXPECT_EQ(corners[3].x, 600);
  EXPECT_EQ(corners[3].y, 100);
  // Butterflies are not hit at any of the points, not even at (400, 300), which lies inside their
  // rectangle.
  auto butterflies = Butterflies(2);
  for (const Case& c : cases) EXPECT_FALSE(butterflies->HitTest(c.x, c.y));
}

// Drifting leaves on an 800 x 600 picture, one controller at a time.
class DriftingLeaves : public ::testing::Test {
 protected:
  void SetUp() override { CrtSrand(11); }
  // Sets the shared direction first and then overwrites the random start position. Rates, tumbling
  // and sway keep their random values unless a test replaces them. The leaf points to the
  // fixture's field, so it must not outlive the fixture.
  QV_LeafFallAnim Leaf(uint32_t angle, D3DXVECTOR3 at = {400, 300, 0}) {
    params.direction.SetValue(angle);
    QV_LeafFallAnim leaf(&field);
    leaf.driftMatrix = Translation(at.x, at.y, 0);
    return leaf;
  }
  // The position is the translation in the last row of the matrix; z is dropped.
  static D3DXVECTOR3 Place(const QV_SreamAnim& a) { return {a.driftMatrix.m[3][0], a.driftMatrix.m[3][1], 0}; }

  LeafParams params;
  PictureMetrics metrics{800, 600};
  // Holds the addresses of the two members above, so leaves that already exist see later changes
  // to params.
  LeafField field{&params, &metrics, 0};
};

// Forward is (cos, -sin) and side is (-sin, -cos) of the angle, with y pointing down the picture.
// At 270 a leaf moves down, and sideways means to the right.
TEST_F(DriftingLeaves, DirectionsPointAcrossThePicture) {
  struct Case {
    uint32_t angle;
    float fx, fy, sx, sy;
  } const cases[] = {{0, 1, 0, 0, -1}, {90, 0, -1, -1, 0}, {180, -1, 0, 0, 1}, {270, 0, 1, 1, 0},
                     {45, 0.70710677f, -0.70710677f, -0.70710677f, -0.70710677f}};
  for (const Case& c : cases) {
    DriftDirection d;
    d.SetValue(c.angle);
    EXPECT_NEAR(d.forward.x, c.fx, 1e-6) << c.angle;
    EXPECT_NEAR(d.forward.y, c.fy, 1e-6) << c.angle;
    EXPECT_NEAR(d.side.x, c.sx, 1e-6) << c.angle;
    EXPECT_NEAR(d.side.y, c.sy, 1e-6) << c.angle;
  }
}

TEST_F(DriftingLeaves, ACopyMovesFiftyPixelsAStepAtTheReferenceRate) {
  for (uint32_t angle : {0u, 90u, 180u, 270u, 45u}) {
    QV_LeafFallAnim leaf = Leaf(angle);
    // Replaces the random rate so that the distance is fixed: at 45 degrees the leaf ends at about
    // (435.4, 264.6).
    leaf.driftRate = 0.1f;
    field.clock = 0.2f;
    leaf.DriftStep();
    field.clock = 0;
    const D3DXVECTOR3 p = Place(leaf);
    EXPECT_NEAR(p.x, 400 + 50 * params.direction.forward.x, 1e-3) << angle;
    EXPECT_NEAR(p.y, 300 + 50 * params.direction.forward.y, 1e-3) << angle;
  }
}

// A leaf counts as gone when its centre is more than half its size outside: 821 lies beyond 800 +
// 20 and comes back at -20. The position along the edge is drawn anew, so just its range can be
// checked.
TEST_F(DriftingLeaves, ACopyThatLeavesComesBackAtTheOppositeEdge) {
  params.leafSize.SetValue(40);  // half 20
  struct Case {
    uint32_t angle;
    D3DXVECTOR3 at;
    bool xFixed;  // else y is the fixed coordinate
    float fixed;
  } const cases[] = {
      {0, {821, 300, 0}, true, -20},   {180, {-21, 300, 0}, true, 820},
      {270, {400, 621, 0}, false, -20}, {90, {400, -21, 0}, false, 620},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angle);
    QV_LeafFallAnim leaf = Leaf(c.angle, c.at);
    field.clock = 0.1f;
    leaf.DriftStep();
    field.clock = 0;
    const D3DXVECTOR3 p = Place(leaf);
    // Re-entered without moving on in that step, somewhere along the edge.
    EXPECT_EQ(c.xFixed ? p.x : p.y, c.fixed);
    const float along = c.xFixed ? p.y : p.x;
    EXPECT_GE(along, 0);
    EXPECT_LE(along, c.xFixed ? 600 : 800);
  }
  // Just inside the margin: it drifts on.
  QV_LeafFallAnim leaf = Leaf(0, {819, 300, 0});
  field.clock = 0.1f;
  leaf.DriftStep();
  EXPECT_GT(Place(leaf).x, 819);
}

// The step is the size of the clock's change since lastClock, at most 0.2, so a clock running
// backwards also moves the leaf forward. The row with 0.05 after a clock of 1.0 shows that a new
// leaf counts from 0.
TEST_F(DriftingLeaves, StepsAreClampedToAFifthOfASecond) {
  struct Case {
    float clock, step;
  } const cases[] = {{1.0f, 0.2f}, {0.05f, 0.05f}, {-0.5f, 0.2f}, {-0.1f, 0.1f}};
  for (const Case& c : cases) {
    QV_LeafFallAnim leaf = Leaf(0);
    field.clock = c.clock;
    leaf.DriftStep();
    EXPECT_FLOAT_EQ(leaf.step, c.step) << c.clock;
    // The unclamped clock is stored, so time lost to the clamp is not made up in the next step.
    EXPECT_EQ(leaf.lastClock, c.clock);
  }
}

TEST_F(DriftingLeaves, WobbleAndSpreadSwitchTheSidewaysMotionOff) {
  params.driftSpread.SetValue(0);
  params.wobbleRate.SetValue(0);
  QV_LeafFallAnim still = Leaf(270);
  // A full side factor would carry the leaf sideways, so the zero spread alone must hold it on its
  // line.
  still.sideFactor = 1;
  const float sway[2] = {still.sway[0].angle, still.sway[1].angle};
  QV_Frame frame;
  // Animate scales the mesh by its bounding radius, so this bare frame needs one that is not zero.
  frame.boundingRadius = 1;
  for (int i = 1; i <= 200; ++i) {
    field.clock = 0.1f * static_cast<float>(i);
    const D3DXVECTOR3 before = Place(still);
    still.Animate(frame);
    // When the leaf re-enters at the top its y falls back and its x is drawn anew. Such steps are
    // left out of the comparison.
    if (Place(still).y > before.y) {
      EXPECT_FLOAT_EQ(Place(still).x, before.x);  // straight down
    }
  }
  EXPECT_EQ(still.sideFactor, 1);
  EXPECT_EQ(still.sway[0].angle, sway[0]);
  EXPECT_EQ(still.sway[1].angle, sway[1]);

  // With a wobble rate the factor changes now and then; with a spread the copy drifts sideways.
  params.driftSpread.SetValue(50);
  params.wobbleRate.SetValue(100);
  // The loop above left the clock at 20. Back at 0, the next value of 0.1 makes a step of 0.1.
  field.clock = 0;
  QV_LeafFallAnim wobbling = Leaf(270);
  wobbling.sideFactor = 1;
  field.clock = 0.1f;
  wobbling.DriftStep();
  EXPECT_GT(Place(wobbling).x, 400);  // side (1, 0) at angle 270
  bool changed = false;
  // The change comes at random, so up to 199 steps are allowed. The count starts at 2 because 0.1
  // has already been used.
  for (int i = 2; i <= 200 && !changed; ++i) {
    field.clock = 0.1f * static_cast<float>(i);
    wobbling.DriftStep();
    changed = wobbling.sideFactor != 1;
  }
  EXPECT_TRUE(changed);
}

// With no sway the arm points along z and shows no shift. Turning it by 90 degrees lays its 50
// pixels along x, and 30 degrees give 50 x sin 30 = 25. The second angle moves the leaf along y in
// the same way.
TEST_F(DriftingLeaves, SwayTurnsAFiftyPixelArmAboutTheDriftPosition) {
  params.leafSize.SetValue(64);
  params.driftSpread.SetValue(50);
  struct Case {
    float swayY, swayX;  // the two sway angles (degrees), their speeds 0
    float dx, dy;
  } const cases[] = {{0, 0, 0, 0}, {90, 0, 50, 0}, {-90, 0, -50, 0}, {0, -90, 0, 50}, {30, 0, 25, 0}};
  for (const Case& c : cases) {
    QV_LeafFallAnim leaf = Leaf(0);
    leaf.sway[0] = {0, c.swayY};
    leaf.sway[1] = {0, c.swayX};
    QV_Frame frame;
    frame.boundingRadius = 2;
    frame.boundingCenter = {0.5f, 0.25f, 0};
    // Moves the centre of the bounding sphere to the origin, so the leaf turns and scales about
    // its middle.
    frame.local = Translation(-0.5f, -0.25f, 0);
    field.clock = 0;  // no drift
    leaf.Animate(frame);
    const D3DXVECTOR3 centre = Transform(frame.world, frame.boundingCenter);
    EXPECT_NEAR(centre.x, 400 + c.dx, 1e-3) << c.swayY << " " << c.swayX;
    EXPECT_NEAR(centre.y, 300 + c.dy, 1e-3) << c.swayY << " " << c.swayX;
    // The bounding sphere is scaled to a radius of leafSize / 2.
    const D3DXVECTOR3 edge = Transform(frame.world, frame.boundingCenter + D3DXVECTOR3{2, 0, 0});
    // A point on the sphere, 2 units from the centre, must land 64 / 2 = 32 pixels away, a scale
    // of 16. The distance includes z because tumbling may turn the point out of the picture plane.
    EXPECT_NEAR(std::hypot(edge.x - centre.x, edge.y - centre.y, edge.z - centre.z), 32, 1e-3);
  }
}

TEST_F(DriftingLeaves, CopiesStartAnywhereAndTumble) {
  params.spinSpeed.SetValue(100);
  // The start values are random, so 50 leaves are checked against their ranges and not against
  // fixed numbers.
  for (int i = 0; i < 50; ++i) {
    QV_LeafFallAnim leaf(&field);
    const D3DXVECTOR3 p = Place(leaf);
    EXPECT_TRUE(p.x >= 0 && p.x <= 800 && p.y >= 0 && p.y <= 600);
    EXPECT_TRUE(leaf.driftRate >= 0.07f && leaf.driftRate <= 0.13f);
    EXPECT_TRUE(leaf.sideFactor >= -1 && leaf.sideFactor <= 1);
    for (const auto& t : leaf.tumble) {
      EXPECT_TRUE(std::fabs(t.speed) >= 7 && std::fabs(t.speed) <= 10) << t.speed;
      EXPECT_EQ(t.angle, t.speed);
    }
    for (const auto& s : leaf.sway) EXPECT_TRUE(s.speed == 0 || (std::fabs(s.speed) >= 3 && std::fabs(s.speed) <= 7));
    // A step of 0.2 s turns each tumbling angle by speed x 0.2 x spinSpeed x 0.4.
    const float before = leaf.tumble[1].angle;
    QV_Frame frame;
    field.clock = 0.2f;
    leaf.Animate(frame);
    field.clock = 0;
    // 0.2 x 100 x 0.4 = 8, so a tumbling speed of 7 turns the leaf by 56 degrees in this step.
    EXPECT_NEAR(leaf.tumble[1].angle, before + leaf.tumble[1].speed * 8, 1e-3);
  }
}

TEST_F(DriftingLeaves, TheArrayMakesOneCopyPerLeaf) {
  SceneContext scene;
  scene.metrics = metrics;
  QV_3D_in_2D_array_Constructor description;
  for (uint32_t count : {0u, 1u, 12u}) {
    description.leafCount.SetValue(count);
    auto live = MakeLive<QV_3D_in_2D_array>(description, scene);
    // Stops the test on a wrong count. The row with 0 also shows that an array without leaves can
    // be created and updated.
    ASSERT_EQ(live->Node().children.size(), count);
    live->Update(scene, 0.5f);
    // Without a mesh the copies have no bounding sphere: they shrink to
    // nothing rather than to infinities.
    for (const auto& copy : live->Node().children) {
      EXPECT_NE(dynamic_cast<QV_LeafFallAnim*>(copy->controller.get()), nullptr);
      for (const auto& row : copy->world.m)
        for (float v : row) EXPECT_TRUE(std::isfinite(v));
    }
  }
}

}  // namespace
}  // namespace lumen
