// The frame context of one render unit: everything scene code draws and
// looks things up with. The unit owns it and hands it down explicitly to
// every Advance, Update and Render and to the layer's drawing services, so
// two units (two monitors) in one process never see each other's device,
// resource store, picture metrics or sound files.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <vector>

#include "document/byte_block.h"
#include "document/doc_res_manager.h"
#include "scene/picture_metrics.h"
#include "scene/picture_placement.h"

namespace lumen {

class Device;

// The transforms through which a unit's slide layers are drawn.
struct ScreenView {
  PicturePosition mode = kFit;  // the picture position in force
  PicturePlacement placement;
  D3DXMATRIX camera;
};

// Where a pop of the target-size stack goes back to: the screen size and
// picture position in force at the push.
struct SavedTargetSize {
  uint32_t width, height;
  PicturePosition mode;
};

// The bytes of the file a link names; empty when there is none.
using FileLookup = std::function<ByteBlock(const LinkKey&)>;

struct SceneContext {
  Device* device = nullptr;          // null: nothing is drawn (document tools, tests of stored forms)
  QV_DocResManager* store = nullptr;  // the unit's document store
  ScreenView view;
  // What the current slide layer publishes about its picture.
  PictureMetrics metrics;
  // Off-screen targets an object draws into; a push on one layer may be
  // popped through another, so the stack is the unit's, not a layer's.
  std::vector<SavedTargetSize> targetSizes;
  // Where WAV sounds find the files their links name.
  FileLookup soundFiles;
  // The unit's clock at the frame being advanced, in seconds.
  float clock = 0;

  ByteBlock LookUpSoundFile(const LinkKey& key) const { return soundFiles ? soundFiles(key) : ByteBlock{}; }

  // The local wall-clock time that clocks on the picture show; unset, the
  // system's. Tests and renders that must repeat set it. False when the time
  // cannot be converted.
  std::function<bool(std::tm& out)> localTime;
  bool LocalTime(std::tm& out) const {
    if (localTime) return localTime(out);
    const std::time_t now = std::time(nullptr);
    return localtime_r(&now, &out) != nullptr;
  }
};

}  // namespace lumen
