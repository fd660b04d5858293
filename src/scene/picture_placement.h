// Where the slide picture goes on the screen: the fitted rectangle, the
// transforms of the picture positions (Stretch, Fit, Fill, capture), the
// projection and the camera's pan-and-zoom transform.
#pragma once

#include "platform/d3dx_types.h"

namespace lumen {

// Picture positions; capture is the one used while drawing into scene targets.
enum PicturePosition : int { kStretch = 0, kFit = 1, kFill = 2, kCapture = 3 };

struct PicturePlacement {
  // The picture fitted into the screen with its aspect kept, in screen pixels.
  float x0 = 0, y0 = 0, fittedWidth = 0, fittedHeight = 0;
  D3DXMATRIX fit;         // picture rectangle onto the fitted rectangle
  D3DXMATRIX mode;        // scaling about the picture centre for the position
  D3DXMATRIX projection;  // screen pixels, y growing downwards
};

// Placement of a pw × ph picture on a W × H screen in `mode`.
PicturePlacement ComputePlacement(float W, float H, float pw, float ph, PicturePosition mode);

// The camera transform for zoom z and pan (px, py) in [-1, 1]; with no pan
// the zoom is about the picture centre.
D3DXMATRIX CameraTransform(const PicturePlacement& placement, float pw, float ph, float z, float px, float py);

// The four border bars around the picture rectangle, in picture coordinates:
// left, right, below, above; each as (x0, y0, x1, y1).
struct BorderBar {
  float x0, y0, x1, y1;
  // A bar without area covers no pixel, whatever the transforms.
  bool HasArea() const { return x1 > x0 && y1 > y0; }
};
void ComputeBorderBars(float pw, float ph, BorderBar out[4]);

}  // namespace lumen
