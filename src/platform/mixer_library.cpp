#include "platform/mixer_library.h"

#include <dlfcn.h>

namespace lumen {
namespace {

// Every SDL2_mixer 2.x has this file name; another major version has another interface.
static_assert(SDL_MIXER_MAJOR_VERSION == 2);
constexpr const char* kSoname = "libSDL2_mixer-2.0.so.0";

struct Loaded {
  MixerLibrary functions;
  bool ok = false;
  std::string why;
};

Loaded Load() {
  Loaded loaded;
  // Global, so the functions are found as a linked library's would be:
  // anything preloaded comes first.
  if (!dlopen(kSoname, RTLD_NOW | RTLD_GLOBAL)) {
    const char* error = dlerror();
    loaded.why = error ? error : kSoname;
    return loaded;
  }
#define LUMEN_MIXER_LOOKUP(member, function)                                                                 \
  loaded.functions.member = reinterpret_cast<decltype(&::function)>(dlsym(RTLD_DEFAULT, #function));        \
  if (!loaded.functions.member) {                                                                           \
    loaded.why = std::string(kSoname) + " has no " #function;                                               \
    return loaded;                                                                                          \
  }
  LUMEN_MIXER_FUNCTIONS(LUMEN_MIXER_LOOKUP)
#undef LUMEN_MIXER_LOOKUP
  loaded.ok = true;
  return loaded;
}

const Loaded& TheLibrary() {
  static const Loaded loaded = Load();
  return loaded;
}

}  // namespace

const MixerLibrary* OpenMixer(std::string* why) {
  const Loaded& loaded = TheLibrary();
  if (!loaded.ok && why) *why = loaded.why;
  return loaded.ok ? &loaded.functions : nullptr;
}

const MixerLibrary& Mixer() { return TheLibrary().functions; }

}  // namespace lumen
