/*
 * Fills the scene-object registry with the factories for stored sounds; call_once makes concurrent
 * callers wait until both names are registered.
 */
#include "sound/sound_classes.h"

#include <mutex>

#include "scene/scene_registries.h"
#include "sound/mp3_sound.h"
#include "sound/wav_sound.h"

namespace lumen {

void RegisterSoundClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    SceneObjectRegistry().Register<QV_MP3_Constructor>(u"QV_MP3_Constructor");
    SceneObjectRegistry().Register<QV_WAV_Constructor>(u"QV_WAV_Constructor");
  });
}

}  // namespace lumen
