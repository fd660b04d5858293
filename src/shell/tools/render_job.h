// `lumen-scene render`: plays a document on a virtual clock, headless, and
// writes every frame as PNG plus an animated WebP preview.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "scene/picture_placement.h"
#include "document/byte_block.h"

namespace lumen {

struct PictureShowSource;

struct RenderOptions {
  std::optional<std::filesystem::path> document;  // none: the built-in scene
  // Set: this folder show instead of a document; every picture is decoded
  // before its turn, so the frames are the same on any machine.
  std::shared_ptr<const PictureShowSource> pictures;
  float seconds = 10.0f;
  float fps = 10.0f;
  uint32_t width = 1280, height = 720;
  PicturePosition picturePosition = kFill;  // as the saver's default
  std::optional<uint32_t> seed;
  std::filesystem::path out;
  uint32_t previewWidth = 480;  // the animated preview is scaled down to this width
  bool progress = true;
  std::optional<std::filesystem::path> video;  // a clip of the frames besides them
  int pngCompression = 1;  // zlib level: fast by default, a frame costs about as much to write as to draw
};

// Renders; returns the number of frames written. Throws LoadError for a
// document that cannot be loaded and std::runtime_error for anything else.
int RenderScene(const RenderOptions& options, const ByteBlock& builtInScene);

// `lumen-scene render ...`; returns the process exit code.
int RunRenderJob(int argc, char** argv, const ByteBlock& builtInScene);

}  // namespace lumen
