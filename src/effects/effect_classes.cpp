/*
 * Fills the scene object registry with the effect classes, each under a name given as a string,
 * and then registers the built-in effect programs. Both happen inside one call_once, so a caller
 * that returns normally finds classes and programs in place.
 */
#include "effects/effect_classes.h"

#include <mutex>

#include "effects/background_copy.h"
#include "effects/bend_fx.h"
#include "effects/builtin/effect_programs.h"
#include "effects/cloud_fx.h"
#include "effects/expand_fx.h"
#include "effects/fire_fx.h"
#include "effects/light_fx.h"
#include "effects/move_fx.h"
#include "effects/pattern_brush.h"
#include "effects/radial_wave_fx.h"
#include "effects/rotation_fx.h"
#include "effects/water_fx.h"
#include "effects/waterfall_fx.h"
#include "effects/waves_fx.h"
#include "scene/scene_registries.h"

namespace lumen {

void RegisterEffectClasses() {
  // Threads that arrive during the first call wait until it has finished. If the lambda throws,
  // the flag stays unset and the next call runs the whole list again.
  static std::once_flag once;
  std::call_once(once, [] {
    // The string is the stored class name, so renaming a C++ class must leave it unchanged.
    SceneObjectRegistry().Register<QV_BackgroundCopy>(u"QV_BackgroundCopy");
    SceneObjectRegistry().Register<QV_WavesFX>(u"QV_WavesFX");
    SceneObjectRegistry().Register<QV_LightFX>(u"QV_LightFX");
    SceneObjectRegistry().Register<QV_LightFX_II>(u"QV_LightFX_II");
    SceneObjectRegistry().Register<QV_PatternBrush>(u"QV_PatternBrush");
    SceneObjectRegistry().Register<QV_PatternBrushC>(u"QV_PatternBrushC");
    SceneObjectRegistry().Register<QV_WaterFX>(u"QV_WaterFX");
    SceneObjectRegistry().Register<QV_MoveFX>(u"QV_MoveFX");
    SceneObjectRegistry().Register<QV_FireFX>(u"QV_FireFX");
    SceneObjectRegistry().Register<QV_ExpandFX>(u"QV_ExpandFX");
    SceneObjectRegistry().Register<QV_RadialWaveFX>(u"QV_RadialWaveFX");
    SceneObjectRegistry().Register<QV_RotationFX>(u"QV_RotationFX");
    SceneObjectRegistry().Register<QV_WaterfallFX>(u"QV_WaterfallFX");
    SceneObjectRegistry().Register<QV_BendFX>(u"QV_BendFX");
    SceneObjectRegistry().Register<QV_CloudFX>(u"QV_CloudFX");
    // QV_UnderwaterFX is no scene object: the underwater layer holds one.
    RegisterEffectPrograms();
  });
}

}  // namespace lumen
