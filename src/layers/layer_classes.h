#pragma once

namespace lumen {

// Registers the special picture layers in the layer registry and our own
// effects they draw with (once; later calls do nothing).
void RegisterLayerClasses();

}  // namespace lumen
