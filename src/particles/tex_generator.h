// The base of the brush-style generators (brushes, static generators, the
// lightning): a list of pictures, an optional effect that draws the dabs into
// an off-screen mask and blends it over the scene, two colours, a blend mode,
// mirror flags, and the quad builders and mesh access they all use.
//
// Quads are built into per-mesh staging arrays of the generator (the clone
// its live object owns) and copied into the live object's sprite meshes when
// a mesh is unlocked, so the shapes are the same with or without a device.
#pragma once

#include <memory>
#include <vector>

#include "document/doc_res_manager.h"
#include "document/file_link.h"
#include "document/render_target_pair.h"
#include "geometry/render_geometry.h"
#include "particles/sprite_array_obj.h"
#include "scene/scene_object.h"

namespace lumen {

class Effect;
class QV_2D_Light;

// One quad: four PCT vertices in the sprite order of the meshes.
struct QuadPCT {
  DX_V::PCT v[4];
};

// ---- Quad builders ----
// (C.x ∓ w/2, C.y ± h/2); colour white; texture (0,1), (0,0), (1,1), (1,0).
QuadPCT BoxQuad(const D3DXVECTOR3& c, float w, float h);
// C − r·A + r·B, C − r·A − r·B, C + r·A + r·B, C + r·A − r·B with r = s/2.
QuadPCT OrientedQuad(const D3DXVECTOR3& c, const D3DXVECTOR3& a, const D3DXVECTOR3& b, float s);
// The stroke segment from P to P + D of length `len`, w0 wide at P and w1 at
// the far end. A segment of length 0 has no direction: false, nothing written.
bool SegmentQuad(QuadPCT& q, const D3DXVECTOR3& p, const D3DXVECTOR3& d, float len, float w0, float w1);
void SetQuadUv(QuadPCT& q, float ua, float ub, float va, float vb);
void SetQuadColor(QuadPCT& q, uint32_t argb);
// colour 0x00BBGGRR and an alpha factor (0..1) as A8R8G8B8, each channel
// clamped and rounded as a float colour converts to a byte colour.
uint32_t BrushColor(uint32_t colorref, float alpha);
// One channel (0..1) as the byte BrushColor makes of it.
uint32_t ColorByte(float c);

class QV_ParticleGenerator : public QV_ABObj_Constructor {
 public:
  QV_ParticleGenerator() = default;
  QV_ParticleGenerator(const QV_ParticleGenerator&) = default;

 protected:
  void PersistGenerator(FieldVisitor& v);

 private:
  SectionTag generatorTag_{u"QV_ParticleGenerator", 1};
};

// One picture of the list, resolved: its frame textures and the current frame.
struct PictureFrames {
  std::vector<std::shared_ptr<Texture>> frames;
  std::vector<float> durations;
  uint32_t current = 0;
  uint32_t width = 0, height = 0;
  std::shared_ptr<Texture> Current() const { return current < frames.size() ? frames[current] : nullptr; }
};

class QV_TexParticleGenerator : public QV_ParticleGenerator, public BrushGenerator {
 public:
  QV_TexParticleGenerator() = default;
  QV_TexParticleGenerator(const QV_TexParticleGenerator& other);

  std::vector<QV_ImageFileLink> pictures;
  std::vector<qv_string> resolvedPaths;  // stored beside each picture link, carried
  QV_HLSLEffectFile effect;
  MediaColor color1;
  MediaColor color2;
  MediaParamT<int32_t> blendMode{0};
  MediaParamT<int32_t> mirrorVertical{0};
  MediaParamT<int32_t> mirrorHorizontal{0};

  // ---- Run time (the live object's clone) ----
  std::vector<PictureFrames> pictureFrames;
  std::shared_ptr<Effect> effectObject;
  RenderTargetPair target;  // the off-screen mask, when the member makes one
  bool targetLost = false;  // there was a target when the device was lost
  // Quads of each mesh as last built, and the number of sprites in use.
  std::vector<std::vector<QuadPCT>> staged;
  QV_ParticlesObj* liveObject = nullptr;

  virtual std::unique_ptr<QV_TexParticleGenerator> Clone() const = 0;
  std::unique_ptr<QV_ABObj> CreateLiveObject(SceneContext& scene) const override;

  // BrushGenerator: resolves the pictures and the effect.
  void InitBrush(SceneContext& scene, QV_ParticlesObj& object) override;
  int NeedsSceneCopy() const override { return blendMode.Value() == 1 || blendMode.Value() == 2 ? 1 : 0; }
  // The mask target goes with the device; it comes back at once when there
  // was one (drawing makes it otherwise). A built-in effect of ours, which
  // the store does not look after, lets go of the textures bound to it.
  void ReleaseDeviceObjects() override;
  void RestoreDeviceObjects(SceneContext& scene) override;

  // ---- Meshes ----
  // `count` meshes, each with 0 sprites.
  void MakeMeshes(size_t count);
  // Mesh i holds at least n sprites (re-created only when too small); count i = n.
  void EnsureMesh(SceneContext& scene, size_t i, uint32_t n);
  uint32_t MeshCount(size_t i) const;
  // Copies the staged quads of mesh i into its buffer (when there is one).
  void UnlockMesh(size_t i);

  // ---- Drawing ----
  // The mask target at the back buffer's size (made once).
  void EnsureTarget(SceneContext& scene);
  // True when the brush draws through its effect's mask: it has an effect and
  // a mask target, which is made here at the first draw that needs it (a
  // brush on a later slide costs no target memory, nor the time to make it,
  // until it shows).
  bool DrawsThroughMask(SceneContext& scene);
  // Draws `meshes` into the cleared target through `technique`, "Texture1"
  // the current frame of picture `textures[k]` for mesh k.
  void MaskPass(SceneContext& scene, QV_2D_Light& layer, const char* technique, uint32_t clearColor,
                const std::vector<size_t>& meshes, const std::vector<std::shared_ptr<Texture>>& textures);
  // Lays the target over the scene in the technique of `mode`; a mode
  // outside 0 … 3 draws nothing.
  void Composite(SceneContext& scene, QV_2D_Light& layer, int32_t mode);
  // Mesh 0 with the texture: through the mask and Composite when there is an
  // effect and a target, otherwise plainly blended.
  void DrawDabs(SceneContext& scene, QV_2D_Light& layer, std::shared_ptr<Texture> texture);
  // Mesh i plainly blended (texture modulated by the vertex colours), or
  // through the effect's current technique.
  void DrawMesh(SceneContext& scene, QV_2D_Light& layer, size_t i, Effect* effect);
  std::shared_ptr<Texture> PictureTexture(size_t i) const {
    return i < pictureFrames.size() ? pictureFrames[i].Current() : nullptr;
  }
  float Opacity() const { return timeline->CurrentOpacity(); }

 protected:
  void PersistTexGenerator(FieldVisitor& v);

 private:
  SectionTag texTag_{u"QV_TexParticleGenerator", 2};
};

// The technique Composite uses for a blend mode, null outside 0 … 3.
const char* CompositeTechnique(int32_t mode);

}  // namespace lumen
