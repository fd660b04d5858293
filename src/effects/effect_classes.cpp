#include "effects/effect_classes.h"

#include <mutex>

#include "scene/scene_registries.h"

namespace lumen {

void RegisterEffectClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    // One line per class: SceneObjectRegistry().Register<Class>(u"Class");
    // (special layers: LayerRegistry()). The members arrive with their files.
  });
}

}  // namespace lumen
