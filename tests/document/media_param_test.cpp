// Parameters: notification rules, derived values, clocks and geometry.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <memory>
#include <vector>

#include "document/media_param.h"
#include "document/stream_visitors.h"
#include "platform/crt_rand.h"

namespace lumen {
namespace {

class CountingControl : public MediaControlT<MediaParamTB<uint32_t>> {
 public:
  void OnChanged(MediaControl* source) override {
    ++calls;
    lastSource = source;
  }
  int calls = 0;
  MediaControl* lastSource = nullptr;
};

TEST(MediaParam, SetValueNotifiesOnlyOnChangeAndSkipsTheSource) {
  MediaParamT<uint32_t> p(5);
  CountingControl a, b;
  a.Bind(&p);
  b.Bind(&p);
  EXPECT_FALSE(p.SetValue(5));
  EXPECT_EQ(a.calls + b.calls, 0);
  EXPECT_TRUE(p.SetValue(6, &a));
  EXPECT_EQ(a.calls, 0);
  EXPECT_EQ(b.calls, 1);
  EXPECT_EQ(b.lastSource, &a);
  EXPECT_TRUE(p.SetValue(7));
  EXPECT_EQ(a.calls, 1);
  EXPECT_EQ(b.calls, 2);
}

TEST(MediaParam, ObserversDetachBothWays) {
  auto p = std::make_unique<MediaParamT<uint32_t>>();
  const size_t own = p->ControlCount();
  {
    CountingControl c;
    c.Bind(p.get());
    EXPECT_EQ(p->ControlCount(), own + 1);
  }
  EXPECT_EQ(p->ControlCount(), own);
  CountingControl survivor;
  survivor.Bind(p.get());
  p.reset();  // the parameter goes first: the control forgets it
  EXPECT_EQ(survivor.Param(), nullptr);
}

// Records which control was told, in order, into a shared log.
class LoggingControl : public MediaControlT<MediaParamTB<uint32_t>> {
 public:
  void OnChanged(MediaControl*) override { log->push_back(id); }
  std::vector<int>* log = nullptr;
  int id = 0;
};

// Controls leave from the front, the middle or the back of a list (short or
// longer than the notification snapshot's inline room); the ones left are
// still told in attachment order, and a control attached afterwards comes last.
TEST(MediaParam, ListKeepsOrderAcrossRemovalsAndLaterAttachments) {
  struct Case {
    int count;
    int removed;
  };
  const Case cases[] = {{1, 0}, {3, 0}, {3, 1}, {3, 2}, {12, 0}, {12, 7}, {12, 11}};
  for (const auto& c : cases) {
    MediaParamTB<uint32_t> p(0);
    std::vector<int> log;
    std::vector<std::unique_ptr<LoggingControl>> controls;
    for (int i = 0; i <= c.count; ++i) {
      controls.push_back(std::make_unique<LoggingControl>());
      controls.back()->log = &log;
      controls.back()->id = i;
    }
    for (int i = 0; i < c.count; ++i) controls[i]->Bind(&p);
    controls[c.removed].reset();
    controls[c.count]->Bind(&p);  // attached after the removal: it must be linked at the new end
    p.SetValue(1);
    std::vector<int> expected;
    for (int i = 0; i <= c.count; ++i)
      if (i != c.removed) expected.push_back(i);
    EXPECT_EQ(log, expected) << c.count << " controls, removed " << c.removed;
    EXPECT_EQ(p.ControlCount(), expected.size());
  }
}

// Rebinding moves a control to another parameter's list: the first no longer tells it.
TEST(MediaParam, RebindingLeavesTheFirstList) {
  MediaParamTB<uint32_t> first(0), second(0);
  CountingControl a, b;
  a.Bind(&first);
  b.Bind(&first);
  a.Bind(&second);
  first.SetValue(1);
  second.SetValue(1);
  EXPECT_EQ(a.calls, 1);
  EXPECT_EQ(b.calls, 1);
  EXPECT_EQ(first.ControlCount(), 1u);
  EXPECT_EQ(second.ControlCount(), 1u);
}

TEST(MediaParam, CopiesCarryValuesNotObservers) {
  MediaParamT<uint32_t> p(3);
  CountingControl c;
  c.Bind(&p);
  MediaParamT<uint32_t> copy(p);
  EXPECT_EQ(copy.Value(), 3u);
  copy.SetValue(4);
  EXPECT_EQ(c.calls, 0);
  UINTSclaleTo<float> scaled(50, 0.02f, 0.0f);
  UINTSclaleTo<float> scaledCopy(scaled);
  scaledCopy.SetValue(100);
  EXPECT_FLOAT_EQ(scaled.ScaledValue(), 1.0f);
  EXPECT_FLOAT_EQ(scaledCopy.ScaledValue(), 2.0f);
}

TEST(MediaParam, ScaledValues) {
  struct Case {
    uint32_t value;
    float scale, offset, expected;
  };
  const Case cases[] = {{1000, 0.01f, 0.0f, 10.0f}, {50, 0.02f, 0.0f, 1.0f}, {120, 0.01f, 0.0f, 1.2f},
                        {0, 1.0f, 3.5f, 3.5f}, {4000000000u, 1.0f, 0.0f, 4.0e9f}};
  for (const auto& c : cases) {
    UINTSclaleTo<float> p(0, c.scale, c.offset);
    p.SetValue(c.value);
    EXPECT_FLOAT_EQ(p.ScaledValue(), c.expected) << c.value;
  }
  // The derived value also follows an owner's later choice of scale.
  UINTSclaleTo<float> late(30);
  late.SetScale(0.1f, 1.0f);
  EXPECT_FLOAT_EQ(late.ScaledValue(), 4.0f);
}

// Reads the published values of its parameters whenever it is told of a change.
class ScaledReader : public MediaControlT<MediaParamTB<uint32_t>> {
 public:
  explicit ScaledReader(UINTSclaleTo<float>* param) : param_(param) { Bind(param); }
  void OnChanged(MediaControl*) override { seen.push_back(param_->ScaledValue()); }
  std::vector<float> seen;

 private:
  UINTSclaleTo<float>* param_;
};

// An observer told of a change reads the new published value, however the
// stored one changed: set, assigned with another scale, or read from a document.
TEST(MediaParam, ObserversToldOfAChangeReadTheNewScaledValue) {
  UINTSclaleTo<float> p(100, 0.01f, 0.0f);
  ScaledReader reader(&p);
  p.SetValue(250);
  p = UINTSclaleTo<float>(300, 0.1f, 1.0f);
  QV_IOF_W w;
  w.WriteUInt(40);
  const std::vector<uint8_t> bytes = w.Take();
  QV_IOF_R in(bytes);
  ReadVisitor visitor(in);
  VisitParam(visitor, "value", p);
  p.SetScale(0.5f, 0.0f);  // the owner's constant: published at once, nobody told
  const float expected[] = {2.5f, 31.0f, 5.0f};
  ASSERT_EQ(reader.seen.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) EXPECT_FLOAT_EQ(reader.seen[i], expected[i]) << i;
  EXPECT_FLOAT_EQ(p.ScaledValue(), 20.0f);
}

TEST(MediaParam, ColourOpacityFromTransparency) {
  // Past 100 the byte wraps as stored documents expect; far past it (a hostile file) it is 0, not undefined.
  const std::pair<uint32_t, int> cases[] = {{0, 255}, {50, 127}, {100, 0}, {1, 252}, {101, 254}, {4000000000u, 0}};
  for (auto [transparency, opacity] : cases) {
    MediaColor c;
    EXPECT_EQ(c.Value(), 0xFFFFFFu);
    c.transparency.SetValue(transparency);
    EXPECT_EQ(c.Opacity(), opacity) << transparency;
  }
}

TEST(MediaParam, SpeedClockLimitsStepsAndFollowsRestarts) {
  MediaSpeedParam speed(200, 0.01f, 0.0f);  // speed 2
  speed.AdvanceClock(0.1f);
  EXPECT_FLOAT_EQ(speed.Clock(), 0.2f);
  speed.AdvanceClock(3.1f);  // a 3-second pause counts as 0.2 s
  EXPECT_FLOAT_EQ(speed.LastStep(), 0.4f);
  EXPECT_FLOAT_EQ(speed.Clock(), 0.6f);
  speed.AdvanceClock(1.0f);  // the clock went back: nothing added, measuring restarts
  EXPECT_FLOAT_EQ(speed.LastStep(), 0.0f);
  EXPECT_FLOAT_EQ(speed.Clock(), 0.6f);
  speed.AdvanceClock(1.05f);
  EXPECT_NEAR(speed.Clock(), 0.7f, 1e-5);
}

TEST(MediaParam, DirectionAxesAndSectorDirections) {
  MediaDirection d(0);
  d.UpdateAxes();
  EXPECT_EQ(d.XAxis(), (D3DXVECTOR4{1, 0, 0, 1}));
  EXPECT_EQ(d.YAxis(), (D3DXVECTOR4{-0.0f, 1, 0, 1}));
  d.SetValue(90);
  EXPECT_FLOAT_EQ(d.XAxis().x, 1.0f);  // axes follow only UpdateAxes
  d.UpdateAxes();
  EXPECT_NEAR(d.XAxis().x, 0.0f, 1e-6);
  EXPECT_NEAR(d.XAxis().y, 1.0f, 1e-6);

  MediaSector centre90(90, 0);
  D3DXVECTOR3 dir = centre90.RandomDirection();
  EXPECT_NEAR(dir.x, 0.0f, 1e-6);
  EXPECT_NEAR(dir.y, -1.0f, 1e-6);
  EXPECT_EQ(dir.z, 0.0f);

  CrtSrand(1);
  MediaSector wide(0, 30);
  for (int i = 0; i < 200; ++i) {
    D3DXVECTOR3 v = wide.RandomDirection();
    ASSERT_NEAR(std::hypot(v.x, v.y), 1.0f, 1e-5);
    // 360 - a for a in [-30, 30] points within 30 degrees of +x
    ASSERT_GE(v.x, std::cos(30.0f * 3.1415927f / 180.0f) - 1e-5f);
  }
}

TEST(MediaParam, RectangleContainsIncludesEdgesAfterMapping) {
  MediaRectangle r(10, 20, 100, 200);
  PicturePointMapping identity;
  struct Case {
    float x, y;
    bool inside;
  };
  const Case cases[] = {{10, 100, true}, {20, 200, true}, {15, 150, true},   {9.99f, 150, false},
                        {20.01f, 150, false}, {15, 99.9f, false}, {15, 200.1f, false}};
  for (const auto& c : cases) EXPECT_EQ(r.Contains(c.x, c.y, identity), c.inside) << c.x << "," << c.y;
  // Scale factors first, then the transform (row vector: translation in the last row).
  PicturePointMapping mapped;
  mapped.scaleX = 2.0f;
  mapped.scaleY = 0.5f;
  mapped.transform.m[3][0] = 5.0f;
  EXPECT_TRUE(r.Contains(2.5f, 200.0f, mapped));    // (10, 100)
  EXPECT_FALSE(r.Contains(2.0f, 200.0f, mapped));   // (9, 100)
}

}  // namespace
}  // namespace lumen
