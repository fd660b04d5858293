/*
 * Ties the stored class names of the butterfly, clock and leaf array descriptions to their C++
 * types in the scene object registry, once per process however often it is called.
 */
#include "objects3d/object3d_classes.h"

#include <mutex>

#include "objects3d/butterfly.h"
#include "objects3d/clock.h"
#include "objects3d/leaf_array.h"
#include "scene/scene_registries.h"

namespace lumen {

void RegisterObject3DClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    SceneObjectRegistry().Register<QV_ButterflyConstructor>(u"QV_ButterflyConstructor");
    SceneObjectRegistry().Register<QV_ClockConstructor>(u"QV_ClockConstructor");
    SceneObjectRegistry().Register<QV_3D_in_2D_array_Constructor>(u"QV_3D_in_2D_array_Constructor");
  });
}

}  // namespace lumen
