// The appearance timeline of a scene object: when it is shown, hidden and
// fading, and how its object time runs.
#pragma once

#include <vector>

#include "document/class_registry.h"
#include "document/media_param.h"

namespace lumen {

// The four states of the appearance cycle, in ring order.
enum class AnimationStateKind { kHidden, kFadingIn, kShown, kFadingOut };

// One state of the ring: when it ends and, for fades, when it began.
struct AnimationState {
  AnimationStateKind kind = AnimationStateKind::kHidden;
  float start = 0;
  float end = 0;

  // 0 shown, 1 hidden, 2 fading in, 3 fading out.
  int StateCode() const;
  float Opacity(float clock) const;
};

// One scheduled appearance, in seconds.
struct ScheduleInterval {
  float start = 0, end = 0, fadeInEnd = 0, fadeOutStart = 0;
  bool operator==(const ScheduleInterval&) const = default;
};

class QV_TimeLineControl : public QV_IOF_Item {
 public:
  SectionTag& HeadTag() override { return tag_; }
  void Persist(FieldVisitor& v) override;

  MediaParamT<int32_t> appearanceMode;  // 0 always shown, 1 random cycle, 2 schedule
  MediaParamT<int32_t> clockMode;       // 2: object time runs at the opacity's speed
  MediaParamT<uint32_t> minHiddenTime{100};
  MediaParamT<uint32_t> maxHiddenTime{100};
  MediaParamT<uint32_t> minShownTime{100};
  MediaParamT<uint32_t> maxShownTime{100};
  TimeParam objectFadeIn{50};
  TimeParam objectFadeOut{50};

  // The schedule keeps intervals ordered by start and refuses overlaps.
  bool AddInterval(const ScheduleInterval& interval);
  const std::vector<ScheduleInterval>& Schedule() const { return schedule_; }

  // Family defaults that are copied with the timeline but never stored.
  int32_t familyDefaults[3] = {0, 0, 0};

  QV_TimeLineControl() = default;
  // A copy takes the stored fields and schedule and starts with a fresh run state.
  QV_TimeLineControl(const QV_TimeLineControl& other);
  QV_TimeLineControl& operator=(const QV_TimeLineControl&) = delete;

  // Steps the timeline to clock time `clock` (seconds) and returns the object time.
  float Advance(float clock);
  // Back to the start: hidden, clocks at 0.
  void ResetTime();
  // The opacity now, by appearance mode (1 in mode 0).
  float CurrentOpacity() const;
  // 0 shown, 1 hidden, 2 fading in, 3 fading out.
  int CurrentStateCode() const;

  float ObjectTime() const { return objectTime_; }
  float LastClock() const { return lastClock_; }
  // The clock that schedules run on: seconds since the first step after a reset.
  float ScheduleClock() const { return scheduleClock_; }
  const AnimationState& CurrentState() const { return states_[current_]; }

 private:
  void StepStateMachine(float clock);
  void BeginState(AnimationState& state, float clock);
  const ScheduleInterval* IntervalAt(float t) const;

  float lastClock_ = 0;
  float objectTime_ = 0;
  float scheduleClock_ = 0;
  float scheduleOrigin_ = 0;
  bool scheduleStarted_ = false;
  bool running_ = true;
  AnimationState states_[4] = {{AnimationStateKind::kHidden},
                               {AnimationStateKind::kFadingIn},
                               {AnimationStateKind::kShown},
                               {AnimationStateKind::kFadingOut}};
  int current_ = 0;

  SectionTag tag_{u"QV_TimeLineControl", 1};
  std::vector<ScheduleInterval> schedule_;
};

}  // namespace lumen
