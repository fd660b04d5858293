#include "shell/class_catalog.h"

#include "scene/scene_registries.h"

namespace lumen {

void RegisterAllClasses() {
  RegisterSceneClasses();
}

}  // namespace lumen
