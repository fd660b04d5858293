/*
 * Stores one slide and carries it through its life on a unit. Persist fills the description lists;
 * CreateLiveObjects turns them into live objects and makes sure a layer exists, so it must run
 * before Activate, Update and Render, which use the layer without a null check. In a frame, Update
 * moves the camera and steps the objects, then Render counts the passes that read the picture
 * drawn so far and hands the count to the layer.
 */
#include "scene/slide_container.h"

#include "platform/device.h"
#include "scene/scene_registries.h"

namespace lumen {

QV_SlideContainer::QV_SlideContainer() = default;

namespace {

void VisitDescriptions(FieldVisitor& v, const char* name,
                       std::vector<std::unique_ptr<QV_ABObj_Constructor>>& list) {
  VisitList(v, name, list, kMinSectionBytes,
            [](FieldVisitor& fv, std::unique_ptr<QV_ABObj_Constructor>& description) {
              VisitPolymorphic(fv, nullptr, SceneObjectRegistry(), description);
            });
}

}  // namespace

void QV_SlideContainer::Persist(FieldVisitor& v) {
  const int32_t version = tag_.version;
  VisitParam(v, "fadeInTime", fadeInTime);
  VisitParam(v, "fadeOutTime", fadeOutTime);
  VisitParam(v, "showTime", showTime);
  VisitParam(v, "unnamedInteger", unnamedInteger);
  VisitParam(v, "slideName", slideName);
  if (version > 2) {
    // Records before version 4 stored the slide time in seconds.
    const bool inSeconds = version < 4;
    // A version 3 record holds whole seconds, a hundredth of the value in memory: 10 is read as
    // 1000, while 1050 is written as 10 and loses its remainder.
    uint32_t stored = inSeconds ? slideTime.Value() / 100 : slideTime.Value();
    v.UInt("slideTime", stored);
    // A write leaves the object alone, so saving in the old form does not round the time in
    // memory.
    if (v.IntoObject()) slideTime.SetValue(inSeconds ? stored * 100 : stored);
  }
  VisitPolymorphic(v, "layer", LayerRegistry(), layer);
  VisitDescriptions(v, "objectDescriptions", objectDescriptions);
  if (version > 1) VisitDescriptions(v, "soundDescriptions", soundDescriptions);
}

}  // namespace lumen

namespace lumen {

void QV_SlideContainer::CreateLiveObjects(SceneContext& scene) {
  if (!layer) layer = std::make_shared<QV_2D_Light>();
  layer->CreateDeviceObjects(scene);
  layer->SetScreenSize(scene, 1, 1);  // a placeholder until the slide becomes current
  // Empty entries and descriptions that create nothing are skipped, so a live list can be shorter
  // than its description list and their indices need not match.
  auto create = [&scene](std::vector<std::unique_ptr<QV_ABObj_Constructor>>& descriptions,
                         std::vector<std::shared_ptr<QV_ABObj>>& live) {
    for (auto& description : descriptions)
      if (description)
        if (auto object = description->CreateLiveObject(scene)) live.push_back(std::move(object));
  };
  create(objectDescriptions, liveObjects);
  create(soundDescriptions, liveSounds);
  // Every live object holds its own copy of its description.
  objectDescriptions.clear();
  // From here on Persist finds both lists empty, and a second call would create no further
  // objects.
  soundDescriptions.clear();
}

void QV_SlideContainer::Activate(SceneContext& scene) {
  if (scene.device) {
    const auto& pp = scene.device->presentParameters();
    // A back buffer that reports no width leaves the layer at the size it had.
    if (pp.BackBufferWidth != 0) layer->SetScreenSize(scene, pp.BackBufferWidth, pp.BackBufferHeight);
  }
  layer->ResetCamera();
  layer->PictureContentsArrived(scene);
  for (auto& object : liveObjects) object->ResetTime();
  layer->RestoreDeviceObjects(scene);
  for (auto& sound : liveSounds) sound->SetEnabled(true);
  for (auto& object : liveObjects)
    if (object->Kind() == ObjectKind::kSound) object->SetEnabled(true);
}

void QV_SlideContainer::ReleaseDeviceObjects() {
  if (layer) layer->ReleaseDeviceObjects();
  for (auto& object : liveObjects) object->ReleaseDeviceObjects();
}

void QV_SlideContainer::RestoreDeviceObjects(SceneContext& scene, bool current) {
  for (auto& object : liveObjects) object->RestoreDeviceObjects(scene);
  if (current && layer) layer->RestoreDeviceObjects(scene);
}

void QV_SlideContainer::Deactivate() {
  // A sound description may sit in the object list too; it must not play on
  // over the next slide.
  for (auto& sound : liveSounds) sound->SetEnabled(false);
  for (auto& object : liveObjects)
    if (object->Kind() == ObjectKind::kSound) object->SetEnabled(false);
}

void QV_SlideContainer::Update(SceneContext& scene, float time) {
  // The layer goes first because it sets this frame's camera matrix, which PictureTransform reads
  // if an object asks for it while stepping.
  layer->Update(scene, time);
  for (auto& object : liveObjects) object->Step(scene, time);
  for (auto& sound : liveSounds) sound->Step(scene, time);
}

void QV_SlideContainer::Render(SceneContext& scene, bool noClear) {
  // A disabled effect is counted too, because DrawObjects takes its pass before it looks at
  // Enabled. With two effects and a layer that wants a pass the count is 3; DrawObjects uses two
  // and leaves the redirect open for the layer.
  int passes = layer->NeedsScenePass() ? 1 : 0;
  for (const auto& object : liveObjects) passes += object->NeedsSceneCopy();
  if (passes > 0) layer->BeginSceneCapture(scene);
  layer->DrawBackground(scene, noClear);
  layer->DrawObjects(scene, liveObjects, passes);
  layer->EndFrame(scene, noClear);
}

}  // namespace lumen
