// Scene-object descriptions (the stored, user-set parameters of every
// animated thing on a slide) and the live objects they create.
#pragma once

#include <memory>

#include "document/class_registry.h"
#include "scene/timeline.h"

namespace lumen {

class QV_ABObj;
class QV_2D_Light;

class QV_ABObj_Constructor : public QV_IOF_Item {
 public:
  QV_ABObj_Constructor() : timeline(std::make_unique<QV_TimeLineControl>()) {}
  QV_ABObj_Constructor(const QV_ABObj_Constructor& other)
      : QV_IOF_Item(other), name(other.name),
        timeline(std::make_unique<QV_TimeLineControl>(*other.timeline)),
        descriptionTag_(other.descriptionTag_) {}
  QV_ABObj_Constructor& operator=(const QV_ABObj_Constructor&) = delete;

  virtual int Kind() const { return 3; }
  // A new live object that owns a clone of this description. Families that
  // play nothing yet create none.
  virtual std::unique_ptr<QV_ABObj> CreateLiveObject() const { return nullptr; }
  // Restarts the timeline's run state.
  virtual void ResetTime() { timeline->ResetTime(); }
  virtual int AttachLiveObject(QV_ABObj*) { return 0; }

  qv_string name;
  std::unique_ptr<QV_TimeLineControl> timeline;

 protected:
  // The "QV_ABObj_Constructor" section: the name, then the timeline record.
  void PersistDescription(FieldVisitor& v);

 private:
  SectionTag descriptionTag_{u"QV_ABObj_Constructor", 2};
};

// A live scene object: owns the private clone of its description, is
// stepped every frame with its own object time and draws itself through the
// slide layer.
class QV_ABObj {
 public:
  explicit QV_ABObj(std::unique_ptr<QV_ABObj_Constructor> description)
      : description_(std::move(description)) {}
  virtual ~QV_ABObj() = default;
  QV_ABObj(const QV_ABObj&) = delete;
  QV_ABObj& operator=(const QV_ABObj&) = delete;

  virtual void Render(QV_2D_Light& layer) = 0;
  virtual void Update(float objectTime) = 0;
  virtual void FamilyHook(int) {}
  virtual void SyncBounds() {}
  virtual void SetEnabled(bool enable) { enabled_ = enable; }
  // 1 when the object reads the picture drawn so far (shader post-effects).
  virtual int NeedsSceneCopy() const { return 0; }
  virtual int Kind() const { return description_->Kind(); }
  virtual bool HitTest(float, float) { return false; }
  virtual void ResetTime() { description_->ResetTime(); }
  void NotifyDescription() { description_->AttachLiveObject(this); }

  // One frame: advance the timeline to clock time `clock`, then Update with the object time.
  void Step(float clock) { Update(description_->timeline->Advance(clock)); }

  bool Enabled() const { return enabled_; }
  QV_ABObj_Constructor& Description() { return *description_; }
  const QV_ABObj_Constructor& Description() const { return *description_; }

 private:
  std::unique_ptr<QV_ABObj_Constructor> description_;
  bool enabled_ = true;
};

}  // namespace lumen
