// SDL_mixer, opened when the sound device is first opened rather than linked
// into the program: it and the decoders it pulls in (FluidSynth with GLib,
// JACK and libsndfile, modules, FLAC, Opus) are some twenty shared objects,
// whose loading the render job, the document tools and every start without
// sound would otherwise pay for. The functions the sound code calls are
// looked up once, typed from SDL_mixer's own header; they are taken from the
// process's global scope, so a library preloaded in front of SDL_mixer (a
// probe that times the device's opening) still sees the calls.
#pragma once

#include <SDL2/SDL_mixer.h>

#include <string>

namespace lumen {

// X(member, function) for every SDL_mixer function the sound code uses.
#define LUMEN_MIXER_FUNCTIONS(X)                     \
  X(Init, Mix_Init)                                  \
  X(OpenAudio, Mix_OpenAudio)                        \
  X(CloseAudio, Mix_CloseAudio)                      \
  X(QuerySpec, Mix_QuerySpec)                        \
  X(AllocateChannels, Mix_AllocateChannels)          \
  X(SetPostMix, Mix_SetPostMix)                      \
  X(Volume, Mix_Volume)                              \
  X(HaltChannel, Mix_HaltChannel)                    \
  X(PlayChannel, Mix_PlayChannel)                    \
  X(Playing, Mix_Playing)                            \
  X(GetChunk, Mix_GetChunk)                          \
  X(SetPanning, Mix_SetPanning)                      \
  X(RegisterEffect, Mix_RegisterEffect)              \
  X(UnregisterEffect, Mix_UnregisterEffect)          \
  X(UnregisterAllEffects, Mix_UnregisterAllEffects)  \
  X(QuickLoad_RAW, Mix_QuickLoad_RAW)                \
  X(FreeChunk, Mix_FreeChunk)                        \
  X(LoadMUSType_RW, Mix_LoadMUSType_RW)              \
  X(FreeMusic, Mix_FreeMusic)                        \
  X(PlayMusic, Mix_PlayMusic)                        \
  X(HaltMusic, Mix_HaltMusic)                        \
  X(PlayingMusic, Mix_PlayingMusic)                  \
  X(VolumeMusic, Mix_VolumeMusic)                    \
  X(HookMusicFinished, Mix_HookMusicFinished)        \
  X(MusicDuration, Mix_MusicDuration)

struct MixerLibrary {
#define LUMEN_MIXER_MEMBER(member, function) decltype(&::function) member = nullptr;
  LUMEN_MIXER_FUNCTIONS(LUMEN_MIXER_MEMBER)
#undef LUMEN_MIXER_MEMBER
};

// The functions, or null when SDL_mixer (of the major version this program
// was built against) cannot be opened; `why` then says what failed. Opened
// once, and kept for the life of the process.
const MixerLibrary* OpenMixer(std::string* why = nullptr);

// The functions once OpenMixer succeeded: for the code that runs only while
// the sound device is open (the device is opened only with the library).
const MixerLibrary& Mixer();

}  // namespace lumen
