/*
 * Hands out one process-wide scene context, built on the first call.
 */
#include "scene/scene_context.h"

namespace lumen {

SceneContext& CurrentScene() {
  static SceneContext context;
  return context;
}

}  // namespace lumen
