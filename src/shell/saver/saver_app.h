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
  ByteBlock document;                     // the document every unit plays; empty fails to load
  std::shared_ptr<const PictureShowSource> pictures;  // set: this folder show instead
  std::optional<PicturePosition> picturePosition;    // instead of the stored setting
  // For tests: keep the loading picture up this long before loading.
  uint32_t splashHoldMs = 0;
};

// Runs preview, full-screen or test mode until it ends; returns the exit code.
int RunSaverLoop(const SaverRun& run, SettingsStore& settings);

}  // namespace lumen
