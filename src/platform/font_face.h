// Choosing and opening a typeface the way Windows picks one for a LOGFONT:
// fontconfig matches the face name, weight and slant (a face that is not
// installed falls back to a metric-compatible one, "Arial" to Liberation
// Sans, or to the default sans face), and FreeType opens the file at the
// size a Direct3D font height asks for (positive: cell height, ascent plus
// descent; negative: character height, the em).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lumen {

struct FontMatch {
  std::string file;
  int index = 0;
  std::string family;
  bool syntheticBold = false;    // bold asked for, the match is regular
  bool syntheticItalic = false;  // italic asked for, the match is upright
};

// False when fontconfig has no face at all.
bool MatchFontFace(const std::string& faceName, uint32_t weight, bool italic, FontMatch* out);

// One rasterised glyph: coverage bytes, rows top first.
struct GlyphBitmap {
  int width = 0, height = 0;
  int left = 0, top = 0;  // from the pen position to the bitmap's top-left, y up
  int advance = 0;        // whole pixels
  std::vector<uint8_t> coverage;
};

class FontFace {
 public:
  // Null when the file cannot be opened or sized.
  static std::unique_ptr<FontFace> Open(const FontMatch& match, int32_t height, std::string* error);
  ~FontFace();
  FontFace(const FontFace&) = delete;
  FontFace& operator=(const FontFace&) = delete;

  int ascent() const { return ascent_; }
  int descent() const { return descent_; }
  int lineHeight() const { return ascent_ + descent_; }
  // A character's glyph (the face's missing-glyph box when it has none).
  GlyphBitmap Render(char32_t character) const;

 private:
  FontFace() = default;
  struct Library;
  std::shared_ptr<Library> library_;
  void* face_ = nullptr;  // FT_Face
  int ascent_ = 0, descent_ = 0;
  bool bold_ = false, italic_ = false;
};

}  // namespace lumen
