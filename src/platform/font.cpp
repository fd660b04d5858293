/*
 * Draws UTF-16 text as textured quads, from glyphs rasterised on demand into one atlas picture
 * kept in memory. DrawTextW decodes the text, gets each glyph through GlyphFor, measures the
 * lines, and then uploads the atlas once if it changed, before the single draw call that reads it.
 * The glyph table, the shelf position, the picture and the dirty flag describe the same atlas, so
 * ClearAtlas resets them together. Losing the device drops the texture and the glyphs but keeps
 * the opened face, so later draws can rebuild both.
 */
#include "platform/font.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/scoped_states.h"

namespace lumen {

namespace {

constexpr int kAtlasSize = 512;
constexpr int kPadding = 1;  // empty texels between glyphs, so filtering never mixes neighbours

// Field order must follow kTextFvf: transformed position, diffuse colour, one texture coordinate
// pair. The size, 28 bytes, is also the stride given to DrawPrimitiveUP.
struct TextVertex {
  float x, y, z, rhw;
  uint32_t color;
  float u, v;
};
constexpr uint32_t kTextFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// Joins surrogate pairs into single code points: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
// 0x1F600. A surrogate without its partner passes through as its own value.
std::u32string Decode(std::u16string_view text) {
  std::u32string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      out.push_back(0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00));
      ++i;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace

// The lead byte picks the sequence length. A lead byte whose sequence would run past the end is
// taken as a single unit, so the loop still advances and never reads beyond the text.
std::u16string Utf16(std::string_view utf8) {
  std::u16string out;
  for (size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    char32_t code = c;
    size_t length = 1;
    if (c >= 0xF0 && i + 3 < utf8.size()) {
      code = (c & 0x07u) << 18 | (utf8[i + 1] & 0x3Fu) << 12 | (utf8[i + 2] & 0x3Fu) << 6 | (utf8[i + 3] & 0x3Fu);
      length = 4;
    } else if (c >= 0xE0 && i + 2 < utf8.size()) {
      code = (c & 0x0Fu) << 12 | (utf8[i + 1] & 0x3Fu) << 6 | (utf8[i + 2] & 0x3Fu);
      length = 3;
    } else if (c >= 0xC0 && i + 1 < utf8.size()) {
      code = (c & 0x1Fu) << 6 | (utf8[i + 1] & 0x3Fu);
      length = 2;
    }
    // UTF-16 needs two units from 0x10000 up: 0x1F600 leaves 0xF600, whose upper bits give D83D
    // and whose low ten bits give DE00.
    if (code >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(code));
    }
    i += length;
  }
  return out;
}

std::shared_ptr<Font> Font::Create(Device& device, const FontDesc& desc, std::string* error) {
  std::string name;
  for (char32_t c : Decode(desc.faceName)) {
    // Face names are plain text; fontconfig takes UTF-8.
    if (c < 0x80) {
      name.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      // Two-byte form: 0xE9 becomes C3 A9.
      name += {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
    } else if (c < 0x10000) {
      name += {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
               static_cast<char>(0x80 | (c & 0x3F))};
    }
  }
  std::shared_ptr<Font> font(new Font(device));
  if (!MatchFontFace(name, desc.weight, desc.italic, &font->match_)) {
    if (error) *error = "no font face matches " + name;
    return nullptr;
  }
  font->face_ = FontFace::Open(font->match_, desc.height, error);
  if (!font->face_) return nullptr;
  font->ClearAtlas();
  return font;
}

Font::~Font() = default;

// Every Glyph pointer handed out earlier dies here, so callers must look their glyphs up again.
// The device texture keeps its old content until UploadAtlas sees the dirty flag.
void Font::ClearAtlas() {
  glyphs_.clear();
  atlasPicture_.width = atlasPicture_.height = kAtlasSize;
  atlasPicture_.format = D3DFMT_A8R8G8B8;
  // White everywhere, transparent: glyph edges filter towards white, never black.
  atlasPicture_.pixels.assign(size_t(kAtlasSize) * kAtlasSize * 4, 0xFF);
  for (size_t i = 3; i < atlasPicture_.pixels.size(); i += 4) atlasPicture_.pixels[i] = 0;
  shelfX_ = shelfY_ = shelfHeight_ = 0;
  atlasDirty_ = true;
}

// Null means that the atlas has no room left, not that the character is missing. Nothing is cached
// in that case, so the same character can be asked for again after ClearAtlas.
const Font::Glyph* Font::GlyphFor(char32_t character) {
  if (const auto it = glyphs_.find(character); it != glyphs_.end()) return &it->second;
  const GlyphBitmap bitmap = face_->Render(character);
  Glyph glyph;
  glyph.width = bitmap.width;
  glyph.height = bitmap.height;
  glyph.left = bitmap.left;
  glyph.top = bitmap.top;
  glyph.advance = bitmap.advance;
  // A glyph too big for the atlas keeps its advance but gets no pixels: the text leaves its space
  // empty, and it can't be mistaken for a full atlas, which would trigger a pointless retry.
  if (bitmap.width > kAtlasSize - kPadding || bitmap.height > kAtlasSize - kPadding) glyph.width = glyph.height = 0;
  if (glyph.width > 0) {
    // Shelf packing: left to right, a new shelf below when the row is full.
    if (shelfX_ + glyph.width + kPadding > kAtlasSize) {
      shelfX_ = 0;
      shelfY_ += shelfHeight_ + kPadding;
      shelfHeight_ = 0;
    }
    if (shelfY_ + glyph.height + kPadding > kAtlasSize) return nullptr;
    glyph.x = shelfX_ + kPadding;
    glyph.y = shelfY_ + kPadding;
    shelfX_ += glyph.width + kPadding;
    shelfHeight_ = std::max(shelfHeight_, glyph.height);
    for (int y = 0; y < glyph.height; ++y) {
      for (int x = 0; x < glyph.width; ++x) {
        // Only the alpha byte takes the coverage; the colour bytes stay white so that the vertex
        // colour alone tints the text.
        atlasPicture_.pixels[(size_t(glyph.y + y) * kAtlasSize + glyph.x + x) * 4 + 3] =
            bitmap.coverage[size_t(y) * bitmap.width + x];
      }
    }
    atlasDirty_ = true;
  }
  // Glyphs without pixels, such as a space, are cached too, for their advance.
  return &glyphs_.emplace(character, glyph).first->second;
}

bool Font::UploadAtlas() {
  if (!atlas_) {
    atlas_ = device_.CreateTexture(kAtlasSize, kAtlasSize, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    if (!atlas_) return false;
    atlasDirty_ = true;
  }
  // The flag is cleared only after a successful upload, so a failed one is tried again at the next
  // draw.
  if (atlasDirty_ && FAILED(atlas_->UploadLevel(0, atlasPicture_))) return false;
  atlasDirty_ = false;
  return true;
}

// Returns the height of all lines, or 0 when nothing can be drawn. Empty text still counts as one
// line.
int32_t Font::DrawTextW(std::u16string_view text, RECT* rect, uint32_t format, uint32_t color) {
  if (!rect || lost_) return 0;
  const std::u32string characters = Decode(text);
  // Lines, and the glyphs of each (a full atlas is emptied once and refilled for this text).
  std::vector<std::vector<const Glyph*>> lines;
  for (int attempt = 0; attempt < 2; ++attempt) {
    lines.assign(1, {});
    bool full = false;
    for (size_t i = 0; i < characters.size() && !full; ++i) {
      const char32_t c = characters[i];
      // The CR of a CR LF pair is skipped so that the pair breaks the line once.
      if (c == U'\r' && i + 1 < characters.size() && characters[i + 1] == U'\n') continue;
      if ((c == U'\n' || c == U'\r') && !(format & DT_SINGLELINE)) {
        lines.emplace_back();
        continue;
      }
      if (c < 0x20) continue;
      const Glyph* glyph = GlyphFor(c);
      full = glyph == nullptr;
      lines.back().push_back(glyph);
    }
    // A text that does not fit even an empty atlas draws what fitted; the
    // glyphs in `lines` must stay alive, so the atlas is only emptied before a retry.
    if (!full || attempt == 1) break;
    ClearAtlas();
  }
  const int lineHeight = face_->lineHeight();
  const int totalHeight = lineHeight * static_cast<int>(lines.size());
  std::vector<int> widths;
  int widest = 0;
  for (const auto& line : lines) {
    int width = 0;
    for (const Glyph* glyph : line) width += glyph ? glyph->advance : 0;
    widths.push_back(width);
    widest = std::max(widest, width);
  }
  // Measuring changes only the right and bottom edges and needs no texture, so it returns before
  // the upload.
  if (format & DT_CALCRECT) {
    rect->right = rect->left + widest;
    rect->bottom = rect->top + totalHeight;
    return totalHeight;
  }
  if (!UploadAtlas()) return 0;

  int y = rect->top;
  if (format & DT_VCENTER) {
    // A 40-pixel text in a rectangle from 0 to 100 starts at 30. Text taller than the rectangle
    // starts above it and overhangs both edges.
    y = rect->top + (rect->bottom - rect->top - totalHeight) / 2;
  } else if (format & DT_BOTTOM) {
    y = rect->bottom - totalHeight;
  }
  const bool clip = !(format & DT_NOCLIP);
  std::vector<TextVertex> vertices;
  for (size_t l = 0; l < lines.size(); ++l, y += lineHeight) {
    int x = rect->left;
    if (format & DT_CENTER) {
      x = rect->left + (rect->right - rect->left - widths[l]) / 2;
    } else if (format & DT_RIGHT) {
      x = rect->right - widths[l];
    }
    const int baseline = y + face_->ascent();
    for (const Glyph* glyph : lines[l]) {
      if (!glyph) continue;
      float x0 = static_cast<float>(x + glyph->left), y0 = static_cast<float>(baseline - glyph->top);
      float x1 = x0 + glyph->width, y1 = y0 + glyph->height;
      float u0 = static_cast<float>(glyph->x), v0 = static_cast<float>(glyph->y);
      float u1 = u0 + glyph->width, v1 = v0 + glyph->height;
      // The pen moves before the skips below, so blank or fully clipped glyphs still push the next
      // ones along.
      x += glyph->advance;
      if (glyph->width == 0) continue;
      if (clip) {
        // Cut the quad at the rectangle, texels staying on their pixels.
        const float cx0 = std::max(x0, float(rect->left)), cy0 = std::max(y0, float(rect->top));
        const float cx1 = std::min(x1, float(rect->right)), cy1 = std::min(y1, float(rect->bottom));
        if (cx0 >= cx1 || cy0 >= cy1) continue;
        // One texel covers one pixel, so both shift alike: a quad starting at 7 and cut at 10
        // moves u0 by 3.
        u0 += cx0 - x0;
        v0 += cy0 - y0;
        u1 -= x1 - cx1;
        v1 -= y1 - cy1;
        x0 = cx0, y0 = cy0, x1 = cx1, y1 = cy1;
      }
      // Until here u and v count texels; this scales them to the 0…1 range.
      const float s = 1.0f / kAtlasSize;
      // Two triangles; corners at pixel edges (Direct3D centres pixels on integers).
      const TextVertex a{x0 - 0.5f, y0 - 0.5f, 0, 1, color, u0 * s, v0 * s};
      const TextVertex b{x1 - 0.5f, y0 - 0.5f, 0, 1, color, u1 * s, v0 * s};
      const TextVertex c{x0 - 0.5f, y1 - 0.5f, 0, 1, color, u0 * s, v1 * s};
      const TextVertex d{x1 - 0.5f, y1 - 0.5f, 0, 1, color, u1 * s, v1 * s};
      vertices.insert(vertices.end(), {a, b, c, c, b, d});
    }
  }
  if (!vertices.empty()) {
    // The text's states while it draws; what was set before comes back after.
    const ScopedStates states(
        device_,
        {{D3DRS_ALPHABLENDENABLE, 1}, {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA}, {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
         {D3DRS_BLENDOP, D3DBLENDOP_ADD}, {D3DRS_SEPARATEALPHABLENDENABLE, 0}, {D3DRS_ZENABLE, 0},
         {D3DRS_CULLMODE, D3DCULL_NONE}, {D3DRS_ALPHATESTENABLE, 0}, {D3DRS_COLORWRITEENABLE, 0xF},
         {D3DRS_FILLMODE, D3DFILL_SOLID}},
        {{0, D3DTSS_COLOROP, D3DTOP_MODULATE}, {0, D3DTSS_COLORARG1, D3DTA_TEXTURE},
         {0, D3DTSS_COLORARG2, D3DTA_DIFFUSE}, {0, D3DTSS_ALPHAOP, D3DTOP_MODULATE},
         {0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE}, {0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE},
         {0, D3DTSS_TEXCOORDINDEX, 0}, {0, D3DTSS_TEXTURETRANSFORMFLAGS, 0}, {1, D3DTSS_COLOROP, D3DTOP_DISABLE}},
        {{D3DSAMP_MINFILTER, D3DTEXF_POINT}, {D3DSAMP_MAGFILTER, D3DTEXF_POINT}, {D3DSAMP_MIPFILTER, D3DTEXF_NONE},
         {D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP}, {D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP}},
        atlas_, kTextFvf);
    // This must stay in the same block as `states`, whose destructor puts the former states back.
    device_.DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<uint32_t>(vertices.size() / 3), vertices.data(),
                            sizeof(TextVertex));
  }
  return totalHeight;
}

// The flag makes DrawTextW return 0 until OnResetDevice; the first draw after that creates the
// texture again.
HRESULT Font::OnLostDevice() {
  atlas_.reset();
  ClearAtlas();
  lost_ = true;
  return D3D_OK;
}

HRESULT Font::OnResetDevice() {
  lost_ = false;
  return D3D_OK;
}

}  // namespace lumen
