// One slide: its fade and show times, its picture layer and the
// descriptions of its scene objects and sounds.
#pragma once

#include <memory>
#include <vector>

#include "scene/scene_object.h"
#include "scene/slide_layer.h"

namespace lumen {

class QV_SlideContainer : public QV_IOF_Item {
 public:
  QV_SlideContainer();
  SectionTag& HeadTag() override { return tag_; }
  void Persist(FieldVisitor& v) override;

  MediaParamT<uint32_t> fadeInTime{1};
  MediaParamT<uint32_t> fadeOutTime{1};
  MediaParamT<uint32_t> showTime{10};
  MediaParamT<int32_t> unnamedInteger{0};
  MediaParamT<qv_string> slideName;
  TimeParam slideTime{1000};
  std::shared_ptr<QV_2D_Light> layer;
  std::vector<std::unique_ptr<QV_ABObj_Constructor>> objectDescriptions;
  std::vector<std::unique_ptr<QV_ABObj_Constructor>> soundDescriptions;

  std::vector<std::shared_ptr<QV_ABObj>> liveObjects;
  std::vector<std::shared_ptr<QV_ABObj>> liveSounds;

  // Layer device objects, live objects from the descriptions (which are then dropped).
  void CreateLiveObjects(SceneContext& scene);
  void Activate(SceneContext& scene);
  // Leaving the slide: every sound it owns stops, whichever list holds it.
  void Deactivate();
  void Update(SceneContext& scene, float time);
  void Render(SceneContext& scene, bool noClear);
  void SetPicturePosition(SceneContext& scene, PicturePosition mode) {
    if (layer) layer->SetPicturePosition(scene, mode);
  }
  // The layer's targets and those the live objects made themselves.
  void ReleaseDeviceObjects();
  // After a reset: the live objects' own targets, and the layer's render
  // states and scene targets when the slide is the current one.
  void RestoreDeviceObjects(SceneContext& scene, bool current);

  // fadeIn + fadeOut + show, summed as unsigned integers.
  float TotalTime() const {
    return static_cast<float>(fadeInTime.Value() + fadeOutTime.Value() + showTime.Value());
  }

 private:
  SectionTag tag_{u"QV_SlideContainer", 4};
};

}  // namespace lumen
