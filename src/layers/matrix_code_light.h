// Columns of glyphs raining down over the picture (or over black, the
// glyphs then taking the picture's brightness).
#pragma once

#include <memory>
#include <vector>

#include "geometry/render_geometry.h"
#include "scene/slide_layer.h"

namespace lumen {

// How rarely an idle column starts a stream, for density 1…100.
uint32_t SpawnDivisor(uint32_t density);

// The code grid: one cell per column and row (glyph code, signed timer,
// changed and spinner flags) and one record per column.
class CodeGrid {
 public:
  struct Cell {
    uint8_t code = 0;  // 0 empty, 1…N a glyph
    int8_t timer = 0;
    bool changed = false, spinner = false;
  };
  struct Column {
    int32_t remaining = 0, pause = 0, row = 0;
  };
  // A glyph to draw: cell, code and class (2 head, 1 trail, 0 fading).
  struct Glyph {
    uint32_t column, row, code, kind;
  };

  void Build(uint32_t pictureWidth, uint32_t pictureHeight, uint32_t cellSize, uint32_t spinnerCount);
  // One frame: the columns write, streams start, and the visible glyphs
  // are listed (at most `capacity`) while the changed cells age.
  void Step(uint32_t glyphCount, uint32_t density, bool flicker, int32_t startMode, size_t capacity,
            std::vector<Glyph>& out);
  void Write(uint32_t column, int32_t row, uint8_t code);
  void PickSpinners();

  uint32_t Columns() const { return columns_; }
  uint32_t Rows() const { return rows_; }
  Cell& At(uint32_t c, uint32_t r) { return cells_[size_t{r} * columns_ + c]; }
  Column& ColumnAt(uint32_t c) { return records_[c]; }

 private:
  uint32_t columns_ = 0, rows_ = 0, spinnerCount_ = 0, glyphCount_ = 0;
  bool full_ = false;  // the last frame's glyphs filled the batch
  std::vector<Cell> cells_;
  std::vector<Column> records_;
};

class QV_MatrixCodeLight : public QV_2D_Light {
 public:
  SectionTag& HeadTag() override { return tag_; }
  void Persist(FieldVisitor& v) override;

  void CreateDeviceObjects(SceneContext& scene) override;
  void Update(SceneContext& scene, float clock) override;
  void DrawBackground(SceneContext& scene, bool noClear) override;

  MediaParamT<uint32_t> cellSize{16};
  MediaParamT<uint32_t> density{20};
  MediaParamT<uint32_t> spinnerCount{50};
  MediaParamT<int32_t> flicker{0};
  MediaParamT<int32_t> backgroundMode{0};
  MediaParamT<int32_t> startMode{2};
  MediaColor trailColor{0};
  MediaColor headColor{0};
  UINTSclaleTo<float> transparency{0, -0.01f, 1.0f};
  QV_ImageFileLink glyphPicture{u"common_res.dll", 40};

  CodeGrid& Grid() { return grid_; }
  uint32_t GlyphCount() const { return glyphCount_; }
  // Quads per draw.
  static constexpr size_t kBlockQuads = 0x3FFF;

 protected:
  void OnPictureLoaded(SceneContext& scene) override;
  void OnPictureTexelsArrived(SceneContext& scene) override;

 private:
  void Rebuild(SceneContext& scene);
  // The picture's luminance the glyphs take in background mode 1.
  void ReadLuminance();

  CodeGrid grid_;
  std::vector<CodeGrid::Glyph> glyphs_;
  std::vector<DX_V::TLCT> vertices_;
  std::vector<float> luminance_;  // 256 × 256, background mode 1
  std::shared_ptr<Texture> glyphTexture_;
  std::shared_ptr<IndexBuffer> indices_;
  uint32_t glyphCount_ = 0;
  float clock_ = 0;
  SectionTag tag_{u"QV_MatrixCodeLight", 2};
};

}  // namespace lumen
