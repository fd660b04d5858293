/*
 * Runs each class family's registration in turn. This has to happen before a document is read,
 * because an unregistered class name fails the load.
 */
#include "catalog/class_catalog.h"

#include "effects/effect_classes.h"
#include "layers/layer_classes.h"
#include "objects3d/object3d_classes.h"
#include "particles/particle_classes.h"
#include "scene/scene_registries.h"
#include "sound/sound_classes.h"

namespace lumen {

// One line per family.
void RegisterAllClasses() {
  RegisterSceneClasses();
  RegisterSoundClasses();
  RegisterEffectClasses();
  RegisterParticleClasses();
  RegisterObject3DClasses();
  RegisterLayerClasses();
}

}  // namespace lumen
