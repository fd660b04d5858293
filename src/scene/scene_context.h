// The objects scene code draws with: the render unit's device, its resource
// store and its screen view. The unit being drawn makes itself current
// before every frame, so scene code always sees the right ones.
#pragma once

#include <memory>

#include "scene/picture_placement.h"

namespace lumen {

class Device;
class QV_DocResManager;

// The transforms through which a unit's slide layers are drawn.
struct ScreenView {
  int mode = kFit;  // the picture position in force
  PicturePlacement placement;
  D3DXMATRIX camera;
};

struct SceneContext {
  Device* device = nullptr;
  QV_DocResManager* store = nullptr;
  ScreenView* view = nullptr;
};

SceneContext& CurrentScene();

}  // namespace lumen
