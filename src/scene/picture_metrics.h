// What the current slide layer publishes about its picture for every scene
// object: the picture size, the back-buffer-to-screen ratios and the
// rectangle the picture is fitted into. Each render unit keeps its own in
// its frame context.
#pragma once

namespace lumen {

struct PictureMetrics {
  float pictureWidth = 0;   // pixels
  float pictureHeight = 0;  // pixels
  float backBufferRatioX = 1;  // back-buffer width / screen width
  float backBufferRatioY = 1;
  float fittedX = 0, fittedY = 0, fittedWidth = 0, fittedHeight = 0;  // back-buffer pixels
};

}  // namespace lumen
