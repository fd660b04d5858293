// The three registries of stored class names: slides, picture layers and
// scene-object descriptions (sounds included).
#pragma once

#include "document/class_registry.h"
#include "scene/scene_object.h"
#include "scene/slide_container.h"
#include "scene/slide_layer.h"

namespace lumen {

ClassRegistry<QV_SlideContainer>& SlideRegistry();
ClassRegistry<QV_2D_Light>& LayerRegistry();
ClassRegistry<QV_ABObj_Constructor>& SceneObjectRegistry();

// Registers the classes of the scene structure (slides, the plain layer).
// Safe to call more than once. Families above the scene structure register
// their own classes the same way; the shell registers them all at start.
void RegisterSceneClasses();

}  // namespace lumen
