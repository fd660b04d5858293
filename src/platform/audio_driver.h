// Which sound system the mixer is opened on. Left to itself SDL tries every
// back end it was built with, and each failing one writes its complaints to
// stderr (ALSA's "cannot find card 0", the sound server's "XDG_RUNTIME_DIR
// not set"), which end up in the screen saver daemon's log on every start.
// So the saver looks first for what is there and tries only those.
#pragma once

#include <string>
#include <vector>

namespace lumen {

// What the machine offers, as far as the choice goes.
struct AudioSurroundings {
  std::string requestedDriver;  // $SDL_AUDIODRIVER; empty when unset
  bool pipewireSocket = false;  // $XDG_RUNTIME_DIR/pipewire-0
  bool pulseServer = false;     // $PULSE_SERVER, or $XDG_RUNTIME_DIR/pulse/native
  bool alsaPlayback = false;    // a /dev/snd/pcmC*D*p playback device
};

// SDL audio driver names to try in order. A requested driver is the only
// one; otherwise the sound servers first, then ALSA on a playback device of
// its own. Empty: no output anywhere, and the scene plays silently.
std::vector<std::string> AudioDriverCandidates(const AudioSurroundings& surroundings);

// Looks at the environment and the file system.
AudioSurroundings ObserveAudioSurroundings();

// Keeps libasound's own error printing off stderr (a failed device is
// reported to the caller; the library's lines are noise). Does nothing
// where the program is built without ALSA.
void QuietenAlsaErrors();

}  // namespace lumen
