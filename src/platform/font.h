// Fonts with the semantics of ID3DXFont: made from a height, a weight, an
// italic flag and a face name (D3DXCreateFontW), drawing UTF-16 text into
// the current render target with DrawTextW's alignment flags. Glyphs are
// rasterised by FreeType into an atlas texture on first use and drawn as
// pre-transformed quads, white coverage times the colour, alpha-blended
// over the target; the device states the drawing needs are put back after.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/device.h"
#include "platform/font_face.h"

namespace lumen {

// DrawText formats.
constexpr uint32_t DT_TOP = 0x0, DT_LEFT = 0x0, DT_CENTER = 0x1, DT_RIGHT = 0x2, DT_VCENTER = 0x4,
                   DT_BOTTOM = 0x8, DT_WORDBREAK = 0x10, DT_SINGLELINE = 0x20, DT_NOCLIP = 0x100,
                   DT_CALCRECT = 0x400;

struct FontDesc {
  int32_t height = 32;  // > 0: cell height in pixels; < 0: character height
  uint32_t weight = 400;
  bool italic = false;
  std::u16string faceName = u"Arial";
};

class Font {
 public:
  // D3DXCreateFontW's role; null when no face at all can be opened. The font
  // refers to the device while drawing; the device must outlive its use.
  static std::shared_ptr<Font> Create(Device& device, const FontDesc& desc, std::string* error = nullptr);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  // Draws the text (lines split at '\n' unless DT_SINGLELINE) aligned in the
  // rectangle and clipped to it (unless DT_NOCLIP); colour 0xAARRGGBB.
  // Returns the height of the text, 0 when nothing can be drawn. With
  // DT_CALCRECT it only measures: rect's right and bottom become the extent.
  int32_t DrawTextW(std::u16string_view text, RECT* rect, uint32_t format, uint32_t color);

  // The atlas goes with the device's resources and comes back on first use after reset.
  HRESULT OnLostDevice();
  HRESULT OnResetDevice();

  const FontMatch& match() const { return match_; }
  int lineHeight() const { return face_->lineHeight(); }

 private:
  struct Glyph {
    int x = 0, y = 0, width = 0, height = 0;  // place in the atlas
    int left = 0, top = 0, advance = 0;
  };
  Font(Device& device) : device_(device) {}
  // The glyph, rasterised into the atlas picture if new; null when the atlas is full.
  const Glyph* GlyphFor(char32_t character);
  void ClearAtlas();
  bool UploadAtlas();

  Device& device_;
  FontMatch match_;
  std::unique_ptr<FontFace> face_;
  std::shared_ptr<Texture> atlas_;
  Image atlasPicture_;  // A8R8G8B8: white, coverage in alpha
  bool atlasDirty_ = false;
  std::map<char32_t, Glyph> glyphs_;
  int shelfX_ = 0, shelfY_ = 0, shelfHeight_ = 0;
  bool lost_ = false;
};

// UTF-8 to UTF-16 (face names and texts written in source code).
std::u16string Utf16(std::string_view utf8);

}  // namespace lumen
