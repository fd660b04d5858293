/*
 * Lays a trembling, tinted mirror image over the lower part of a picture. A loaded picture is
 * resampled into a square reflection texture and the lake's two triangles are placed from
 * ComputeLake; a noise picture becomes the normal map that disturbs the lookup. Update turns that
 * disturbance with the wave clock, and DrawBackground draws the lake over the base picture.
 * ComputeLake is called both when the corners are written and at every lake draw, so its inputs
 * reach the tint at once but the corners only when a picture loads.
 */
#include "layers/lake_light.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "document/doc_res_manager.h"
#include "layers/layer_fields.h"
#include "layers/builtin/layer_programs.h"
#include "platform/device.h"
#include "platform/effect.h"
#include "platform/normal_map.h"
#include "platform/texture.h"

namespace lumen {
namespace {

// A fresh key for a new lake's bump map.
Guid FreshGuid() {
  std::random_device source;
  Guid g;
  g.data1 = source();
  g.data2 = static_cast<uint16_t>(source());
  // These masks set the version 4 bits, and those on data4[0] set the variant bits, of a random
  // GUID.
  g.data3 = static_cast<uint16_t>((source() & 0x0FFF) | 0x4000);
  for (auto& b : g.data4) b = static_cast<uint8_t>(source());
  g.data4[0] = static_cast<uint8_t>((g.data4[0] & 0x3F) | 0x80);
  return g;
}

// Box-filtered copy of an A8R8G8B8 image at size × size.
Image Resample(const Image& src, uint32_t size) {
  Image out;
  out.width = out.height = size;
  out.format = D3DFMT_A8R8G8B8;
  out.pixels.assign(size_t{size} * size * 4, 0);
  // An empty or too short source gives a blank image rather than a read past its pixels.
  if (src.width == 0 || src.height == 0 || src.pixels.size() < size_t{src.width} * src.height * 4) return out;
  for (uint32_t y = 0; y < size; ++y) {
    // Each target row covers at least one source row, even when enlarging, so the sample count n
    // is never zero. Going from 100 rows to 128, target row 1 covers source row 0 alone.
    const uint32_t y0 = y * src.height / size, y1 = std::max(y0 + 1, (y + 1) * src.height / size);
    for (uint32_t x = 0; x < size; ++x) {
      const uint32_t x0 = x * src.width / size, x1 = std::max(x0 + 1, (x + 1) * src.width / size);
      uint32_t sum[4] = {}, n = 0;
      // Large spans are sampled in steps to limit the work: reducing 1024 to 128 gives spans of 8,
      // a step of 2 and 16 samples per texel.
      for (uint32_t sy = y0; sy < y1; sy += std::max(1u, (y1 - y0) / 4))
        for (uint32_t sx = x0; sx < x1; sx += std::max(1u, (x1 - x0) / 4), ++n)
          for (int c = 0; c < 4; ++c) sum[c] += src.pixels[(size_t{sy} * src.width + sx) * 4 + c];
      for (int c = 0; c < 4; ++c) out.pixels[(size_t{y} * size + x) * 4 + c] = static_cast<uint8_t>(sum[c] / n);
    }
  }
  return out;
}

}  // namespace

LakeGeometry ComputeLake(float ph, float x, float s, float f, uint32_t shoreBlur) {
  LakeGeometry g;
  g.shoreY = (1.0f - x) * ph;
  g.bottomY = ph;
  g.shoreV = 1.0f - x;
  g.bottomV = 1.0f - 2.0f * x;
  // Opacities are cut down to bytes: s = 0.5 and f = 0.5 give 127 at the bottom and 63 at the
  // shore.
  g.bottomAlpha = static_cast<uint8_t>(s * 255.0f);
  g.shoreAlpha = static_cast<uint8_t>(s * (1.0f - f) * 255.0f);
  // No lake, no band (the stored formula divides by the fraction).
  g.shoreBand = x > 0 && ph > 0 ? std::trunc(x * ph / ph * static_cast<float>(shoreBlur) / x) : 0.0f;
  return g;
}

// A rotation scaled by 0.04, turning 4.5 radians per clock unit. The strength of the shift stays
// constant and only its direction turns; clock 0 gives {0.04, 0, 0, 0.04}.
std::array<float, 4> LakeBumpMatrix(float clockValue) {
  const float phi = clockValue * 0.5f * 9.0f;
  return {0.04f * std::cos(phi), -0.04f * std::sin(phi), 0.04f * std::sin(phi), 0.04f * std::cos(phi)};
}

FakeLake2D::FakeLake2D() {
  bumpId = FreshGuid();
  bumpIdText = FormatGuid(bumpId);
}

void FakeLake2D::Persist(FieldVisitor& v) {
  // Version 1 records lack these fields, so the object keeps the values it already has.
  if (tag_.version > 1) {
    VisitParam(v, "bumpTiling", bumpTiling);
    VisitParam(v, "waveSpeed", waveSpeed);
    VisitParam(v, "lakeHeight", lakeHeight);
    VisitParam(v, "bumpFade", bumpFade);
    VisitParam(v, "tintOpacity", tintOpacity);
    VisitParam(v, "tintFade", tintFade);
    VisitParam(v, "bumpAmplitude", bumpAmplitude);
    VisitParam(v, "shoreBlur", shoreBlur);
    VisitIntAsULong(v, "reflectionDetail", reflectionDetail);
    VisitColourAsInt(v, "tint", tint);
  }
  v.String("bumpId", bumpIdText);
  // The text is the stored form; when reading, bumpId must follow it. Text that does not parse
  // gives a default Guid.
  if (v.IntoObject()) {
    const std::optional<Guid> parsed = ParseGuid(bumpIdText);
    bumpId = parsed ? *parsed : Guid{};
  }
  v.String("bumpName", bumpName);
  v.Byte("bumpFlag", bumpFlag);
  VisitSection(v, "layer", layerTag_, [&] { PersistLayer(v); });
}

void FakeLake2D::CreateDeviceObjects(SceneContext& scene) {
  QV_2D_Light::CreateDeviceObjects(scene);
  if (!scene.device) return;
  // The draw announces three texture pairs: the last vertex is read 8 bytes past its 28.
  lake_.vertexBuffer = scene.device->CreateVertexBuffer(6 * sizeof(DX_V::PTT) + 8, D3DUSAGE_WRITEONLY,
                                                        D3DFVF_XYZ | D3DFVF_TEX3, D3DPOOL_MANAGED);
  lake_.vertexCount = 6;
  lake_.primitiveType = D3DPT_TRIANGLELIST;
  lake_.primitiveCount = 2;
  effect_ = scene.store ? scene.store->GetEffect({kLayersLibrary, kLakeEffectId}) : nullptr;
  // The stored bump map is a one-time choice: the flag is cleared at the end, so the next creation
  // builds the map from noise.
  if (!useStoredBump_) BuildBump(scene);
  // This needs the vertex buffer made above, since OnPictureLoaded does nothing without it.
  ReloadPicture(scene);
  if (useStoredBump_ && scene.store) bumpTexture_ = scene.store->GetGuidTexture(bumpId);
  useStoredBump_ = false;
}

void FakeLake2D::BuildBump(SceneContext& scene) {
  // The noise, flattened towards the shore by bumpFade (grey laid over it
  // with that opacity at the top, none at the bottom), as a normal map.
  const std::shared_ptr<Texture> noise = scene.store ? scene.store->GetBuiltInTexture(8) : nullptr;
  if (!noise) return;  // the previous bump map stays
  Image height = noise->ReadLevel(0);
  if (height.pixels.empty() || height.format != D3DFMT_A8R8G8B8) return;
  const float fade = bumpFade.ScaledValue();
  for (uint32_t y = 0; y < height.height; ++y) {
    // With fade = 0.8 and 256 rows, row 0 gets 0.8 and row 128 gets 0.4. The clamp keeps the mix
    // below within a byte.
    const float a = std::clamp(fade * (1.0f - static_cast<float>(y) / static_cast<float>(height.height)), 0.0f, 1.0f);
    for (uint32_t x = 0; x < height.width; ++x)
      for (int c = 0; c < 3; ++c) {
        uint8_t& p = height.pixels[(size_t{y} * height.width + x) * 4 + c];
        // Mixing towards one grey shrinks height differences by 1 − a, and so the slopes of the
        // normal map. A value of 200 with a = 0.5 becomes 164. Alpha is left alone.
        p = static_cast<uint8_t>(p * (1.0f - a) + 128.0f * a);
      }
  }
  const Image normals = ComputeNormalMap(height, D3DX_CHANNEL_RED, static_cast<float>(bumpAmplitude.Value()));
  if (normals.pixels.empty()) return;
  // A failed creation keeps the previous bump map too.
  if (auto t = scene.device->CreateTextureFromImage(normals)) bumpTexture_ = t;
}

void FakeLake2D::BuildReflection(SceneContext& scene) {
  const std::shared_ptr<Texture>& picture = GetPictureTexture();
  if (!picture || !scene.device) return;
  const int32_t detail = std::clamp(reflectionDetail.Value(), 0, 4);  // 128 … 2048 pixels
  const Image level = picture->ReadLevel(0);
  // If the picture's pixels cannot be read, the picture itself serves as the reflection. The
  // square size does not distort it, because lookups use fractions of the texture.
  reflection_ = level.pixels.empty() ? picture : scene.device->CreateTextureFromImage(Resample(level, 128u << detail));
}

void FakeLake2D::OnPictureLoaded(SceneContext& scene) {
  if (!lake_.vertexBuffer) return;
  BuildReflection(scene);
  const float pw = GetPictureWidth(), ph = GetPictureHeight();
  const float x = lakeHeight.ScaledValue(), t = bumpTiling.ScaledValue();
  const LakeGeometry g = ComputeLake(ph, x, tintOpacity.ScaledValue(), tintFade.ScaledValue(), shoreBlur.Value());
  // The lake begins above the shore by the soft band, where it fades in.
  const float top = g.shoreY - g.shoreBand;
  // The mirror continues above the shore at the same rate of 1/ph per pixel. For ph = 600, x =
  // 0.25 and a band of 20, top is 430 and topV about 0.783.
  const float topV = g.shoreV + (x > 0 ? g.shoreBand / ph : 0.0f);
  const DX_V::PTT tl{0, top, 0, 0.01f, 0.01f, 0, topV}, bl{0, g.bottomY, 0, 0.01f, t, 0, g.bottomV},
      br{pw, g.bottomY, 0, t, t, 1, g.bottomV}, tr{pw, top, 0, t, 0.01f, 1, topV};
  if (DX_V::PTT* v = lake_.LockVertices()) {
    // Two triangles sharing the diagonal from tl to br, as the triangle list needs.
    const DX_V::PTT corners[6] = {tl, bl, br, tl, br, tr};
    for (int i = 0; i < 6; ++i) v[i] = corners[i];
    lake_.UnlockVertices();
  }
}

void FakeLake2D::Update(SceneContext& scene, float clock) {
  QV_2D_Light::Update(scene, clock);
  waveSpeed.AdvanceClock(clock);
  bumpMatrix_ = LakeBumpMatrix(waveSpeed.Clock());
}

void FakeLake2D::DrawBackground(SceneContext& scene, bool) {
  if (scene.device) scene.device->Clear(D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
  QV_2D_Light::DrawBackground(scene, false);
  if (!effect_ || !lake_.vertexBuffer || lakeHeight.ScaledValue() <= 0) return;
  const float x = lakeHeight.ScaledValue(), ph = GetPictureHeight();
  const LakeGeometry g = ComputeLake(ph, x, tintOpacity.ScaledValue(), tintFade.ScaledValue(), shoreBlur.Value());
  const uint32_t c = tint.Value();  // 0x00BBGGRR
  const float tintValues[3] = {static_cast<float>(c & 0xFF) / 255.0f, static_cast<float>((c >> 8) & 0xFF) / 255.0f,
                               static_cast<float>((c >> 16) & 0xFF) / 255.0f};
  // The band as a share of lake plus band: 20 / (150 + 20) is about 0.118. The lower bound of 1
  // avoids dividing by zero.
  const float bandFraction = g.shoreBand / std::max(1.0f, x * ph + g.shoreBand);
  scene.device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  effect_->SetTechnique("Main");
  effect_->SetTexture("Reflection", reflection_);
  effect_->SetTexture("Bump", bumpTexture_);
  // Without a bump map a zero matrix cancels the shift, leaving a still reflection.
  effect_->SetFloatArray("BumpMatrix", bumpTexture_ ? bumpMatrix_.data() : std::array<float, 4>{}.data(), 4);
  effect_->SetFloatArray("Tint", tintValues, 3);
  const float alphas[2] = {static_cast<float>(g.shoreAlpha) / 255.0f, static_cast<float>(g.bottomAlpha) / 255.0f};
  effect_->SetFloatArray("TintAlpha", alphas, 2);
  const float shore[2] = {x, bandFraction};
  effect_->SetFloatArray("Shore", shore, 2);
  DrawQuadWithEffect2(scene, lake_, *effect_);
}

}  // namespace lumen
