/*
 * Builds textured quads for brush-style generators and draws them through Direct3D, either plainly
 * or by way of an off-screen mask that an effect blends over the scene. InitBrush ties a generator
 * to its live object and resolves pictures and effect; MakeMeshes, EnsureMesh and UnlockMesh then
 * carry quads from `staged` into the object's meshes. `staged`, `meshes` and `spriteCounts` are
 * indexed alike, and a sprite count of 0 makes drawing skip a mesh. Sizing comes before filling,
 * filling before UnlockMesh, and that before the draw calls.
 */
#include "particles/tex_generator.h"

#include <algorithm>
#include <cmath>

#include "platform/device.h"
#include "platform/effect.h"
#include "platform/texture.h"
#include "scene/slide_layer.h"

namespace lumen {

namespace {

// 16-bit indices address at most this many sprites in one mesh.
constexpr uint32_t kMaxSprites = 0x10000 / 4;

DX_V::PCT Vertex(float x, float y, float z, float u, float v) { return {x, y, z, 0xFFFFFFFFu, u, v}; }

}  // namespace

// The two left corners come first, then the two right, the larger y leading in each pair;
// SetQuadUv and SegmentQuad count on this order. With c = (10, 20), w = 4, h = 6 the corners are
// (8, 23), (8, 17), (12, 23), (12, 17).
QuadPCT BoxQuad(const D3DXVECTOR3& c, float w, float h) {
  const float l = c.x - w / 2, r = c.x + w / 2, b = c.y + h / 2, t = c.y - h / 2;
  return {{Vertex(l, b, c.z, 0, 1), Vertex(l, t, c.z, 0, 0), Vertex(r, b, c.z, 1, 1), Vertex(r, t, c.z, 1, 0)}};
}

QuadPCT OrientedQuad(const D3DXVECTOR3& c, const D3DXVECTOR3& a, const D3DXVECTOR3& b, float s) {
  const float r = s / 2;
  // `i` and `j` are signs along the two axes. The axes are not normalised, so their length scales
  // the quad; with a = (1,0,0) and b = (0,1,0) the result equals BoxQuad(c, s, s).
  auto at = [&](float i, float j, float u, float v) {
    return Vertex(c.x + i * r * a.x + j * r * b.x, c.y + i * r * a.y + j * r * b.y, c.z + i * r * a.z + j * r * b.z, u, v);
  };
  return {{at(-1, 1, 0, 1), at(-1, -1, 0, 0), at(1, 1, 1, 1), at(1, -1, 1, 0)}};
}

bool SegmentQuad(QuadPCT& q, const D3DXVECTOR3& p, const D3DXVECTOR3& d, float len, float w0, float w1) {
  // Written as a negated comparison so that NaN is refused too; the division below needs a
  // positive, finite length.
  if (!(len > 0) || !std::isfinite(len)) return false;
  // `d` turned a quarter circle in the xy plane. For d = (3, 4) and len = 5 this is (-0.8, 0.6),
  // so w0 = 10 puts the first two corners at p + (-4, 3) and p - (-4, 3).
  const float nx = -d.y / len, ny = d.x / len;
  // Leaves u and v as they were; the caller sets them, for instance with SetQuadUv.
  auto set = [&](DX_V::PCT& v, float x, float y, float z) {
    v.x = x, v.y = y, v.z = z;
    v.color = 0xFFFFFFFFu;
  };
  set(q.v[0], p.x + nx * w0 / 2, p.y + ny * w0 / 2, p.z);
  set(q.v[1], p.x - nx * w0 / 2, p.y - ny * w0 / 2, p.z);
  set(q.v[2], p.x + d.x + nx * w1 / 2, p.y + d.y + ny * w1 / 2, p.z + d.z);
  set(q.v[3], p.x + d.x - nx * w1 / 2, p.y + d.y - ny * w1 / 2, p.z + d.z);
  return true;
}

// (0, 1, 0, 1) gives the same texture corners as BoxQuad; swapping the values of a pair mirrors
// the picture along that axis.
void SetQuadUv(QuadPCT& q, float ua, float ub, float va, float vb) {
  q.v[0].u = ua, q.v[0].v = vb;
  q.v[1].u = ua, q.v[1].v = va;
  q.v[2].u = ub, q.v[2].v = vb;
  q.v[3].u = ub, q.v[3].v = va;
}

void SetQuadColor(QuadPCT& q, uint32_t argb) {
  for (auto& v : q.v) v.color = argb;
}

uint32_t ColorByte(float c) {
  // NaN counts as 0, like the clamp of a float colour.
  const float k = c > 0 ? std::min(c, 1.0f) : 0.0f;
  // Adding a half rounds to nearest: 0.5 gives 128, and 1.0 gives 255.5, cut to 255.
  return static_cast<uint32_t>(k * 255.0f + 0.5f);
}

uint32_t BrushColor(uint32_t colorref, float alpha) {
  const auto byte = ColorByte;
  const float r = static_cast<float>(colorref & 0xFF) / 255.0f;
  const float g = static_cast<float>(colorref >> 8 & 0xFF) / 255.0f;
  const float b = static_cast<float>(colorref >> 16 & 0xFF) / 255.0f;
  // Red moves from the lowest byte to the third: 0x00336699 with alpha 0.5 becomes 0x80996633. The
  // top byte of `colorref` is ignored.
  return byte(alpha) << 24 | byte(r) << 16 | byte(g) << 8 | byte(b);
}

const char* CompositeTechnique(int32_t mode) {
  switch (mode) {
    case 0: return "CommonTex";
    case 1: return "Blend_ScreenTex";
    case 2: return "Blend_ColorDodgeTex";
    case 3: return "Blend_SumTex";
    default: return nullptr;
  }
}

void QV_ParticleGenerator::PersistGenerator(FieldVisitor& v) {
  VisitSection(v, "generator", generatorTag_, [&] { PersistDescription(v); });
}

// Run-time state stays behind: picture frames, effect object, mask target and live object pointer
// start empty, so a clone needs InitBrush before it can draw.
QV_TexParticleGenerator::QV_TexParticleGenerator(const QV_TexParticleGenerator& other)
    : QV_ParticleGenerator(other),
      BrushGenerator(),
      pictures(other.pictures),
      resolvedPaths(other.resolvedPaths),
      effect(other.effect),
      color1(other.color1),
      color2(other.color2),
      blendMode(other.blendMode),
      mirrorVertical(other.mirrorVertical),
      mirrorHorizontal(other.mirrorHorizontal),
      staged(other.staged),
      texTag_(other.texTag_) {
  color1.transparency = other.color1.transparency;
  color2.transparency = other.color2.transparency;
}

void QV_TexParticleGenerator::PersistTexGenerator(FieldVisitor& v) {
  // The order of the visits is the layout of the record, so moving one changes the format.
  VisitSection(v, "texGenerator", texTag_, [&] {
    // Each picture is stored as the path it was resolved to, then its link.
    const uint32_t n = v.BeginList("pictures", pictures.size(), 2 * kMinStringBytes + 8);
    if (v.IntoObject()) {
      pictures.clear();
      resolvedPaths.clear();
    }
    // Gives each picture a path entry when writing, even if the lists differ in length; when
    // reading, both are empty here.
    resolvedPaths.resize(pictures.size());
    for (uint32_t i = 0; i < n; ++i) {
      if (v.IntoObject()) {
        pictures.emplace_back();
        resolvedPaths.emplace_back();
      }
      v.BeginObject(nullptr);
      v.String("resolvedPath", resolvedPaths[i]);
      VisitParam(v, "link", pictures[i]);
      v.EndObject();
    }
    v.EndList();
    VisitParam(v, "effect", effect);
    VisitParam(v, "color1", color1);
    VisitParam(v, "color1Transparency", color1.transparency);
    VisitParam(v, "color2", color2);
    VisitParam(v, "color2Transparency", color2.transparency);
    VisitParam(v, "blendMode", blendMode);
    // A version 1 record holds no mirror flags, and reading one leaves both at their present
    // values.
    if (texTag_.version > 1) {
      VisitParam(v, "mirrorVertical", mirrorVertical);
      VisitParam(v, "mirrorHorizontal", mirrorHorizontal);
    }
    PersistGenerator(v);
  });
}

std::unique_ptr<QV_ABObj> QV_TexParticleGenerator::CreateLiveObject(SceneContext& scene) const {
  std::unique_ptr<QV_TexParticleGenerator> clone = Clone();
  // Taken before the clone is moved: arguments are evaluated in no fixed order, so `*clone` inside
  // the call could dereference an emptied pointer.
  QV_TexParticleGenerator& generator = *clone;
  return std::make_unique<QV_ParticlesObj>(std::move(clone), generator, scene);
}

void QV_TexParticleGenerator::InitBrush(SceneContext& scene, QV_ParticlesObj& object) {
  liveObject = &object;
  pictureFrames.clear();
  effectObject.reset();
  if (!scene.store) return;
  for (const QV_ImageFileLink& link : pictures) {
    const TextureSet& set = scene.store->GetTextures(link.Key());
    // Added even when the set has no textures, so that indices keep matching `pictures`.
    PictureFrames& f = pictureFrames.emplace_back();
    f.frames = set.textures;
    f.durations = set.frameTimes;
    f.width = set.width;
    f.height = set.height;
  }
  if (!effect.Path().empty() || effect.Stamp() != 0) effectObject = scene.store->GetEffect(effect.Key());
}

void QV_TexParticleGenerator::MakeMeshes(size_t count) {
  staged.assign(count, {});
  if (!liveObject) return;
  liveObject->meshes.clear();
  liveObject->spriteCounts.assign(count, 0);
  for (size_t i = 0; i < count; ++i) liveObject->meshes.push_back(std::make_unique<QV_SpriteArrayT<DX_V::PCT>>());
}

void QV_TexParticleGenerator::EnsureMesh(SceneContext& scene, size_t i, uint32_t n) {
  if (i >= staged.size()) return;
  // Beyond what 16-bit indices address the quads are kept, but not drawn.
  staged[i].resize(n);
  if (!liveObject || i >= liveObject->meshes.size()) return;
  auto& mesh = *liveObject->meshes[i];
  // With n = 20000, all 20000 quads stay staged but 16384 are drawn, which is 65536 vertices.
  const uint32_t drawn = std::min(n, kMaxSprites);
  if (scene.device && drawn > 0 && mesh.vertexCount < 4 * drawn) mesh.Resize(*scene.device, drawn);
  // If the buffer is still too small, for want of a device or after a failed resize, the count
  // becomes 0 and nothing is copied or drawn.
  liveObject->spriteCounts[i] = mesh.vertexCount >= 4 * drawn ? drawn : 0;
}

// Counts staged quads, which can exceed the number drawn.
uint32_t QV_TexParticleGenerator::MeshCount(size_t i) const {
  return i < staged.size() ? static_cast<uint32_t>(staged[i].size()) : 0;
}

void QV_TexParticleGenerator::UnlockMesh(size_t i) {
  if (!liveObject || i >= liveObject->meshes.size() || i >= staged.size()) return;
  const uint32_t n = liveObject->spriteCounts[i];
  if (n == 0) return;
  auto& mesh = *liveObject->meshes[i];
  DX_V::PCT* v = mesh.LockVertices();
  if (!v) return;
  std::copy_n(&staged[i][0].v[0], 4 * static_cast<size_t>(n), v);
  mesh.UnlockVertices();
}

void QV_TexParticleGenerator::EnsureTarget(SceneContext& scene) {
  if (!scene.device || !target.Empty()) return;
  D3DSURFACE_DESC desc{};
  if (auto back = scene.device->GetBackBuffer()) back->GetDesc(&desc);
  // Without a back buffer the description stays zero; no target is made and a later call tries
  // again.
  if (desc.Width == 0 || desc.Height == 0) return;
  target.CreateTargets(*scene.device, desc.Width, desc.Height);
}

bool QV_TexParticleGenerator::DrawsThroughMask(SceneContext& scene) {
  if (!effectObject) return false;
  EnsureTarget(scene);
  return !target.Empty();
}

void QV_TexParticleGenerator::ReleaseDeviceObjects() {
  // Read before Release empties the target. The old value is kept, so a second loss before a
  // restore does not forget that there was one.
  targetLost = targetLost || !target.Empty();
  target.Release();
  if (effectObject) effectObject->OnLostDevice();
}

void QV_TexParticleGenerator::RestoreDeviceObjects(SceneContext& scene) {
  if (effectObject) effectObject->OnResetDevice();
  if (targetLost) EnsureTarget(scene);
  // Stays set while the target could not be made again, so the next restore retries.
  targetLost = target.Empty() && targetLost;
}

void QV_TexParticleGenerator::DrawMesh(SceneContext& scene, QV_2D_Light& layer, size_t i, Effect* e) {
  if (!liveObject || i >= liveObject->meshes.size()) return;
  const uint32_t n = liveObject->spriteCounts[i];
  if (n == 0) return;
  // Two triangles per sprite.
  layer.DrawIndexedMesh(scene, *liveObject->meshes[i], e, 2 * n);
}

void QV_TexParticleGenerator::MaskPass(SceneContext& scene, QV_2D_Light& layer, const char* technique,
                                       uint32_t clearColor, const std::vector<size_t>& meshes,
                                       const std::vector<std::shared_ptr<Texture>>& textures) {
  if (!scene.device || !effectObject || target.Empty()) return;
  Effect& e = *effectObject;
  e.SetTechnique(technique);
  target.BeginRedirect(*scene.device, target);
  layer.PushTargetSize(scene, target, kCapture);
  scene.device->Clear(D3DCLEAR_TARGET, clearColor, 1.0f, 0);
  for (size_t k = 0; k < meshes.size(); ++k) {
    // A mesh past the end of `textures` gets null instead of the previous mesh's picture.
    e.SetTexture("Texture1", k < textures.size() ? textures[k] : nullptr);
    DrawMesh(scene, layer, meshes[k], &e);
  }
  // Redirection and target size are both undone here, before Composite reads the target as a
  // texture.
  target.EndRedirect(*scene.device);
  layer.PopTargetSize(scene);
}

void QV_TexParticleGenerator::Composite(SceneContext& scene, QV_2D_Light& layer, int32_t mode) {
  if (!effectObject || target.Empty()) return;
  Effect& e = *effectObject;
  const char* technique = CompositeTechnique(mode);
  if (!technique) return;
  e.SetTechnique(technique);
  // These two modes also read the scene, which is why NeedsSceneCopy asks for a copy in just these
  // cases; the mask then moves to the second slot.
  if (mode == 1 || mode == 2) {
    e.SetTexture("Texture1", layer.GetSceneTexture());
    e.SetTexture("Texture2", target.Current());
  } else {
    e.SetTexture("Texture1", target.Current());
  }
  layer.DrawPictureWithEffect(scene, e);
}

void QV_TexParticleGenerator::DrawDabs(SceneContext& scene, QV_2D_Light& layer, std::shared_ptr<Texture> texture) {
  if (DrawsThroughMask(scene)) {
    // Cleared to transparent black, so only the dabs leave anything in the mask.
    MaskPass(scene, layer, "BlendMask", 0x00000000, {0}, {texture});
    Composite(scene, layer, blendMode.Value());
    return;
  }
  if (!scene.device) return;
  scene.device->SetTexture(0, std::move(texture));
  DrawMesh(scene, layer, 0, nullptr);
}

}  // namespace lumen
