// The appearance timeline of a scene object: when it is shown, hidden and
// fading, and how its object time runs.
#pragma once

#include <vector>

#include "document/class_registry.h"
#include "document/media_param.h"

namespace lumen {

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

 private:
  SectionTag tag_{u"QV_TimeLineControl", 1};
  std::vector<ScheduleInterval> schedule_;
};

}  // namespace lumen
