/*
 * Moves and draws the box that carries an error message. The motion keeps a fractional position
 * and reports when the whole-pixel rectangle changes, so a caller repaints only then and hands
 * that rectangle to the painter. The painter fills two nested rectangles, wraps the message with
 * its own font as the measure and centres the result. It draws into the device it was given and
 * leaves making it current, the scene bracket and presenting to the caller.
 */
#include "shell/saver/error_panel.h"

#include <algorithm>
#include <cmath>

#include "platform/device.h"
#include "platform/font.h"

namespace lumen {

namespace {

constexpr float kPanelWidth = 300, kPanelHeight = 150;

// One pre-transformed, coloured rectangle (two triangles of a strip).
void FillRect(Device& device, float left, float top, float right, float bottom, uint32_t color) {
  // The field order must match the vertex format set below: position with rhw first, then the
  // diffuse colour.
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

std::u16string WrapToWidth(std::u16string_view text, int width,
                           const std::function<int(std::u16string_view)>& measure) {
  std::u16string out;
  size_t paragraphStart = 0;
  // The test is <= so that empty text, or text ending in a line break, still gets its last, empty
  // paragraph. At the end of the text paragraphStart becomes size + 1, which stops the loop.
  while (paragraphStart <= text.size()) {
    const size_t paragraphEnd = std::min(text.find(u'\n', paragraphStart), text.size());
    std::u16string_view rest = text.substr(paragraphStart, paragraphEnd - paragraphStart);
    if (paragraphStart != 0) out += u'\n';
    bool firstLine = true;
    // Runs once even for an empty paragraph, so the blank line between a message and its reason
    // survives.
    do {
      size_t take = rest.size();
      if (measure(rest) > width) {
        // The longest head that fits, then back to a blank or after a '/' within it.
        size_t fits = 1;
        while (fits < rest.size() && measure(rest.substr(0, fits + 1)) <= width) ++fits;
        take = fits;
        // With one unit per character and width 3, "ab cd" has fits 3; the search steps back to
        // the blank at 2, giving "ab" and then "cd". "a/bcd" is cut after the slash, giving "a/"
        // and "bcd". The search ends before 0, so each pass takes at least one character.
        for (size_t i = fits; i > 0; --i) {
          if (rest[i] == u' ') {
            take = i;
            break;
          }
          if (rest[i - 1] == u'/') {
            take = i;
            break;
          }
        }
      }
      if (!firstLine) out += u'\n';
      std::u16string_view line = rest.substr(0, take);
      while (!line.empty() && line.back() == u' ') line.remove_suffix(1);
      out += line;
      rest.remove_prefix(take);
      while (!rest.empty() && rest.front() == u' ') rest.remove_prefix(1);
      firstLine = false;
    } while (!rest.empty());
    paragraphStart = paragraphEnd + 1;
  }
  return out;
}

bool ErrorPanelMotion::Step(const ScreenRect& area, float dt, bool preview) {
  // A width of 0 marks a panel not placed yet. On a 1920 x 1080 area it starts at (810, 465) and
  // moves at 192 by 54 pixels per second.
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
  // The speed is turned before the move that would cross the edge. At x 1616 on a 1920 wide area,
  // a 0.03 s step would put the right side at 1921.76, so the panel goes back to 1610.24 instead.
  // Testing the sign of the speed as well keeps a panel already heading inwards from being turned
  // again.
  if ((vx > 0 && x + w + vx * dt > static_cast<float>(area.right)) || (vx < 0 && x + vx * dt < static_cast<float>(area.left)))
    vx = -vx;
  if ((vy > 0 && y + h + vy * dt > static_cast<float>(area.bottom)) || (vy < 0 && y + vy * dt < static_cast<float>(area.top)))
    vy = -vy;
  x += vx * dt;
  y += vy * dt;
  const ScreenRect after = Rect();
  // A slow step from 810.0 to 810.4 is still pixel 810 and asks for no repaint.
  return after.left != before.left || after.top != before.top;
}

ScreenRect ErrorPanelMotion::Rect() const {
  // Position and size are truncated separately, so the panel's pixel size does not vary with the
  // fraction of its position.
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
  // Insetting by one pixel on each side leaves a one-pixel frame of the first rectangle visible.
  FillRect(device_, l + 1, t + 1, r - 1, b - 1, kPanelWindowColor);  // the panel inside it
  // Without a font the empty panel is still drawn.
  if (!font_) return;
  // Wrap the text to the panel, measure it, then centre it vertically in the panel.
  const std::u16string wrapped = WrapToWidth(text, panel.Width() - 16, [&](std::u16string_view line) {
    RECT size{0, 0, 0, 0};
    font_->DrawTextW(line, &size, DT_SINGLELINE | DT_CALCRECT, kPanelTextColor);
    return static_cast<int>(size.right - size.left);
  });
  // The 8 pixels on each side match the 16 taken off the wrapping width. This first call only
  // measures the wrapped text.
  RECT measure{panel.left + 8, panel.top, panel.right - 8, panel.bottom};
  font_->DrawTextW(wrapped, &measure, DT_CENTER | DT_CALCRECT, kPanelTextColor);
  const int32_t textHeight = measure.bottom - measure.top;
  // In a panel 150 high, text 72 high starts 39 below the panel's top.
  const int32_t top = panel.top + (panel.Height() - textHeight) / 2;
  RECT target{panel.left + 8, top, panel.right - 8, top + textHeight};
  font_->DrawTextW(wrapped, &target, DT_CENTER, kPanelTextColor);
}

}  // namespace lumen
