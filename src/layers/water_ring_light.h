// The picture under a rippling water surface: drops start rings of waves,
// and the view through the surface is refracted per vertex.
#pragma once

#include <array>
#include <vector>

#include "geometry/render_geometry.h"
#include "scene/slide_layer.h"

namespace lumen {

// One entry per cosine of the view angle (i / 256): how the refracted ray
// leans (scale, bend) and the vertex colour.
struct RefractionEntry {
  float scale, bend;
  uint32_t colour;
};
std::array<RefractionEntry, 256> BuildRefractionTable();

// Velocity damping per step for the stored damping value (0 → 0.9, 50 → 0.99, 100 → 0.999).
float RingDamping(uint32_t value);

// The simulated water surface: one height and velocity per grid vertex.
class RippleSurface {
 public:
  // a × b world units for a picture of height/width `ratio`; detail values as stored.
  void Resize(float ratio, uint32_t columnDetail, uint32_t rowDetail);
  void Drop(float depth);  // at a random interior cell
  void Step();
  uint32_t Columns() const { return nx_; }
  uint32_t Rows() const { return ny_; }
  float Width() const { return a_; }
  float Depth() const { return b_; }
  float Height(uint32_t i, uint32_t j) const { return height_[Index(i, j)]; }
  float& HeightAt(uint32_t i, uint32_t j) { return height_[Index(i, j)]; }
  float Velocity(uint32_t i, uint32_t j) const { return velocity_[Index(i, j)]; }

  float k = 1.0f, damping = 0.99f;

 private:
  size_t Index(uint32_t i, uint32_t j) const { return size_t{j} * nx_ + i; }
  float a_ = 30, b_ = 30;
  uint32_t nx_ = 4, ny_ = 4;
  std::vector<float> height_ = std::vector<float>(16), velocity_ = std::vector<float>(16);
};

// 16-bit triangle-strip indices over an nx × ny grid, lines of the longer
// side joined by degenerate triangles; at most 2 × nx × ny indices.
std::vector<uint16_t> RingStripIndices(uint32_t nx, uint32_t ny);

class QV_WaterRingLight : public QV_2D_Light {
 public:
  SectionTag& HeadTag() override { return tag_; }
  void Persist(FieldVisitor& v) override;

  void CreateDeviceObjects(SceneContext& scene) override;
  void RestoreDeviceObjects(SceneContext& scene) override;
  void ReleaseDeviceObjects() override;
  void Update(SceneContext& scene, float clock) override;
  void DrawBackground(SceneContext& scene, bool noClear) override;
  void EndFrame(SceneContext& scene, bool noClear) override;
  bool NeedsScenePass() const override { return wholeScene.Value() == 1; }

  MediaParamT<int32_t> wholeScene{0};
  MediaParamT<uint32_t> waveSpeed{0};
  MediaParamT<uint32_t> rowDetail{0};
  MediaParamT<uint32_t> columnDetail{0};
  MediaParamT<uint32_t> dropStrength{50};
  MediaParamT<uint32_t> damping{50};
  MediaParamT<uint32_t> depth{20};
  UINTSclaleTo<float> dropRate{30, 1.0f / 60.0f, 0.0f};
  UINTSclaleTo<float> specular{90, 0.01f, 0.0f};
  UINTSclaleTo<float> shininess{50, 0.8f, 0.0f};

  // One drop when more than 1 / dropRate seconds have passed since the last.
  bool DropDue(float clock);
  RippleSurface& Surface() { return surface_; }
  // The surface's vertices for the current heights (positions in picture pixels).
  void WriteVertices(DX_V::PCT* out) const;

 private:
  void BuildGrid(SceneContext& scene);
  void DrawWater(SceneContext& scene, const std::shared_ptr<Texture>& texture);

  RippleSurface surface_;
  std::array<RefractionEntry, 256> table_{};
  QV_IndexedMesh<DX_V::PCT> mesh_;
  float lastDrop_ = 0;
  SectionTag tag_{u"QV_WaterRingLight", 2};
};

}  // namespace lumen
