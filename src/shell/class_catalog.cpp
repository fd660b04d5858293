/*
 * Registers the scene classes, then the sound classes, in one call.
 */
#include "shell/class_catalog.h"

#include "scene/scene_registries.h"
#include "sound/sound_classes.h"

namespace lumen {

void RegisterAllClasses() {
  RegisterSceneClasses();
  RegisterSoundClasses();
}

}  // namespace lumen
