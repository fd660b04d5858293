#include "platform/audio_driver.h"

#include <gtest/gtest.h>

namespace lumen {
namespace {

// Only the sound systems that are there are tried, servers before ALSA; a
// requested driver is tried alone, even where nothing else would be.
TEST(AudioDriverCandidates, TriesOnlyWhatIsThere) {
  using Drivers = std::vector<std::string>;
  struct Case {
    const char* name;
    AudioSurroundings surroundings;
    Drivers drivers;
  };
  const Case cases[] = {
      {"nothing at all: silent, nothing tried", {}, {}},
      {"a bare sound card", {"", false, false, true}, {"alsa"}},
      {"pulse server and card", {"", false, true, true}, {"pulseaudio", "alsa"}},
      {"pipewire with its pulse socket", {"", true, true, true}, {"pipewire", "pulseaudio", "alsa"}},
      {"pipewire alone", {"", true, false, false}, {"pipewire"}},
      {"requested dummy on a bare machine", {"dummy", false, false, false}, {"dummy"}},
      {"requested alsa beats the servers", {"alsa", true, true, false}, {"alsa"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AudioDriverCandidates(c.surroundings), c.drivers);
  }
}

}  // namespace
}  // namespace lumen
