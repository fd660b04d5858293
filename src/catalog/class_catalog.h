// Every class a scene document may name, registered once at start-up.
#pragma once

namespace lumen {

// Fills the slide, layer and scene-object registries. Safe to call more than once.
void RegisterAllClasses();

}  // namespace lumen
