// Scene-object descriptions (the stored, user-set parameters of every
// animated thing on a slide) and the live objects they create.
#pragma once

#include <memory>

#include "document/class_registry.h"
#include "scene/timeline.h"

namespace lumen {

class QV_ABObj;
class QV_2D_Light;
struct SceneContext;

// What kind of live object a scene object is.
enum class ObjectKind : int {
  kSound = 1,        // a scene sound
  kSceneObject = 3,  // every description, and the live objects of most families
  kEffect = 4,       // a shader post-effect
};

class QV_ABObj_Constructor : public QV_IOF_Item {
 public:
  QV_ABObj_Constructor() : timeline(std::make_unique<QV_TimeLineControl>()) {}
  QV_ABObj_Constructor(const QV_ABObj_Constructor& other)
      : QV_IOF_Item(other), name(other.name),
        timeline(std::make_unique<QV_TimeLineControl>(*other.timeline)),
        descriptionTag_(other.descriptionTag_) {}
  QV_ABObj_Constructor& operator=(const QV_ABObj_Constructor&) = delete;

  virtual ObjectKind Kind() const { return ObjectKind::kSceneObject; }
  // A new live object that owns a clone of this description, made for the
  // unit whose context is given (its store, its picture metrics, its sound
  // files). Families that play nothing create none.
  virtual std::unique_ptr<QV_ABObj> CreateLiveObject(SceneContext&) const { return nullptr; }
  // Restarts the timeline's run state.
  virtual void ResetTime() { timeline->ResetTime(); }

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
// slide layer. Both get the unit's frame context.
class QV_ABObj {
 public:
  explicit QV_ABObj(std::unique_ptr<QV_ABObj_Constructor> description)
      : description_(std::move(description)) {}
  virtual ~QV_ABObj() = default;
  QV_ABObj(const QV_ABObj&) = delete;
  QV_ABObj& operator=(const QV_ABObj&) = delete;

  virtual void Render(SceneContext& scene, QV_2D_Light& layer) = 0;
  virtual void Update(SceneContext& scene, float objectTime) = 0;
  virtual void SetEnabled(bool enable) { enabled_ = enable; }
  // 1 when the object reads the picture drawn so far (shader post-effects).
  virtual int NeedsSceneCopy() const { return 0; }
  virtual ObjectKind Kind() const { return description_->Kind(); }
  virtual void ResetTime() { description_->ResetTime(); }
  // Device loss: an object that made video-memory resources of its own
  // (render targets, effects outside the store that hold them bound) lets go
  // of them here, or the device cannot be reset; after the reset it makes
  // them again. Both may be called more than once; objects whose resources
  // all come from the store need neither.
  virtual void ReleaseDeviceObjects() {}
  virtual void RestoreDeviceObjects(SceneContext&) {}

  // One frame: advance the timeline to clock time `clock`, then Update with the object time.
  void Step(SceneContext& scene, float clock) { Update(scene, description_->timeline->Advance(clock)); }

  bool Enabled() const { return enabled_; }
  QV_ABObj_Constructor& Description() { return *description_; }
  const QV_ABObj_Constructor& Description() const { return *description_; }

 private:
  std::unique_ptr<QV_ABObj_Constructor> description_;
  bool enabled_ = true;
};

}  // namespace lumen
