/*
 * Turns a typeface request into glyph bitmaps. A fontconfig query yields a font file plus flags
 * for the styles that file lacks; opening it fixes the pixel size and the line metrics; rendering
 * then applies the flags to one character at a time. Each opened face holds its own FreeType
 * library, which must outlive it.
 */
#include "platform/font_face.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <mutex>

namespace lumen {

bool MatchFontFace(const std::string& faceName, uint32_t weight, bool italic, FontMatch* out) {
  static std::once_flag init;
  std::call_once(init, [] { FcInit(); });
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return false;
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(faceName.c_str()));
  // Fontconfig has its own weight scale: 400 becomes 80 (regular) and 700 becomes 200 (bold).
  // Weight 0 is taken as 400.
  const int requestedWeight = FcWeightFromOpenType(weight == 0 ? 400 : static_cast<int>(weight));
  FcPatternAddInteger(pattern, FC_WEIGHT, requestedWeight);
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  // FcFontMatch expects both substitutions to have run: configured rules first, then defaults for
  // whatever is still unset.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return false;
  FcChar8* file = nullptr;
  FcChar8* family = nullptr;
  int index = 0, matchedWeight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
  const bool found = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch;
  if (found) {
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    FcPatternGetString(match, FC_FAMILY, 0, &family);
    FcPatternGetInteger(match, FC_WEIGHT, 0, &matchedWeight);
    FcPatternGetInteger(match, FC_SLANT, 0, &slant);
    // Strings read from a pattern belong to it, so they are copied into out before match is
    // destroyed.
    out->file = reinterpret_cast<const char*>(file);
    out->index = index;
    out->family = family ? reinterpret_cast<const char*>(family) : "";
    // Windows emboldens and slants faces that lack the style; so do we.
    out->syntheticBold = requestedWeight >= FC_WEIGHT_BOLD && matchedWeight < FC_WEIGHT_DEMIBOLD;
    // An oblique match already leans, so it gets no extra slant.
    out->syntheticItalic = italic && slant == FC_SLANT_ROMAN;
  }
  FcPatternDestroy(match);
  return found;
}

struct FontFace::Library {
  FT_Library library = nullptr;
  Library() { FT_Init_FreeType(&library); }
  ~Library() {
    if (library) FT_Done_FreeType(library);
  }
};

std::unique_ptr<FontFace> FontFace::Open(const FontMatch& match, int32_t height, std::string* error) {
  std::unique_ptr<FontFace> font(new FontFace());
  font->library_ = std::make_shared<Library>();
  FT_Face face = nullptr;
  if (!font->library_->library || FT_New_Face(font->library_->library, match.file.c_str(), match.index, &face) != 0) {
    if (error) *error = "cannot open " + match.file;
    return nullptr;
  }
  // Owned from here on, so the early returns below free the face through the destructor.
  font->face_ = face;
  if (!FT_IS_SCALABLE(face)) {
    if (error) *error = match.file + " is not scalable";
    return nullptr;
  }
  // The Windows cell: usWinAscent + usWinDescent of the OS/2 table when present.
  double ascentUnits = face->ascender, descentUnits = -face->descender;
  if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2)); os2 && os2->usWinAscent) {
    ascentUnits = os2->usWinAscent;
    descentUnits = os2->usWinDescent;
  }
  const double cellUnits = ascentUnits + descentUnits;
  if (height == 0) height = 16;
  // With 2048 units per em, ascent 1854 and descent 434, the cell is 2288 units. Height 16 then
  // gives an em of 16 * 2048 / 2288 = 14.32 pixels, and ascent and descent round to 13 and 3.
  // Height -12 gives an em of 12 directly.
  const double em = height > 0 ? height * face->units_per_EM / cellUnits : -height;
  // Sizes are in 1/64 point, and at 72 dpi a point is one pixel.
  if (FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(em * 64.0)), 72, 72) != 0) {
    if (error) *error = "cannot size " + match.file;
    return nullptr;
  }
  const double scale = em / face->units_per_EM;
  font->ascent_ = static_cast<int>(std::lround(ascentUnits * scale));
  font->descent_ = static_cast<int>(std::lround(descentUnits * scale));
  font->bold_ = match.syntheticBold;
  font->italic_ = match.syntheticItalic;
  return font;
}

FontFace::~FontFace() {
  // The destructor body runs before library_ is released, so the face is closed while its library
  // is still alive.
  if (face_) FT_Done_Face(static_cast<FT_Face>(face_));
}

GlyphBitmap FontFace::Render(char32_t character) const {
  GlyphBitmap glyph;
  FT_Face face = static_cast<FT_Face>(face_);
  const FT_UInt index = FT_Get_Char_Index(face, character);
  if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) != 0) return glyph;
  // Both styles alter the loaded glyph in its slot, so they must come before it is rasterised.
  if (italic_) FT_GlyphSlot_Oblique(face->glyph);
  if (bold_) FT_GlyphSlot_Embolden(face->glyph);
  if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) return glyph;
  const FT_Bitmap& bitmap = face->glyph->bitmap;
  // Rounds 1/64 pixels to the nearest whole one: 500 becomes 532 >> 6 = 8.
  glyph.advance = static_cast<int>((face->glyph->advance.x + 32) >> 6);
  glyph.left = face->glyph->bitmap_left;
  glyph.top = face->glyph->bitmap_top;
  if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) return glyph;
  glyph.width = static_cast<int>(bitmap.width);
  glyph.height = static_cast<int>(bitmap.rows);
  glyph.coverage.resize(size_t(glyph.width) * glyph.height);
  for (int y = 0; y < glyph.height; ++y) {
    // The pitch may differ from the width, so rows are packed one by one.
    const uint8_t* row = bitmap.buffer + static_cast<ptrdiff_t>(y) * bitmap.pitch;
    std::copy(row, row + glyph.width, glyph.coverage.begin() + static_cast<ptrdiff_t>(y) * glyph.width);
  }
  return glyph;
}

}  // namespace lumen
