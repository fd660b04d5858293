/*
 * Runs a grid of glyph cells and draws it as textured quads over the picture or over black. Each
 * DrawBackground advances the grid by one CodeGrid::Step, which moves the columns, starts streams
 * and lists the visible glyphs, then turns that list into quads. The grid must be built before it
 * is stepped; Rebuild does so when device objects are created and when a picture is loaded.
 * Because Step runs once per draw and ignores the clock, the speed of the rain follows the frame
 * rate.
 */
#include "layers/matrix_code_light.h"

#include <algorithm>

#include "document/doc_res_manager.h"
#include "layers/layer_fields.h"
#include "platform/crt_rand.h"
#include "platform/device.h"
#include "platform/texture.h"

namespace lumen {
namespace {

uint32_t Rand() { return static_cast<uint32_t>(CrtRand()); }

// 0x00BBGGRR with an alpha → 0xAARRGGBB.
uint32_t Argb(uint32_t bbggrr, float alpha) {
  // Clamping keeps the alpha within its byte. Colour 0x408000 with alpha 0.5 gives 0x7F008040: 127
  // in the top byte, red and blue swapped.
  const auto a = static_cast<uint32_t>(std::clamp(alpha, 0.0f, 1.0f) * 255.0f);
  return a << 24 | (bbggrr & 0xFF) << 16 | (bbggrr & 0xFF00) | ((bbggrr >> 16) & 0xFF);
}

}  // namespace

// The first step whose bound lies above the density wins: 20 is not below 20 but is below 25, so
// an idle column starts with a chance of 1 in 25 per frame. From 90 up the divisor is 1.
uint32_t SpawnDivisor(uint32_t density) {
  static const struct {
    uint32_t below, divisor;
  } kSteps[] = {{10, 85}, {15, 60}, {20, 45}, {25, 25}, {30, 20}, {35, 15}, {45, 10},
                {50, 8},  {55, 7},  {65, 5},  {80, 3},  {90, 2}};
  for (const auto& s : kSteps)
    if (density < s.below) return s.divisor;
  return 1;
}

// The extra column and row cover any remainder of the division: 800 × 600 pixels with cells of 16
// give 51 × 38 cells. Everything starts empty, so the rain begins anew.
void CodeGrid::Build(uint32_t pw, uint32_t ph, uint32_t cellSize, uint32_t spinnerCount) {
  cellSize = std::max(cellSize, 1u);
  columns_ = pw / cellSize + 1;
  rows_ = ph / cellSize + 1;
  cells_.assign(size_t{columns_} * rows_, Cell{});
  records_.assign(columns_, Column{});
  spinnerCount_ = spinnerCount;
  full_ = false;
  PickSpinners();
}

// Old marks are cleared first, so the spinners move rather than pile up. Draws may repeat a cell.
void CodeGrid::PickSpinners() {
  for (Cell& c : cells_) c.spinner = false;
  for (uint32_t i = 1; i < spinnerCount_; ++i) {
    const uint32_t c = Rand() % columns_, r = Rand() % rows_;
    At(c, r).spinner = true;
  }
}

// A row past the bottom is ignored, so a stream can run off the grid. A negative row scrolls the
// whole column down and puts the code on top; any other row is overwritten in place.
void CodeGrid::Write(uint32_t column, int32_t row, uint8_t code) {
  if (row >= static_cast<int32_t>(rows_)) return;
  if (row < 0) {
    // Pushed in at the top: the column moves down one row.
    for (uint32_t r = rows_ - 1; r > 0; --r) {
      // Going from the bottom up reads each upper neighbour before it is overwritten; the other
      // way round the top cell would be copied down the whole column.
      Cell& cell = At(column, r);
      const Cell& above = At(column, r - 1);
      const bool fades = cell.code != 0 && above.code == 0;
      cell.code = above.code;
      cell.timer = fades ? -1 : above.timer;
      cell.changed = true;
    }
    Cell& top = At(column, 0);
    top.code = code;
    if (code) top.timer = 0;
    top.changed = true;
    return;
  }
  Cell& cell = At(column, static_cast<uint32_t>(row));
  cell.code = code;
  cell.changed = true;
  // A timer of 1 or 2 shows the new glyph as a head for that many frames, as Step lists the cell
  // before counting down.
  if (code) cell.timer = static_cast<int8_t>(Rand() % 2 + 1);
}

void CodeGrid::Step(uint32_t glyphCount, uint32_t density, bool flicker, int32_t startMode, size_t capacity,
                    std::vector<Glyph>& out) {
  glyphCount_ = glyphCount;
  out.clear();
  if (columns_ == 0 || glyphCount == 0) return;  // no glyph picture: nothing to draw
  for (uint32_t c = 0; c < columns_; ++c) {
    Column& col = records_[c];
    if (col.pause > 0) {
      --col.pause;
    } else {
      if (col.remaining <= 0) {
        // With no glyphs remaining the column goes on writing empties, which wipe old glyphs below
        // it or, at row -1, push the column's content down and out.
        Write(c, col.row, 0);
      } else {
        // Codes run from 1 to glyphCount because 0 means empty. After a full frame empties are
        // written instead, which makes room again.
        Write(c, col.row, full_ ? 0 : static_cast<uint8_t>(Rand() % glyphCount + 1));
        --col.remaining;
      }
      if (col.row >= 0) ++col.row;
    }
    if (Rand() % 10 == 0) col.pause = static_cast<int32_t>(Rand() % 5 + Rand() % 5);
  }
  // Fewer than two columns have no flicker count (it would divide by zero).
  if (flicker && columns_ >= 2) {
    // With 51 columns the draw is 0 to 249, so n runs from -1 to 23; -1 and 0 light nothing.
    const int n = static_cast<int>(Rand() % (columns_ / 2 * 10)) / 10 - 1;
    for (int i = 0; i < n; ++i) {
      Cell& cell = At(Rand() % columns_, Rand() % rows_);
      if (cell.code && cell.timer == 0) {
        cell.timer = static_cast<int8_t>(Rand() % 20);
        cell.changed = true;
      }
    }
  }
  const uint32_t divisor = SpawnDivisor(std::clamp(density, 1u, 100u));
  for (Column& col : records_) {
    if (col.remaining > 0 || Rand() % divisor != 0) continue;
    col.remaining = static_cast<int32_t>(Rand() % rows_ + 3);
    col.pause = static_cast<int32_t>(Rand() % 5 + Rand() % 5);
    // Three starts in four lose their glyphs and become wiping passes, which help to keep the grid
    // from filling up.
    if ((Rand() & 3) != 0) col.remaining = 0;
    const bool randomRow = startMode == 1 || (startMode == 2 && (Rand() & 1) == 1);
    // A random start lies in the upper half, -1 enters at the top. The test for two rows keeps the
    // modulus from being zero.
    col.row = randomRow && rows_ >= 2 ? static_cast<int32_t>(Rand() % (rows_ / 2)) : -1;
  }
  if (Rand() % 500 == 0) PickSpinners();
  for (uint32_t r = 0; r < rows_; ++r) {
    for (uint32_t c = 0; c < columns_; ++c) {
      Cell& cell = At(c, r);
      if (cell.code && out.size() < capacity) {
        const uint32_t kind = cell.timer > 0 || cell.spinner ? 2 : cell.timer == 0 ? 1 : 0;
        out.push_back({c, r, cell.code, kind});
      }
      if (!cell.changed) continue;
      cell.changed = false;
      // The cell stays marked as changed while its timer runs or it spins, so it comes back here
      // next frame; once settled it is skipped.
      if (cell.timer > 0) {
        --cell.timer;
        cell.changed = true;
      } else if (cell.timer < 0) {
        if (cell.timer++ == -1) cell.code = 0;
        cell.changed = true;
      }
      if (cell.spinner && cell.code) {
        cell.code = static_cast<uint8_t>(Rand() % glyphCount);
        cell.changed = true;
      }
    }
  }
  // DrawBackground passes columns × rows as capacity, so this turns true only when every cell
  // holds a glyph.
  full_ = out.size() >= capacity;
}

void QV_MatrixCodeLight::Persist(FieldVisitor& v) {
  VisitParam(v, "cellSize", cellSize);
  VisitParam(v, "density", density);
  VisitParam(v, "spinnerCount", spinnerCount);
  VisitIntAsULong(v, "flicker", flicker);
  VisitIntAsULong(v, "backgroundMode", backgroundMode);
  VisitIntAsULong(v, "startMode", startMode);
  VisitColourAsInt(v, "trailColor", trailColor);
  VisitColourAsInt(v, "headColor", headColor);
  VisitParam(v, "transparency", transparency);
  // A version 1 record holds no glyph picture, so reading one leaves the member as it was.
  if (tag_.version > 1) VisitParam(v, "glyphPicture", glyphPicture);
  VisitSection(v, "layer", layerTag_, [&] { PersistLayer(v); });
}

void QV_MatrixCodeLight::CreateDeviceObjects(SceneContext& scene) {
  QV_2D_Light::CreateDeviceObjects(scene);
  if (scene.store) {
    TextureSet& set = scene.store->GetTextures(glyphPicture.Key());
    glyphTexture_ = set.textures.empty() ? nullptr : set.textures.front();
    // A strip 32 wide and 1024 high gives 34 codes; DrawBackground divides the strip into that
    // many equal bands.
    glyphCount_ = set.width ? set.height / set.width + 2 : 0;  // no width: no glyphs
  }
  if (scene.device) {
    // One index buffer serves every block: quads of four vertices, two triangles each.
    std::vector<uint16_t> idx(kBlockQuads * 6);
    for (size_t q = 0; q < kBlockQuads; ++q) {
      // A full block has 16383 × 4 = 65532 vertices, so its highest index, 65531, still fits 16
      // bits.
      const auto b = static_cast<uint16_t>(q * 4);
      const uint16_t six[6] = {b, static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 2),
                               static_cast<uint16_t>(b + 2), static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 3)};
      std::copy(six, six + 6, idx.begin() + static_cast<std::ptrdiff_t>(q * 6));
    }
    indices_ = scene.device->CreateIndexBuffer(static_cast<uint32_t>(idx.size() * 2), D3DUSAGE_WRITEONLY,
                                               D3DFMT_INDEX16, D3DPOOL_MANAGED);
    void* data = nullptr;
    if (indices_ && indices_->Lock(0, 0, &data) == D3D_OK) {
      std::copy(idx.begin(), idx.end(), static_cast<uint16_t*>(data));
      indices_->Unlock();
    }
  }
  Rebuild(scene);
}

void QV_MatrixCodeLight::OnPictureLoaded(SceneContext& scene) { Rebuild(scene); }

void QV_MatrixCodeLight::OnPictureTexelsArrived(SceneContext&) { ReadLuminance(); }

void QV_MatrixCodeLight::Rebuild(SceneContext&) {
  grid_.Build(static_cast<uint32_t>(GetPictureWidth()), static_cast<uint32_t>(GetPictureHeight()), cellSize.Value(),
              spinnerCount.Value());
  ReadLuminance();
}

void QV_MatrixCodeLight::ReadLuminance() {
  // Clearing first means that any early return leaves the table empty, which DrawBackground takes
  // as plain alpha without brightness.
  luminance_.clear();
  const std::shared_ptr<Texture>& picture = GetPictureTexture();
  if (backgroundMode.Value() != 1 || !picture) return;
  const Image level = picture->ReadLevel(0);
  if (level.width == 0 || level.height == 0 || level.format != D3DFMT_A8R8G8B8) return;
  luminance_.resize(256 * 256);
  for (uint32_t y = 0; y < 256; ++y)
    for (uint32_t x = 0; x < 256; ++x) {
      // Nearest texel, four bytes each in the order blue, green, red, alpha: at a width of 1024, x
      // = 128 reads column 512.
      const uint8_t* p = &level.pixels[(size_t{y * level.height / 256} * level.width + x * level.width / 256) * 4];
      luminance_[y * 256 + x] = (0.299f * p[2] + 0.587f * p[1] + 0.114f * p[0]) / 255.0f;
    }
}

void QV_MatrixCodeLight::Update(SceneContext&, float clock) { clock_ = clock; }

void QV_MatrixCodeLight::DrawBackground(SceneContext& scene, bool noClear) {
  QV_2D_Light::Update(scene, clock_);
  const size_t capacity = size_t{grid_.Columns()} * grid_.Rows();
  grid_.Step(glyphCount_, density.Value(), flicker.Value() != 0, startMode.Value(), capacity, glyphs_);
  if (backgroundMode.Value() == 0) {
    QV_2D_Light::DrawBackground(scene, noClear);
  } else if (backgroundMode.Value() == 1 && scene.device) {
    scene.device->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00000000, 1.0f, 0);
  }
  if (!scene.device || glyphs_.empty() || !indices_) return;
  // Cells on the screen: the picture rectangle through the camera and position transforms.
  const D3DXMATRIX m = PictureTransform(scene);
  const float cell = static_cast<float>(std::max(cellSize.Value(), 1u));
  const float alpha = 1.0f - static_cast<float>(transparency.Value()) / 100.0f;
  const float n = static_cast<float>(glyphCount_);
  vertices_.resize(glyphs_.size() * 4);
  for (size_t g = 0; g < glyphs_.size(); ++g) {
    const CodeGrid::Glyph& q = glyphs_[g];
    const float x0 = static_cast<float>(q.column) * cell, y0 = static_cast<float>(q.row) * cell;
    const float sx0 = x0 * m.m[0][0] + m.m[3][0], sx1 = (x0 + cell) * m.m[0][0] + m.m[3][0];
    const float sy0 = y0 * m.m[1][1] + m.m[3][1], sy1 = (y0 + cell) * m.m[1][1] + m.m[3][1];
    float a = q.kind == 0 ? alpha * 0.5f : alpha;
    // Heads keep their full alpha; other glyphs take the brightness under them. Row 19 of 38 reads
    // table row 128.
    if (!luminance_.empty() && q.kind < 2)
      a = alpha * luminance_[(q.row * 256 / grid_.Rows()) * 256 + q.column * 256 / grid_.Columns()];
    const uint32_t colour = Argb(q.kind == 2 ? headColor.Value() : trailColor.Value(), a);
    const float v0 = static_cast<float>(q.code - 1) / n, v1 = static_cast<float>(q.code) / n;
    DX_V::TLCT* v = &vertices_[g * 4];
    // The corner order must match the index pattern 0, 1, 2, 2, 1, 3.
    v[0] = {sx0, sy0, 0, 1, colour, 0, v0};
    v[1] = {sx1, sy0, 0, 1, colour, 1, v0};
    v[2] = {sx0, sy1, 0, 1, colour, 0, v1};
    v[3] = {sx1, sy1, 0, 1, colour, 1, v1};
  }
  Device& d = *scene.device;
  d.SetTexture(0, glyphTexture_);
  d.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  d.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  d.SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  d.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  d.SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  d.SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  d.SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
  d.SetIndices(indices_);
  d.SetFVF(DX_V::TLCT::kFvf);
  // Blocks of at most kBlockQuads quads, one draw each.
  for (size_t first = 0; first < glyphs_.size(); first += kBlockQuads) {
    const size_t count = std::min(kBlockQuads, glyphs_.size() - first);
    auto vb = d.CreateVertexBuffer(static_cast<uint32_t>(count * 4 * sizeof(DX_V::TLCT)), D3DUSAGE_DYNAMIC,
                                   DX_V::TLCT::kFvf, D3DPOOL_DEFAULT);
    void* data = nullptr;
    // Leaves the loop rather than the method, so the states below are still reset.
    if (!vb || vb->Lock(0, 0, &data) != D3D_OK) break;
    std::copy(vertices_.begin() + static_cast<std::ptrdiff_t>(first * 4),
              vertices_.begin() + static_cast<std::ptrdiff_t>((first + count) * 4), static_cast<DX_V::TLCT*>(data));
    vb->Unlock();
    d.SetStreamSource(0, vb, 0, sizeof(DX_V::TLCT));
    d.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, static_cast<uint32_t>(count * 4), 0,
                           static_cast<uint32_t>(count * 2));
  }
  d.SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
  d.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
}

}  // namespace lumen
