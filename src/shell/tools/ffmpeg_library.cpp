/*
 * Opens four FFmpeg libraries at run time and resolves the listed functions into one table of
 * pointers. It is all or nothing: the first library or function not found ends the load with a
 * reason. OpenFfmpeg keeps the outcome, so a failure is not retried within the process.
 */
#include "shell/tools/ffmpeg_library.h"

#include <dlfcn.h>

#include <mutex>

namespace lumen {
namespace {

// Two levels are needed because # does not expand its operand: one level would give the macro's
// name instead of its number.
#define LUMEN_STRINGIFY_(x) #x
#define LUMEN_STRINGIFY(x) LUMEN_STRINGIFY_(x)

// The file names the build's headers belong to; another major version has
// another interface, so it is not taken.
struct Sonames {
  const char *avutil = "libavutil.so." LUMEN_STRINGIFY(LIBAVUTIL_VERSION_MAJOR);
  const char *swscale = "libswscale.so." LUMEN_STRINGIFY(LIBSWSCALE_VERSION_MAJOR);
  const char *avcodec = "libavcodec.so." LUMEN_STRINGIFY(LIBAVCODEC_VERSION_MAJOR);
  const char *avformat = "libavformat.so." LUMEN_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR);
};

struct Loaded {
  FfmpegLibrary functions;
  bool ok = false;
  std::string why;
};

Loaded Load() {
  Loaded loaded;
  const Sonames names;
  // Member names must match those in Sonames, since the lookup macro uses one argument for both.
  struct Handles {
    void *avutil = nullptr;
    void *swscale = nullptr;
    void *avcodec = nullptr;
    void *avformat = nullptr;
  } handles;
  // In dependency order; the handles stay open for the life of the process.
  for (auto [handle, name] :
       {std::pair{&handles.avutil, names.avutil}, std::pair{&handles.swscale, names.swscale},
        std::pair{&handles.avcodec, names.avcodec}, std::pair{&handles.avformat, names.avformat}}) {
    *handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!*handle) {
      const char *error = dlerror();
      // dlerror may return null, which a std::string cannot be assigned from.
      loaded.why = error ? error : name;
      return loaded;
    }
  }
// decltype takes each pointer's type from the header without referring to the function at link
// time.
#define LUMEN_FFMPEG_LOOKUP(library, function)                                                            \
  loaded.functions.function = reinterpret_cast<decltype(&::function)>(dlsym(handles.library, #function)); \
  if (!loaded.functions.function) {                                                                       \
    loaded.why = std::string(names.library) + " has no " #function;                                       \
    return loaded;                                                                                        \
  }
  LUMEN_FFMPEG_FUNCTIONS(LUMEN_FFMPEG_LOOKUP)
#undef LUMEN_FFMPEG_LOOKUP
  loaded.ok = true;
  return loaded;
}

}  // namespace

const FfmpegLibrary *OpenFfmpeg(std::string *why) {
  // Concurrent first callers wait for a single Load.
  static const Loaded loaded = Load();
  if (!loaded.ok && why) *why = loaded.why;
  return loaded.ok ? &loaded.functions : nullptr;
}

}  // namespace lumen
