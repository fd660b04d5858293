// The shader post-effects: descriptions that redraw the slide picture, or an
// area of it, through an effect with per-frame inputs, masked by a painted
// mask picture. Each member lives in a file of its own in this folder and is
// registered by one line in effect_classes.cpp.
#pragma once

namespace lumen {

// Registers every class of the family under its stored class name. Called
// once at start-up through the class catalogue; safe to call again.
void RegisterEffectClasses();

}  // namespace lumen
