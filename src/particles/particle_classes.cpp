/*
 * Ties class names, as text, to the C++ classes they stand for in the scene object registry, so
 * that objects can be made from a stored name. It all happens in one function guarded by a once
 * flag, which also registers the particle programs, so classes and programs become available
 * together.
 */
#include "particles/particle_classes.h"

#include <mutex>

#include "particles/brush_generators.h"
#include "particles/builtin/particle_programs.h"
#include "particles/fish_constructor.h"
#include "particles/glow_systems.h"
#include "particles/lightning.h"
#include "particles/static_generators.h"
#include "particles/flow_constructor.h"
#include "particles/fog_constructor.h"
#include "particles/god_ray_constructor.h"
#include "particles/grass_constructor.h"
#include "particles/lighting_constructor.h"
#include "particles/sparkle_constructor.h"
#include "particles/stat_obj_constructor.h"
#include "scene/scene_registries.h"

namespace lumen {

// A class whose line is absent here gets no entry from this function, even though it is compiled
// in.
void RegisterParticleClasses() {
  static std::once_flag once;
  // Callers on other threads wait until the first call has finished, so none returns to a
  // half-filled registry. If a registration throws, the flag stays unset and the next call starts
  // again from the first line.
  std::call_once(once, [] {
    // One line per class: SceneObjectRegistry().Register<Class>(u"Class");
    // (special layers: LayerRegistry()).
    SceneObjectRegistry().Register<QV_FishConstructor>(u"QV_FishConstructor");
    SceneObjectRegistry().Register<QV_BirdConstructor>(u"QV_BirdConstructor");
    SceneObjectRegistry().Register<QV_GhostConstructor>(u"QV_GhostConstructor");
    SceneObjectRegistry().Register<QV_FogConstructor>(u"QV_FogConstructor");
    // Not to be confused with QV_LightningGN below: this one makes sprite flashes, that one a
    // branching bolt. The text is the stored name, so its spelling has to stay.
    SceneObjectRegistry().Register<QV_LightingConstructor>(u"QV_LightingConstructor");
    SceneObjectRegistry().Register<QV_GrassConstructor>(u"QV_GrassConstructor");
    SceneObjectRegistry().Register<QV_SparkleConstructor>(u"QV_SparkleConstructor");
    SceneObjectRegistry().Register<QV_GodRayConstructor>(u"QV_GodRayConstructor");
    SceneObjectRegistry().Register<QV_StatObjConstructor>(u"QV_StatObjConstructor");
    SceneObjectRegistry().Register<QV_FlowerConstructor>(u"QV_FlowerConstructor");
    SceneObjectRegistry().Register<QV_DischargeConstructor>(u"QV_DischargeConstructor");
    SceneObjectRegistry().Register<QV_FlowConstructor>(u"QV_FlowConstructor");
    SceneObjectRegistry().Register<QV_RainConstructor>(u"QV_RainConstructor");
    SceneObjectRegistry().Register<QV_DischargeFXConstructor>(u"QV_DischargeFXConstructor");
    SceneObjectRegistry().Register<QV_ExplosionConstructor>(u"QV_ExplosionConstructor");
    SceneObjectRegistry().Register<QV_StaticTextConstructor>(u"QV_StaticTextConstructor");
    SceneObjectRegistry().Register<QV_Bling>(u"QV_Bling");
    SceneObjectRegistry().Register<QV_CustomAirBrush>(u"QV_CustomAirBrush");
    SceneObjectRegistry().Register<QV_TwinklingStars>(u"QV_TwinklingStars");
    SceneObjectRegistry().Register<QV_Plant>(u"QV_Plant");
    SceneObjectRegistry().Register<QV_RadialRays>(u"QV_RadialRays");
    SceneObjectRegistry().Register<QV_Smoke>(u"QV_Smoke");
    SceneObjectRegistry().Register<QV_StaticAnimation>(u"QV_StaticAnimation");
    SceneObjectRegistry().Register<QV_LightningGN>(u"QV_LightningGN");
    RegisterParticlePrograms();
  });
}

}  // namespace lumen
