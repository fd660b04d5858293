/*
 * Fits a picture into the screen with its aspect kept, then builds the matrices that draw it
 * there. Points are row vectors, so a product applies its left matrix first. The position matrix
 * works in picture coordinates before the fit, and the camera takes its pan limits from the two
 * combined.
 */
#include "scene/picture_placement.h"

#include <algorithm>

#include "platform/d3dx_math.h"

namespace lumen {

PicturePlacement ComputePlacement(float W, float H, float pw, float ph, PicturePosition mode) {
  PicturePlacement p;
  // A picture without a size keeps the transforms at identity.
  if (pw > 0 && ph > 0 && W > 0 && H > 0) {
    // A 1000 x 1000 picture on a 1920 x 1080 screen takes the full height: fittedWidth 1080, x0
    // 420, k 1.08.
    bool fullHeight = H / W < ph / pw;
    if (fullHeight) {
      p.fittedHeight = H;
      p.fittedWidth = H * pw / ph;
      p.x0 = (W - p.fittedWidth) / 2;
    } else {
      p.fittedWidth = W;
      p.fittedHeight = W * ph / pw;
      p.y0 = (H - p.fittedHeight) / 2;
    }
    const float k = fullHeight ? H / ph : W / pw;
    D3DXMATRIX scale, translate;
    D3DXMatrixScaling(&scale, k, k, 1.0f);
    D3DXMatrixTranslation(&translate, p.x0, p.y0, 0.0f);
    D3DXMatrixMultiply(&p.fit, &scale, &translate);

    float sx = 1, sy = 1;
    switch (mode) {
      case kStretch:
      case kCapture:
        sx = (2 * p.x0 + p.fittedWidth) / p.fittedWidth;
        sy = (2 * p.y0 + p.fittedHeight) / p.fittedHeight;
        break;
      case kFill:
        // At most one of x0 and y0 is non-zero, so the axis with bars sets both scales: 1920 /
        // 1080 when x0 is 420.
        sx = sy = p.x0 == 0 ? (2 * p.y0 + p.fittedHeight) / p.fittedHeight
                            : (2 * p.x0 + p.fittedWidth) / p.fittedWidth;
        break;
      default:  // Fit and anything else: letterboxed
        break;
    }
    // The shift comes before the scaling, hence the division by sx and sy; the picture centre
    // stays put.
    D3DXMatrixTranslation(&translate, (1 - sx) * pw / (2 * sx), (1 - sy) * ph / (2 * sy), 0.0f);
    D3DXMatrixScaling(&scale, sx, sy, 1.0f);
    D3DXMatrixMultiply(&p.mode, &translate, &scale);
  }
  D3DXMatrixOrthoOffCenterLH(&p.projection, 0, W, H, 0, -5000.0f, 5000.0f);
  return p;
}

D3DXMATRIX CameraTransform(const PicturePlacement& placement, float pw, float ph, float z, float px, float py) {
  D3DXMATRIX modeFit;
  D3DXMatrixMultiply(&modeFit, &placement.mode, &placement.fit);
  const float mx = (1 - z) * pw / (2 * z);
  const float my = (1 - z) * ph / (2 * z);
  // The margin in camera units, so z must not be zero. Pan -1 brings the picture's left edge to
  // the screen's, +1 the right edges together, and 0 leaves tx = mx.
  const float ox = modeFit.m[3][0] / modeFit.m[0][0] / z;
  const float oy = modeFit.m[3][1] / modeFit.m[1][1] / z;
  const float tx = (ox + mx) * (px + 1) - ox;
  const float ty = (oy + my) * (py + 1) - oy;
  D3DXMATRIX translate, scale, camera;
  D3DXMatrixTranslation(&translate, tx, ty, 0.0f);
  D3DXMatrixScaling(&scale, z, z, 1.0f);
  D3DXMatrixMultiply(&camera, &translate, &scale);
  return camera;
}

void ComputeBorderBars(float pw, float ph, BorderBar out[4]) {
  const float l = 3 * std::max(pw, ph);
  out[0] = {-l, 0, 0, ph};
  out[1] = {pw, 0, pw + l, ph};
  // These two bars reach l past both sides to cover the corners.
  out[2] = {-l, -l, pw + l, 0};
  out[3] = {-l, ph, pw + l, ph + l};
}

}  // namespace lumen
