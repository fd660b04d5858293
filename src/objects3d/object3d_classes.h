// 3D objects over the picture: mesh nodes drawn by instance frames, the
// butterflies, the clock and drifting mesh leaves with their animation
// controllers. Each class is registered by one line in object3d_classes.cpp.
#pragma once

namespace lumen {

// Registers every class of the family under its stored class name. Called
// once at start-up through the class catalogue; safe to call again.
void RegisterObject3DClasses();

}  // namespace lumen
