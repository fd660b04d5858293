// The stored sound classes, registered with the scene-object registry.
#pragma once

namespace lumen {

// Registers "QV_MP3_Constructor" and "QV_WAV_Constructor". Safe to call more than once.
void RegisterSoundClasses();

}  // namespace lumen
