#include "shell/saver/error_panel.h"

#include <cmath>

#include "platform/device.h"
#include "platform/font.h"

namespace lumen {

namespace {

constexpr float kPanelWidth = 300, kPanelHeight = 150;

// One pre-transformed, coloured rectangle (two triangles of a strip).
void FillRect(Device& device, float left, float top, float right, float bottom, uint32_t color) {
  struct Vertex {
    float x, y, z, rhw;
    uint32_t color;
  };
  const Vertex quad[4] = {{left, bottom, 0, 1, color},
                          {left, top, 0, 1, color},
                          {right, bottom, 0, 1, color},
                          {right, top, 0, 1, color}};
  device.SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
  device.DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex));
}

}  // namespace

bool ErrorPanelMotion::Step(const ScreenRect& area, float dt, bool preview) {
  if (w == 0) {
    if (preview) {
      x = static_cast<float>(area.left);
      y = static_cast<float>(area.top);
      w = static_cast<float>(area.Width());
      h = static_cast<float>(area.Height());
      vx = vy = 0;
    } else {
      w = kPanelWidth;
      h = kPanelHeight;
      x = static_cast<float>(area.left) + (static_cast<float>(area.Width()) - w) / 2;
      y = static_cast<float>(area.top) + (static_cast<float>(area.Height()) - h) / 2;
      vx = static_cast<float>(area.Width()) / 10;
      vy = static_cast<float>(area.Height()) / 20;
    }
    return true;
  }
  if (preview) return false;
  const ScreenRect before = Rect();
  if ((vx > 0 && x + w + vx * dt > static_cast<float>(area.right)) || (vx < 0 && x + vx * dt < static_cast<float>(area.left)))
    vx = -vx;
  if ((vy > 0 && y + h + vy * dt > static_cast<float>(area.bottom)) || (vy < 0 && y + vy * dt < static_cast<float>(area.top)))
    vy = -vy;
  x += vx * dt;
  y += vy * dt;
  const ScreenRect after = Rect();
  return after.left != before.left || after.top != before.top;
}

ScreenRect ErrorPanelMotion::Rect() const {
  const auto left = static_cast<int32_t>(x), top = static_cast<int32_t>(y);
  return {left, top, left + static_cast<int32_t>(w), top + static_cast<int32_t>(h)};
}

ErrorPanelPainter::ErrorPanelPainter(Device& device) : device_(device) {
  FontDesc desc;
  desc.height = 18;
  desc.faceName = u"DejaVu Sans";
  font_ = Font::Create(device, desc);
}

ErrorPanelPainter::~ErrorPanelPainter() = default;

void ErrorPanelPainter::Paint(const ScreenRect& panel, std::u16string_view text) {
  // Black everywhere, then the panel over it.
  device_.Clear(D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  device_.SetRenderState(D3DRS_ZENABLE, 0);
  device_.SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
  device_.SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  device_.SetTexture(0, nullptr);
  device_.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  device_.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
  device_.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  device_.SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
  const auto l = static_cast<float>(panel.left), t = static_cast<float>(panel.top);
  const auto r = static_cast<float>(panel.right), b = static_cast<float>(panel.bottom);
  FillRect(device_, l, t, r, b, kPanelTextColor);              // the frame
  FillRect(device_, l + 1, t + 1, r - 1, b - 1, kPanelWindowColor);  // the panel inside it
  if (!font_) return;
  // Measure the wrapped text, then centre it vertically in the panel.
  RECT measure{panel.left + 8, panel.top, panel.right - 8, panel.bottom};
  font_->DrawTextW(text, &measure, DT_CENTER | DT_WORDBREAK | DT_CALCRECT, kPanelTextColor);
  const int32_t textHeight = measure.bottom - measure.top;
  const int32_t top = panel.top + (panel.Height() - textHeight) / 2;
  RECT target{panel.left + 8, top, panel.right - 8, top + textHeight};
  font_->DrawTextW(text, &target, DT_CENTER | DT_WORDBREAK, kPanelTextColor);
}

}  // namespace lumen
