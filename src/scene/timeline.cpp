/*
 * Turns a running clock into an object's visibility and its own elapsed time. Each call to Advance
 * updates the clocks, moves a four-state ring in mode 1, and adds the step to the object time,
 * scaled by opacity when clockMode is 2. CurrentOpacity and CurrentStateCode then read what that
 * step left behind, so they describe the last Advance and not the present moment. Mode 2 ignores
 * the ring and looks the time up in a sorted list of disjoint intervals, which AddInterval keeps
 * that way.
 */
#include "scene/timeline.h"

#include <algorithm>
#include <iterator>

#include "platform/crt_rand.h"

namespace lumen {

int AnimationState::StateCode() const {
  switch (kind) {
    case AnimationStateKind::kShown: return 0;
    case AnimationStateKind::kHidden: return 1;
    case AnimationStateKind::kFadingIn: return 2;
    case AnimationStateKind::kFadingOut: return 3;
  }
  return 1;
}

float AnimationState::Opacity(float clock) const {
  switch (kind) {
    case AnimationStateKind::kShown: return 1.0f;
    case AnimationStateKind::kHidden: return 0.0f;
    case AnimationStateKind::kFadingIn:
      // A zero-length fade is already complete rather than 0/0.
      return end > start ? (clock - start) / (end - start) : 1.0f;
    case AnimationStateKind::kFadingOut:
      return end > start ? 1.0f - (clock - start) / (end - start) : 0.0f;
  }
  return 0.0f;
}

QV_TimeLineControl::QV_TimeLineControl(const QV_TimeLineControl& other)
    : QV_IOF_Item(other),
      appearanceMode(other.appearanceMode), clockMode(other.clockMode),
      minHiddenTime(other.minHiddenTime), maxHiddenTime(other.maxHiddenTime),
      minShownTime(other.minShownTime), maxShownTime(other.maxShownTime),
      objectFadeIn(other.objectFadeIn), objectFadeOut(other.objectFadeOut),
      tag_(other.tag_), schedule_(other.schedule_) {
  // An array member can't be copied from another array in the initialiser list, hence the copy
  // here.
  std::copy(std::begin(other.familyDefaults), std::end(other.familyDefaults), familyDefaults);
}

namespace {

// A random period between min and max hundredths, in seconds. The pair is
// taken in order when a document stores it reversed, which would otherwise
// leave no valid range to draw from.
double RandomPeriod(uint32_t minimum, uint32_t maximum) {
  if (minimum > maximum) std::swap(minimum, maximum);
  // The + 1 makes the maximum reachable and keeps the divisor above zero when both are equal; 64
  // bits hold the full uint32_t range. For 100 and 300 the span is 201, so a draw of 450 gives 48
  // + 100 = 148, or 1.48 s.
  const int64_t span = int64_t{maximum} - int64_t{minimum} + 1;
  const int64_t r = CrtRand();
  const uint32_t hundredths = static_cast<uint32_t>(r % span) + minimum;
  return static_cast<double>(hundredths) * 0.01;
}

}  // namespace

// Ends are counted from the clock of the step that enters the state, so a late step shifts the
// rest of the cycle. Only fades need a start, as the other states have constant opacity.
void QV_TimeLineControl::BeginState(AnimationState& state, float clock) {
  switch (state.kind) {
    case AnimationStateKind::kShown:
      state.end = static_cast<float>(clock + RandomPeriod(minShownTime.Value(), maxShownTime.Value()));
      break;
    case AnimationStateKind::kHidden:
      state.end = static_cast<float>(clock + RandomPeriod(minHiddenTime.Value(), maxHiddenTime.Value()));
      break;
    case AnimationStateKind::kFadingIn:
      state.start = clock;
      state.end = clock + objectFadeIn.Seconds();
      break;
    case AnimationStateKind::kFadingOut:
      state.start = clock;
      state.end = clock + objectFadeOut.Seconds();
      break;
  }
}

// With every end at 0 initially, the first step past clock 0 leaves the hidden state at once,
// without drawing a hidden period.
void QV_TimeLineControl::StepStateMachine(float clock) {
  // At most one state change per step.
  if (clock > states_[current_].end) {
    current_ = (current_ + 1) % 4;
    BeginState(states_[current_], clock);
  }
}

float QV_TimeLineControl::Advance(float clock) {
  if (!scheduleStarted_) {
    scheduleStarted_ = true;
    scheduleOrigin_ = clock;
  }
  scheduleClock_ = clock - scheduleOrigin_;
  float dt = clock - lastClock_;
  lastClock_ = clock;
  if (appearanceMode.Value() == 1) {
    StepStateMachine(clock);
    running_ = true;
  }
  if (running_) {
    // The ring and both clocks must already be updated here, since the opacity is read from them.
    // At opacity 0.5 a 0.04 s step adds 0.02 s; while hidden, object time stands still.
    if (clockMode.Value() == 2) {
      // Scheduled objects follow their schedule's opacity; the ring only moves in mode 1.
      const int mode = appearanceMode.Value();
      dt *= mode == 0 ? 1.0f : mode == 2 ? CurrentOpacity() : states_[current_].Opacity(lastClock_);
    }
    objectTime_ += dt;
  }
  return objectTime_;
}

void QV_TimeLineControl::ResetTime() {
  lastClock_ = 0;
  objectTime_ = 0;
  // Old fade starts can stay, because BeginState rewrites them on entry.
  for (auto& s : states_) s.end = 0;
  current_ = 0;
  scheduleStarted_ = false;
  scheduleClock_ = 0;
}

// Both ends are inclusive. The pointer refers into schedule_, so it is good only until the
// schedule changes.
const ScheduleInterval* QV_TimeLineControl::IntervalAt(float t) const {
  for (const auto& i : schedule_)
    if (t >= i.start && t <= i.end) return &i;
  return nullptr;
}

float QV_TimeLineControl::CurrentOpacity() const {
  switch (appearanceMode.Value()) {
    case 0: return 1.0f;
    case 1: return states_[current_].Opacity(lastClock_);
    case 2: {
      const ScheduleInterval* i = IntervalAt(scheduleClock_);
      if (!i) return 0.0f;
      const float t = scheduleClock_;
      // No zero division: t is at least start and below fadeInEnd. With start 2, fadeInEnd 3,
      // fadeOutStart 5 and end 6, t = 2.5 gives 0.5 and t = 5.25 gives 0.75.
      if (t < i->fadeInEnd) return (t - i->start) / (i->fadeInEnd - i->start);
      if (t < i->fadeOutStart) return 1.0f;
      return i->end > i->fadeOutStart ? 1.0f - (t - i->fadeOutStart) / (i->end - i->fadeOutStart) : 0.0f;
    }
    default: return 1.0f;
  }
}

// The comparisons must match those in CurrentOpacity, or code and opacity would disagree at the
// boundaries.
int QV_TimeLineControl::CurrentStateCode() const {
  switch (appearanceMode.Value()) {
    case 0: return 0;
    case 1: return states_[current_].StateCode();
    case 2: {
      const ScheduleInterval* i = IntervalAt(scheduleClock_);
      if (!i) return 1;
      if (scheduleClock_ < i->fadeInEnd) return 2;
      if (scheduleClock_ < i->fadeOutStart) return 0;
      return 3;
    }
    default: return 0;
  }
}

bool QV_TimeLineControl::AddInterval(const ScheduleInterval& interval) {
  auto it = std::lower_bound(schedule_.begin(), schedule_.end(), interval,
                             [](const ScheduleInterval& a, const ScheduleInterval& b) {
                               return a.start < b.start;
                             });
  // In a sorted, disjoint list only the two neighbours can collide. Touching counts as overlap:
  // after 2 to 6, an interval starting at 6 is refused.
  const bool overlapsNext = it != schedule_.end() && interval.end >= it->start;
  const bool overlapsPrevious = it != schedule_.begin() && std::prev(it)->end >= interval.start;
  if (overlapsNext || overlapsPrevious) return false;
  schedule_.insert(it, interval);
  return true;
}

void QV_TimeLineControl::Persist(FieldVisitor& v) {
  VisitParam(v, "appearanceMode", appearanceMode);
  VisitParam(v, "clockMode", clockMode);
  VisitParam(v, "minHiddenTime", minHiddenTime);
  VisitParam(v, "maxHiddenTime", maxHiddenTime);
  VisitParam(v, "minShownTime", minShownTime);
  VisitParam(v, "maxShownTime", maxShownTime);
  VisitParam(v, "objectFadeIn", objectFadeIn);
  VisitParam(v, "objectFadeOut", objectFadeOut);
  std::vector<ScheduleInterval> stored = schedule_;
  VisitList(v, "schedule", stored, 16, [](FieldVisitor& fv, ScheduleInterval& i) {
    fv.BeginObject(nullptr);
    fv.Float("start", i.start);
    fv.Float("end", i.end);
    fv.Float("fadeInEnd", i.fadeInEnd);
    fv.Float("fadeOutStart", i.fadeOutStart);
    fv.EndObject();
  });
  // Refilling through AddInterval sorts what was read and drops an interval that overlaps an
  // earlier entry. Without the clear, old intervals would block the new ones.
  if (v.IntoObject()) {
    schedule_.clear();
    for (const auto& i : stored) AddInterval(i);
  }
}

}  // namespace lumen
