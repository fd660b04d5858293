// The audio output: one process-wide mixer device over SDL2_mixer. Opening
// it may fail (no sound card, no server); everything above keeps working and
// simply produces no output.
#pragma once

#include <cstdint>

namespace lumen {

// The format every decoded sound is converted to.
struct AudioOutputFormat {
  int frequency = 0;       // frames per second
  int channels = 0;        // interleaved
  int bytesPerSample = 0;  // per channel
  int FrameBytes() const { return channels * bytesPerSample; }
};

// Opens the default output device (44.1 kHz, 16-bit stereo) once; later
// calls return at once. Honours SDL_AUDIODRIVER (dummy and disk included);
// without it, tries only the sound systems that are there (audio_driver.h).
// Returns false and leaves the device closed when no output can be opened.
bool OpenAudioDevice();
// Stops everything and closes the device. Sounds decoded for it stay valid
// objects but play nothing until they are decoded again.
void CloseAudioDevice();
bool AudioDeviceOpen();
// The output format; all zero while closed.
AudioOutputFormat AudioFormat();
// Counts the opens: sounds decoded during one open are refused after a reopen,
// whose format may differ.
uint32_t AudioDeviceGeneration();

// The master gain of buffer voices (the sounds that share the output with the
// user's volume), in hundredths of a decibel, 0 = unchanged. Stream voices and
// music are not affected.
void SetPrimaryVolume(int32_t hundredthsDb);
int32_t PrimaryVolume();

}  // namespace lumen
