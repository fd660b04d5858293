// Inside the audio layer: the mixer channels lent to voices and the level
// each one plays at. Not for use above the platform layer.
#pragma once

#include <cstdint>

namespace lumen::audio_internal {

// A free mixer channel, reserved until released; -1 while the device is closed.
int AcquireChannel();
void ReleaseChannel(int channel);
// The channel's own level; buffer voices are also scaled by the primary level.
void SetChannelLevel(int channel, int32_t hundredthsDb, bool followsPrimary);

// The clips and voices of the SDL2_mixer device, lent out while it is open.
class VoiceBackend;
const VoiceBackend& SdlVoices();

// Called by CloseAudioDevice before the mixer goes away.
void ReleaseMusicForClose();

}  // namespace lumen::audio_internal
