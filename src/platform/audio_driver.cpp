/*
 * Works out which SDL audio drivers are worth trying. ObserveAudioSurroundings collects the facts
 * from environment variables, socket paths and device names, and AudioDriverCandidates turns them
 * into an ordered list without consulting the system itself. Nothing is opened or connected to
 * here, so a listed driver can still fail.
 */
#include "platform/audio_driver.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>

#ifdef LUMEN_HAVE_ALSA
#include <alsa/asoundlib.h>
#endif

namespace lumen {

namespace {

// Takes the error_code overload so that a path that cannot be examined counts as absent instead of
// throwing.
bool Exists(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

// A variable set to the empty string counts as unset.
std::optional<std::string> Environment(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) return std::nullopt;
  return std::string(value);
}

bool HasAlsaPlaybackDevice() {
  std::error_code error;
  std::filesystem::directory_iterator it("/dev/snd", error), end;
  // A missing or unreadable /dev/snd sets the error and ends the loop, giving no device.
  for (; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    // The last letter is the direction: pcmC0D3p plays, pcmC0D0c captures.
    if (name.starts_with("pcmC") && name.ends_with("p")) return true;
  }
  return false;
}

#ifdef LUMEN_HAVE_ALSA
void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}
#endif

}  // namespace

std::vector<std::string> AudioDriverCandidates(const AudioSurroundings& surroundings) {
  if (!surroundings.requestedDriver.empty()) return {surroundings.requestedDriver};
  std::vector<std::string> drivers;
  if (surroundings.pipewireSocket) drivers.emplace_back("pipewire");
  // PipeWire's own socket comes with its PulseAudio one; SDL may lack the
  // PipeWire back end, so the PulseAudio one stays a second choice.
  if (surroundings.pulseServer) drivers.emplace_back("pulseaudio");
  if (surroundings.alsaPlayback) drivers.emplace_back("alsa");
  return drivers;
}

AudioSurroundings ObserveAudioSurroundings() {
  AudioSurroundings surroundings;
  surroundings.requestedDriver = Environment("SDL_AUDIODRIVER").value_or("");
  if (const auto runtimeDir = Environment("XDG_RUNTIME_DIR")) {
    const std::filesystem::path dir(*runtimeDir);
    surroundings.pipewireSocket = Exists(dir / "pipewire-0");
    surroundings.pulseServer = Exists(dir / "pulse" / "native");
  }
  // Works without XDG_RUNTIME_DIR, and only ever adds to the socket test above.
  if (Environment("PULSE_SERVER")) surroundings.pulseServer = true;
  surroundings.alsaPlayback = HasAlsaPlaybackDevice();
  return surroundings;
}

void QuietenAlsaErrors() {
#ifdef LUMEN_HAVE_ALSA
  // The handler is global to libasound, so this silences it for the whole process.
  snd_lib_error_set_handler(IgnoreAlsaError);
#endif
}

}  // namespace lumen
