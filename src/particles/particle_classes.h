// The particle families: sprite particle systems, glow and effect systems,
// brush and static generators, flows, rain and lightning. Each family lives
// in files of its own in this folder and is registered by one line each in
// particle_classes.cpp.
#pragma once

namespace lumen {

// Registers every class of the family under its stored class name. Called
// once at start-up through the class catalogue; safe to call again.
void RegisterParticleClasses();

}  // namespace lumen
