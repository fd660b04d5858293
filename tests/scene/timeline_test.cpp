// The appearance timeline and the motion clock of scene objects.
#include <gtest/gtest.h>

#include "platform/crt_rand.h"
#include "particles/base_sprite_prop.h"
#include "scene/timeline.h"

namespace lumen {
namespace {

// Steps `t` from `from` to `to` in `step` increments, returning the object time.
float StepClock(QV_TimeLineControl& t, float from, float to, float step = 0.01f) {
  float objectTime = 0;
  for (float c = from; c <= to + 1e-4f; c += step) objectTime = t.Advance(c);
  return objectTime;
}

TEST(Timeline, AlwaysShownRunsOnTheClock) {
  QV_TimeLineControl t;
  EXPECT_FLOAT_EQ(StepClock(t, 0.0f, 3.0f, 0.5f), 3.0f);
  EXPECT_EQ(t.CurrentOpacity(), 1.0f);
  EXPECT_EQ(t.CurrentStateCode(), 0);
  // After a reset at 40 s the first step counts the whole clock time.
  t.ResetTime();
  EXPECT_FLOAT_EQ(t.Advance(40.0f), 40.0f);
  EXPECT_FLOAT_EQ(t.Advance(40.5f), 40.5f);
}

TEST(Timeline, RandomCycleWithFixedPeriods) {
  QV_TimeLineControl t;
  t.appearanceMode.SetValue(1);  // fades 50, shown and hidden 100..100
  t.ResetTime();
  struct Probe {
    float clock;
    int state;
    float opacity;
  };
  // Fading in starts at the first step (the hidden state's end 0 has passed):
  // in 0.01-0.51, shown 0.52-1.52, out 1.53-2.03, hidden 2.04-3.04, in again from 3.05.
  const Probe probes[] = {{0.01f, 2, 0.0f}, {0.26f, 2, 0.5f}, {0.50f, 2, 0.98f}, {0.60f, 0, 1.0f},
                          {1.50f, 0, 1.0f}, {1.60f, 3, 0.86f}, {1.85f, 3, 0.36f}, {2.20f, 1, 0.0f},
                          {3.00f, 1, 0.0f}, {3.20f, 2, 0.30f}};
  float c = 0.0f;
  for (const auto& p : probes) {
    while (c < p.clock - 1e-4f) {
      c += 0.01f;
      t.Advance(c);
    }
    SCOPED_TRACE(p.clock);
    EXPECT_EQ(t.CurrentStateCode(), p.state);
    EXPECT_NEAR(t.CurrentOpacity(), p.opacity, 0.005f);
  }
}

TEST(Timeline, OpacityClockStopsWhenHiddenAndSlowsWhenFading) {
  QV_TimeLineControl t;
  t.appearanceMode.SetValue(1);
  t.clockMode.SetValue(2);
  t.objectFadeIn.SetValue(200);  // a 2-second fade in
  t.ResetTime();
  t.Advance(10.0f);  // starts fading in at 10 s; the first step's dt is scaled by opacity 0
  const float before = t.ObjectTime();
  t.Advance(11.0f);  // opacity at 11 s is 0.5: the second adds half its length
  EXPECT_NEAR(t.ObjectTime() - before, 0.5f, 1e-5f);

  QV_TimeLineControl hidden;
  hidden.appearanceMode.SetValue(1);
  hidden.clockMode.SetValue(2);
  hidden.minShownTime.SetValue(0);
  hidden.maxShownTime.SetValue(0);
  hidden.objectFadeIn.SetValue(0);
  hidden.objectFadeOut.SetValue(0);
  hidden.minHiddenTime.SetValue(500);
  hidden.maxHiddenTime.SetValue(500);
  hidden.ResetTime();
  for (float c = 0.1f; c < 0.5f; c += 0.1f) hidden.Advance(c);  // through the zero-length states
  ASSERT_EQ(hidden.CurrentStateCode(), 1);
  const float frozen = hidden.ObjectTime();
  hidden.Advance(2.0f);
  hidden.Advance(3.0f);
  EXPECT_EQ(hidden.ObjectTime(), frozen);
}

TEST(Timeline, ScheduleRunsFromTheSlideStart) {
  QV_TimeLineControl t;
  t.appearanceMode.SetValue(2);
  EXPECT_TRUE(t.AddInterval({2.0f, 6.0f, 3.0f, 5.0f}));
  EXPECT_FALSE(t.AddInterval({5.5f, 8.0f, 6.0f, 7.0f}));  // overlaps
  EXPECT_TRUE(t.AddInterval({0.0f, 1.0f, 0.5f, 0.5f}));   // kept in order
  EXPECT_EQ(t.Schedule().front().start, 0.0f);
  t.ResetTime();
  struct Probe {
    float sinceStart;
    int state;
    float opacity;
  };
  const Probe probes[] = {{0.25f, 2, 0.5f}, {1.5f, 1, 0.0f}, {2.5f, 2, 0.5f},
                          {4.0f, 0, 1.0f},  {5.5f, 3, 0.5f}, {7.0f, 1, 0.0f}};
  for (const auto& p : probes) {
    t.ResetTime();
    t.Advance(100.0f);  // the slide became current at 100 s
    t.Advance(100.0f + p.sinceStart);
    SCOPED_TRACE(p.sinceStart);
    EXPECT_EQ(t.CurrentStateCode(), p.state);
    EXPECT_NEAR(t.CurrentOpacity(), p.opacity, 1e-5f);
  }
}

TEST(Timeline, ReversedPeriodPairsStillCycle) {
  CrtSrand(1);
  QV_TimeLineControl t;
  t.appearanceMode.SetValue(1);
  t.minShownTime.SetValue(300);
  t.maxShownTime.SetValue(100);
  t.ResetTime();
  StepClock(t, 0.01f, 20.0f);
  EXPECT_GE(t.ObjectTime(), 19.0f);
  EXPECT_GE(t.CurrentOpacity(), 0.0f);
  EXPECT_LE(t.CurrentOpacity(), 1.0f);
}

TEST(Timeline, CopiesKeepSettingsAndStartFresh) {
  QV_TimeLineControl t;
  t.appearanceMode.SetValue(1);
  t.AddInterval({1, 2, 1.5f, 1.5f});
  t.ResetTime();
  StepClock(t, 0.0f, 5.0f);
  QV_TimeLineControl copy(t);
  EXPECT_EQ(copy.appearanceMode.Value(), 1);
  EXPECT_EQ(copy.Schedule(), t.Schedule());
  EXPECT_EQ(copy.ObjectTime(), 0.0f);
  EXPECT_EQ(copy.CurrentStateCode(), 1);
}

class TestSprite : public QV_BaseSpriteProp {
 public:
  SectionTag& HeadTag() override { return tag; }
  void Persist(FieldVisitor& v) override { PersistSpriteProp(v); }
  SectionTag tag{u"TestSprite", 1};
};

TEST(SceneObjectBase, MotionClockFramesAndSpriteColour) {
  TestSprite s;
  s.AdvanceMotionClock(0.5f);  // a 0.5 s step counts 0.2 s at speed 50 × 0.02
  EXPECT_FLOAT_EQ(s.motionTime, 0.2f);
  EXPECT_FLOAT_EQ(s.shortStep, 0.1f);
  s.AdvanceMotionClock(0.6f);
  EXPECT_NEAR(s.motionTime, 0.3f, 1e-6f);
  s.ResetTime();
  EXPECT_EQ(s.motionTime, 0.0f);
  EXPECT_EQ(s.lastMotionClock, 0.0f);

  s.frameCount = 4;
  EXPECT_EQ(s.NextFrame(3), 0u);
  EXPECT_EQ(s.NextFrame(1), 2u);

  s.timeline->appearanceMode.SetValue(2);
  s.timeline->AddInterval({0.0f, 4.0f, 2.0f, 3.0f});
  s.timeline->ResetTime();
  s.timeline->Advance(0.0f);
  s.timeline->Advance(1.0f);  // half way through the fade in
  EXPECT_EQ(s.SpriteColor(0x80123456u), 0x40123456u);
}

}  // namespace
}  // namespace lumen
