#include "scene/timeline.h"

#include <algorithm>

namespace lumen {

bool QV_TimeLineControl::AddInterval(const ScheduleInterval& interval) {
  auto it = std::lower_bound(schedule_.begin(), schedule_.end(), interval,
                             [](const ScheduleInterval& a, const ScheduleInterval& b) {
                               return a.start < b.start;
                             });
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
  if (v.IntoObject()) {
    schedule_.clear();
    for (const auto& i : stored) AddInterval(i);
  }
}

}  // namespace lumen
