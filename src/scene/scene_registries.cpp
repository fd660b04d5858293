/*
 * Keeps the registries as function-local statics, built at their first use, so code that registers
 * a class during static initialisation still finds a constructed registry; the once flag lets
 * repeated or concurrent calls register the scene classes a single time.
 */
#include "scene/scene_registries.h"

#include <mutex>

namespace lumen {

ClassRegistry<QV_SlideContainer>& SlideRegistry() {
  static ClassRegistry<QV_SlideContainer> registry;
  return registry;
}

ClassRegistry<QV_2D_Light>& LayerRegistry() {
  static ClassRegistry<QV_2D_Light> registry;
  return registry;
}

ClassRegistry<QV_ABObj_Constructor>& SceneObjectRegistry() {
  static ClassRegistry<QV_ABObj_Constructor> registry;
  return registry;
}

void RegisterSceneClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    SlideRegistry().Register<QV_SlideContainer>(u"QV_SlideContainer");
    LayerRegistry().Register<QV_2D_Light>(u"QV_2D_Light");
  });
}

}  // namespace lumen
