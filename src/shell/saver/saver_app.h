// The screen saver itself: opens its windows (one per monitor full screen, a
// 600 × 400 test window, or the preview inside another program's window),
// chooses and opens a graphics device per monitor, runs the frame loop
// (splash, load, scene on every unit), ends on the input rules of its mode,
// and shows the error panel instead of the scene when anything fails.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "scene/picture_placement.h"
#include "document/byte_block.h"
#include "shell/saver/saver_mode.h"

namespace lumen {

class SettingsStore;
struct PictureShowSource;

struct SaverRun {
  SaverMode mode = SaverMode::Test;
  std::optional<uint64_t> previewWindow;  // preview: the X11 window to draw into
  bool music = false;                     // plays the document's music (full screen, test, XScreenSaver's window)
  ByteBlock document;                     // the document every unit plays; empty fails to load
  std::string documentProblem;            // why `document` is empty, in words, for the error panel
  std::string documentName;               // the file's name, for the error panel; empty for the built-in scene
  std::shared_ptr<const PictureShowSource> pictures;  // set: this folder show instead
  std::optional<PicturePosition> picturePosition;    // instead of the stored setting
  std::optional<uint32_t> volume;                     // 0-100, instead of the stored setting
  bool mute = false;                                  // no sound, whatever is stored
  // For tests: keep the loading picture up this long before loading.
  uint32_t splashHoldMs = 0;
};

// Runs preview, full-screen or test mode until it ends; returns the exit code.
int RunSaverLoop(const SaverRun& run, SettingsStore& settings);

}  // namespace lumen
