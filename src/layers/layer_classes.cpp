/*
 * Enters the special picture layers in the layer registry, each under its class name as text, then
 * the layer programs, all inside one std::call_once so that concurrent callers wait until the
 * registration is finished.
 */
#include "layers/layer_classes.h"

#include <mutex>

#include "layers/builtin/layer_programs.h"
#include "layers/flame_light.h"
#include "layers/glass_ball_light.h"
#include "layers/lake_light.h"
#include "layers/matrix_code_light.h"
#include "layers/underwater_light.h"
#include "layers/water_ring_light.h"
#include "scene/scene_registries.h"

namespace lumen {

void RegisterLayerClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    LayerRegistry().Register<QV_FlameLight>(u"QV_FlameLight");
    LayerRegistry().Register<QV_GlassBallLight>(u"QV_GlassBallLight");
    LayerRegistry().Register<QV_MatrixCodeLight>(u"QV_MatrixCodeLight");
    // The name matches the layer's SectionTag text, spelling included.
    LayerRegistry().Register<FakeUndervater>(u"FakeUndervater");
    LayerRegistry().Register<FakeLake2D>(u"FakeLake2D");
    LayerRegistry().Register<QV_WaterRingLight>(u"QV_WaterRingLight");
    RegisterLayerPrograms();
  });
}

}  // namespace lumen
