// Fonts: face matching through fontconfig, Direct3D font heights, DrawTextW
// alignment and clipping measured on the drawn pixels, golden pictures of
// the alignment flags, device states, and the lost/reset cycle.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/device_fixture.h"
#include "platform/font.h"

namespace lumen::testing {
namespace {

// Draws short texts into a 200 by 64 device and judges fonts by the pixels that come back. Make
// builds a font on the fixture's device, Draw clears the target, draws one text and captures the
// picture, and FindInk reduces it to the box of pixels unlike the background. Tests hold that box
// against the rectangle given to DrawTextW, or compare whole pictures. Draw's clear colour and
// FindInk's default must stay equal, or an empty picture would count as ink.
constexpr uint32_t kWidth = 200, kHeight = 64;
constexpr uint32_t kBackground = 0xFF203040;

// Where a picture differs from the background: the ink's bounding box.
struct Ink {
  // The box starts inside out, so the first ink pixel sets all four edges and maxX stays -1 when
  // there is none. The edges are inclusive: a single pixel at (5, 7) gives 5, 7, 5, 7.
  int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
  bool any() const { return maxX >= 0; }
};

Ink FindInk(const Image& image, uint32_t background = kBackground) {
  Ink ink;
  for (uint32_t y = 0; y < image.height; ++y) {
    for (uint32_t x = 0; x < image.width; ++x) {
      if (PixelAt(image, x, y) == background) continue;
      ink.minX = std::min(ink.minX, int(x));
      ink.maxX = std::max(ink.maxX, int(x));
      ink.minY = std::min(ink.minY, int(y));
      ink.maxY = std::max(ink.maxY, int(y));
    }
  }
  return ink;
}

class FontTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    device_ = MakeDevice(kWidth, kHeight, false);
    ASSERT_TRUE(device_);
  }

  // A failed creation is reported as a non-fatal failure and null is returned, since ASSERT macros
  // cannot be used in a function that returns a value.
  std::shared_ptr<Font> Make(const char* face, int32_t height = 24, uint32_t weight = 400, bool italic = false) {
    std::string error;
    auto font = Font::Create(*device_, {height, weight, italic, Utf16(face)}, &error);
    EXPECT_TRUE(font) << face << ": " << error;
    return font;
  }

  // The rectangle is a copy because DrawTextW gets a pointer and may write through it. The clear
  // removes the previous text, so the picture holds this one alone.
  Image Draw(Font& font, const char* text, RECT rect, uint32_t format, uint32_t color = 0xFFFFFFFF) {
    device_->Clear(D3DCLEAR_TARGET, kBackground, 1, 0);
    font.DrawTextW(Utf16(text), &rect, format, color);
    return Capture(*device_);
  }

  std::unique_ptr<Device> device_;
};

TEST_F(FontTest, FaceNamesMatchInstalledFaces) {
  struct Case {
    const char* face;
    uint32_t weight;
    bool italic;
    const char* family;  // expected family, or null for "some other face"
    // Part of the file name, which tells the regular, bold and italic faces of one family apart.
    const char* fileHas;
  };
  const Case cases[] = {
      {"Arial", 400, false, "Liberation Sans", "LiberationSans-Regular"},
      {"Arial", 700, false, "Liberation Sans", "LiberationSans-Bold"},
      {"Arial", 400, true, "Liberation Sans", "LiberationSans-Italic"},
      {"Times New Roman", 400, false, "Liberation Serif", "LiberationSerif"},
      {"DejaVu Sans", 400, false, "DejaVu Sans", "DejaVuSans"},
      {"No Such Face Anywhere", 400, false, nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.face);
    auto font = Make(c.face, 20, c.weight, c.italic);
    ASSERT_TRUE(font);
    if (c.family) {
      EXPECT_EQ(font->match().family, c.family);
    } else {
      // Which face stands in depends on the machine's fontconfig setup, so the test asks just for
      // some family name.
      EXPECT_FALSE(font->match().family.empty());
    }
    EXPECT_NE(font->match().file.find(c.fileHas), std::string::npos) << font->match().file;
  }
}

TEST_F(FontTest, HeightsFollowDirect3D) {
  // Positive: the cell (ascent + descent) is the height; negative: the em is.
  auto cell = Make("Arial", 32);
  // For this font the cell is 32 * 2288 / 2048 = 35.75 pixels, which rounds to 36.
  auto em = Make("Arial", -32);
  ASSERT_TRUE(cell && em);
  EXPECT_EQ(cell->lineHeight(), 32);
  // Liberation Sans: cell 2288 units to an em of 2048, so a 32-pixel em has a 36-pixel cell.
  EXPECT_EQ(em->lineHeight(), 36);
  RECT narrow{0, 0, 0, 0}, wide{0, 0, 0, 0}, two{0, 0, 0, 0};
  EXPECT_EQ(cell->DrawTextW(u"iiii", &narrow, DT_CALCRECT, 0xFFFFFFFF), 32);
  cell->DrawTextW(u"WWWW", &wide, DT_CALCRECT, 0xFFFFFFFF);
  EXPECT_LT(narrow.right, wide.right);
  EXPECT_EQ(cell->DrawTextW(u"one\ntwo", &two, DT_CALCRECT, 0xFFFFFFFF), 64);
  EXPECT_EQ(two.bottom, 64);
  // With DT_SINGLELINE the newline breaks nothing, so the height drops from 64 to one line of 32,
  // even though the rectangle still holds the two-line size.
  EXPECT_EQ(cell->DrawTextW(u"one\ntwo", &two, DT_CALCRECT | DT_SINGLELINE, 0xFFFFFFFF), 32);
}

struct AlignCase {
  const char* golden;
  const char* face;
  const char* text;
  uint32_t format;
};

TEST_F(FontTest, AlignmentFlags) {
  const RECT rect{10, 4, 190, 60};
  const AlignCase cases[] = {
      {"font_left_top", "Arial", "Left top", DT_LEFT | DT_TOP},
      {"font_center_vcenter", "Arial", "Centred", DT_CENTER | DT_VCENTER},
      {"font_right_bottom", "Arial", "Right bottom", DT_RIGHT | DT_BOTTOM},
      {"font_two_lines_center", "Arial", "Two lines\ncentred", DT_CENTER},
      {"font_missing_face", "No Such Face Anywhere", "Fallback face", DT_CENTER | DT_VCENTER},
  };
  for (const AlignCase& c : cases) {
    SCOPED_TRACE(c.golden);
    auto font = Make(c.face, 24);
    ASSERT_TRUE(font);
    const Image image = Draw(*font, c.text, rect, c.format);
    const Ink ink = FindInk(image);
    ASSERT_TRUE(ink.any());
    // Inside the rectangle, placed by the flags (glyph side bearings are a few pixels).
    EXPECT_GE(ink.minX, rect.left);
    // RECT's right and bottom lie one past the area while the ink's edges are inclusive, hence LT
    // here and GE for left and top.
    EXPECT_LT(ink.maxX, rect.right);
    EXPECT_GE(ink.minY, rect.top);
    EXPECT_LT(ink.maxY, rect.bottom);
    const int centreX = (rect.left + rect.right) / 2, centreY = (rect.top + rect.bottom) / 2;
    // DT_LEFT and DT_TOP are zero and cannot be tested with a mask, so they are what remains in
    // the last branch of each chain.
    if (c.format & DT_CENTER) {
      EXPECT_NEAR((ink.minX + ink.maxX) / 2.0, centreX, 3.0);
    } else if (c.format & DT_RIGHT) {
      EXPECT_GE(ink.maxX, rect.right - 4);
    } else {
      EXPECT_LE(ink.minX, rect.left + 3);
    }
    if (c.format & DT_VCENTER) {
      // The cell (24 pixels) is centred: ink sits inside it, around the middle.
      EXPECT_GE(ink.minY, centreY - 12);
      EXPECT_LE(ink.maxY, centreY + 12);
    } else if (c.format & DT_BOTTOM) {
      // The lowest ink must reach row 60 - 12 = 48, which leaves room for empty rows at the foot
      // of the cell.
      EXPECT_GE(ink.maxY, rect.bottom - 24 / 2);
    } else {
      EXPECT_LE(ink.minY, rect.top + 8);
    }
    EXPECT_TRUE(MatchesGolden(image, c.golden));
  }
}

TEST_F(FontTest, ClippingAndColour) {
  auto font = Make("Arial", 40, 700);
  ASSERT_TRUE(font);
  // At 40 by 20 pixels the rectangle is half as tall as the font's cell, so there is text to cut
  // off.
  const RECT small{50, 20, 90, 40};
  const Ink clipped = FindInk(Draw(*font, "Wide text", small, DT_LEFT | DT_VCENTER));
  ASSERT_TRUE(clipped.any());
  EXPECT_GE(clipped.minX, small.left);
  EXPECT_LT(clipped.maxX, small.right);
  EXPECT_GE(clipped.minY, small.top);
  EXPECT_LT(clipped.maxY, small.bottom);
  // The same call with just DT_NOCLIP added shows that clipping made the limits above: ink now
  // passes column 130 and starts above row 20.
  const Ink unclipped = FindInk(Draw(*font, "Wide text", small, DT_LEFT | DT_VCENTER | DT_NOCLIP));
  EXPECT_GT(unclipped.maxX, small.right + 40);
  EXPECT_LT(unclipped.minY, small.top);

  // Opaque red text: full-coverage pixels are red, edges blend with the background.
  const Image red = Draw(*font, "I", {0, 0, 200, 64}, DT_CENTER | DT_VCENTER, 0xFFFF0000);
  const Ink bar = FindInk(red);
  ASSERT_TRUE(bar.any());
  EXPECT_EQ(PixelAt(red, (bar.minX + bar.maxX) / 2, (bar.minY + bar.maxY) / 2), 0xFFFF0000u);
}

TEST_F(FontTest, WhiteTextIntoTransparentTargetKeepsCoverageInAlpha) {
  // As the text objects draw: target cleared to 0x00FFFFFF, white text.
  auto target = device_->CreateTexture(64, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
  ASSERT_TRUE(target);
  device_->SetRenderTarget(0, target->GetSurfaceLevel(0));
  // The target is transparent but white: over a black one, blended edge pixels would turn grey.
  device_->Clear(D3DCLEAR_TARGET, 0x00FFFFFF, 1, 0);
  auto font = Make("Arial", 28, 700);
  RECT rect{0, 0, 64, 32};
  font->DrawTextW(u"H", &rect, DT_CENTER | DT_VCENTER, 0xFFFFFFFF);
  const Image image = device_->ReadSurface(*target->GetSurfaceLevel(0));
  uint32_t opaque = 0, partial = 0;
  for (uint32_t y = 0; y < 32; ++y) {
    for (uint32_t x = 0; x < 64; ++x) {
      const uint32_t p = PixelAt(image, x, y);
      EXPECT_EQ(p & 0xFFFFFF, 0xFFFFFFu);  // white everywhere
      opaque += (p >> 24) == 0xFF;
      partial += (p >> 24) > 0 && (p >> 24) < 0xFF;
    }
  }
  EXPECT_GT(opaque, 40u);  // the stems of the H
  EXPECT_GT(partial, 0u);  // antialiased edges
}

TEST_F(FontTest, StatesComeBackAndLossStopsDrawing) {
  auto font = Make("Arial", 24);
  ASSERT_TRUE(font);
  // Known values go into states that text drawing has a use for, so a change left behind by the
  // draw shows up in the checks after it.
  auto texture = device_->CreateTextureFromImage(Checker(4, 2, 0xFF000000, 0xFFFFFFFF));
  device_->SetTexture(0, texture);
  device_->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
  device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  device_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  device_->SetFVF(kPctFvf);
  const Image before = Draw(*font, "Same text", {0, 0, 200, 64}, DT_CENTER | DT_VCENTER);
  EXPECT_EQ(device_->GetTexture(0), texture);
  EXPECT_EQ(device_->GetRenderState(D3DRS_ALPHABLENDENABLE), 0u);
  EXPECT_EQ(device_->GetTextureStageState(0, D3DTSS_COLOROP), uint32_t(D3DTOP_SELECTARG1));
  EXPECT_EQ(device_->GetSamplerState(0, D3DSAMP_MAGFILTER), uint32_t(D3DTEXF_LINEAR));
  EXPECT_EQ(device_->GetFVF(), kPctFvf);

  ASSERT_EQ(font->OnLostDevice(), D3D_OK);
  RECT rect{0, 0, 200, 64};
  // The first text is still in the target and would count as ink without this clear.
  device_->Clear(D3DCLEAR_TARGET, kBackground, 1, 0);
  EXPECT_EQ(font->DrawTextW(u"Same text", &rect, DT_CENTER | DT_VCENTER, 0xFFFFFFFF), 0);
  EXPECT_FALSE(FindInk(Capture(*device_)).any());
  ASSERT_EQ(font->OnResetDevice(), D3D_OK);
  // Drawn with the same arguments as the first picture, since the loop below demands identical
  // pixels and stops at the first difference.
  const Image after = Draw(*font, "Same text", {0, 0, 200, 64}, DT_CENTER | DT_VCENTER);
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) ASSERT_EQ(PixelAt(after, x, y), PixelAt(before, x, y)) << x << "," << y;
  }
}

TEST_F(FontTest, ManyGlyphsRefillTheAtlas) {
  // More distinct glyphs than one atlas holds at this size: every text still draws.
  auto font = Make("DejaVu Sans", 60);
  ASSERT_TRUE(font);
  std::u16string all;
  for (char16_t c = 0x21; c < 0x17F; ++c) all.push_back(c);
  RECT rect{0, 0, 200, 64};
  // This draw, with the 350 code units from 0x21 to 0x17E, is there to fill the atlas, and its
  // pixels are not checked. Draw then clears them, so ink found afterwards comes from the short
  // text.
  font->DrawTextW(all, &rect, DT_LEFT, 0xFFFFFFFF);
  const Image image = Draw(*font, "Ag", {0, 0, 200, 64}, DT_CENTER | DT_VCENTER);
  EXPECT_TRUE(FindInk(image).any());
}

}  // namespace
}  // namespace lumen::testing
