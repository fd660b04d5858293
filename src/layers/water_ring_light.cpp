/*
 * Simulates waves on a grid of heights and shows the picture, or the finished scene, refracted and
 * lit through them. Update lets a drop fall when one is due, steps the surface and writes the
 * result into a dynamic vertex buffer, which DrawWater draws with a texture. With wholeScene at 1
 * this happens in EndFrame over the finished scene, otherwise in DrawBackground. BuildGrid sizes
 * the surface and both buffers together, and must run again after ReleaseDeviceObjects, which
 * drops the buffers.
 */
#include "layers/water_ring_light.h"

#include <algorithm>
#include <cmath>

#include "layers/layer_fields.h"
#include "platform/crt_rand.h"
#include "platform/d3dx_math.h"
#include "platform/device.h"

namespace lumen {
namespace {

constexpr float kEye[3] = {0, 120, 0};

uint32_t Even(uint32_t n) { return n & ~1u; }

}  // namespace

std::array<RefractionEntry, 256> BuildRefractionTable() {
  std::array<RefractionEntry, 256> table{};
  for (int i = 0; i < 256; ++i) {
    // Entry i stands for a view angle with cosine i / 256 and a refractive index of 1.333, that of
    // water. The cosine never reaches 1, so s and s2 never become zero and both divisions hold.
    const double c = i / 256.0, s = std::sin(std::acos(c)), s2 = s / 1.333, c2 = std::cos(std::asin(s2));
    const uint32_t cube = static_cast<uint32_t>((255 - i) * (255 - i) * (255 - i));
    // Multiplying the eye direction plus scale times the normal by bend gives the refracted ray.
    // Entry 0 has a scale of about 0.88; bend is about -0.75 throughout.
    table[i].scale = static_cast<float>((s / s2) * c2 - c);
    table[i].bend = static_cast<float>(-s2 / s);
    table[i].colour = (cube & 0xFFFF0000u) << 8;
  }
  return table;
}

// Two straight pieces that meet at 50: 0 gives 0.9, 50 gives 0.99 and 100 gives 0.999. The result
// is the share of velocity a cell keeps per step, so higher values let rings travel longer.
float RingDamping(uint32_t value) {
  if (value < 50) return static_cast<float>(value) * 0.09f * 0.02f + 0.9f;
  return static_cast<float>(value - 50) * 0.009f * 0.02f + 0.99f;
}

// The ratio is height over width, so 0.75 gives a sheet of 40 × 30 and, with no extra detail, 128
// × 96 cells. Both fields start at zero, so a resize calms the water.
void RippleSurface::Resize(float ratio, uint32_t columnDetail, uint32_t rowDetail) {
  a_ = ratio > 0 ? 30.0f / ratio : 30.0f;
  b_ = 30.0f;
  nx_ = Even(static_cast<uint32_t>(128.0f * (static_cast<float>(columnDetail) * 0.01f + 1.0f)));
  ny_ = Even(static_cast<uint32_t>(static_cast<float>(nx_) * (b_ / a_) * (static_cast<float>(rowDetail) * 0.01f + 1.0f)));
  // At least 4 × 4, so a drop always has an interior cell; at most 65536 vertices for 16-bit indices.
  nx_ = std::max(nx_, 4u);
  ny_ = std::clamp(ny_, 4u, 16384u);
  // Detail 100 on both axes at ratio 0.75 asks for 256 × 384 = 98304 cells; the columns are cut to
  // 170, giving 65280.
  if (uint64_t{nx_} * ny_ > 65536) nx_ = std::max(4u, Even(65536 / ny_));
  height_.assign(size_t{nx_} * ny_, 0.0f);
  velocity_.assign(size_t{nx_} * ny_, 0.0f);
}

void RippleSurface::Drop(float depth) {
  // Stays off the border so that all eight neighbours exist.
  const uint32_t i = 1 + static_cast<uint32_t>(CrtRand()) % (nx_ - 2);
  const uint32_t j = 1 + static_cast<uint32_t>(CrtRand()) % (ny_ - 2);
  // The nine weights add up to 1 (0.25 + 4 × 0.125 + 4 × 0.0625), so depth is the whole push,
  // downwards since it is subtracted.
  velocity_[Index(i, j)] -= depth * 0.25f;
  for (auto [di, dj] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}})
    velocity_[Index(i + di, j + dj)] -= depth * 0.125f;
  for (auto [di, dj] : {std::pair{-1, -1}, {1, -1}, {-1, 1}, {1, 1}})
    velocity_[Index(i + di, j + dj)] -= depth * 0.0625f;
}

// The sweep works out velocities from the old heights, and interior heights move only after it, so
// no cell reacts to a neighbour's new height.
void RippleSurface::Step() {
  double sum = 0;
  for (uint32_t j = 0; j < ny_; ++j) {
    for (uint32_t i = 0; i < nx_; ++i) {
      const size_t c = Index(i, j);
      float target = 0;
      if (i == 0 || j == 0 || i == nx_ - 1 || j == ny_ - 1) {
        height_[c] = velocity_[c] = 0;
      } else {
        const float* h = height_.data();
        // The weights add up to 1 (4 / 12 + 4 / 6), so level water pulls on nothing.
        target = (h[c - nx_ - 1] + h[c - nx_ + 1] + h[c + nx_ - 1] + h[c + nx_ + 1]) / 12.0f +
                 (h[c - 1] + h[c + 1] + h[c - nx_] + h[c + nx_]) / 6.0f;
      }
      velocity_[c] = velocity_[c] * damping + (target - height_[c]) * 0.25f;
      sum += velocity_[c] + height_[c];
    }
  }
  // Taking the mean off every cell keeps repeated drops from steadily lowering the whole sheet.
  const float mean = static_cast<float>(sum / static_cast<double>(height_.size()));
  for (size_t c = 0; c < height_.size(); ++c) height_[c] = height_[c] + velocity_[c] * k - mean;
}

std::vector<uint16_t> RingStripIndices(uint32_t nx, uint32_t ny) {
  // Strips run along the longer side, so the two degenerate indices that
  // join each pair of lines keep the total within 2 × nx × ny.
  const bool alongRows = nx >= ny;
  const uint32_t along = alongRows ? nx : ny, across = alongRows ? ny : nx;
  auto vertex = [&](uint32_t a, uint32_t line) {
    return static_cast<uint16_t>(alongRows ? line * nx + a : a * nx + line);
  };
  std::vector<uint16_t> indices;
  indices.reserve(size_t{2} * nx * ny);
  for (uint32_t line = 0; line + 1 < across; ++line) {
    if (line > 0) {  // join the lines: repeat the last index and the next line's first
      indices.push_back(indices.back());
      indices.push_back(vertex(0, line));
    }
    for (uint32_t a = 0; a < along; ++a) {
      indices.push_back(vertex(a, line));
      indices.push_back(vertex(a, line + 1));
    }
  }
  return indices;
}

void QV_WaterRingLight::Persist(FieldVisitor& v) {
  if (tag_.version > 1) {
    for (auto [name, p] : {std::pair<const char*, MediaParamTB<uint32_t>*>{"waveSpeed", &waveSpeed},
                           {"rowDetail", &rowDetail},
                           {"columnDetail", &columnDetail},
                           {"dropStrength", &dropStrength},
                           {"damping", &damping},
                           {"depth", &depth},
                           {"dropRate", &dropRate},
                           {"specular", &specular},
                           {"shininess", &shininess}})
      VisitParam(v, name, *p);
  }
  VisitIntAsULong(v, "wholeScene", wholeScene);
  VisitSection(v, "layer", layerTag_, [&] { PersistLayer(v); });
}

bool QV_WaterRingLight::DropDue(float clock) {
  // A clock that jumps back would otherwise hold off drops until it had caught up again.
  if (clock < lastDrop_) lastDrop_ = clock;
  const float rate = dropRate.ScaledValue();
  // A rate of 2 asks for a gap of more than 0.5. At most one drop falls per call; missed ones are
  // not made up.
  if (rate <= 0 || clock - lastDrop_ <= 1.0f / rate) return false;
  lastDrop_ = clock;
  return true;
}

void QV_WaterRingLight::CreateDeviceObjects(SceneContext& scene) {
  QV_2D_Light::CreateDeviceObjects(scene);
  table_ = BuildRefractionTable();
  BuildGrid(scene);
}

void QV_WaterRingLight::BuildGrid(SceneContext& scene) {
  const float pw = GetPictureWidth(), ph = GetPictureHeight();
  surface_.Resize(pw > 0 ? ph / pw : 0.75f, columnDetail.Value(), rowDetail.Value());
  surface_.k = static_cast<float>(waveSpeed.Value()) * 0.02f + 1.0f;
  surface_.damping = RingDamping(damping.Value());
  // Dropped first, so a failure below leaves no buffers and DrawWater returns early.
  mesh_.vertexBuffer.reset();
  mesh_.indexBuffer.reset();
  if (!scene.device) return;
  const uint32_t n = surface_.Columns() * surface_.Rows();
  const std::vector<uint16_t> indices = RingStripIndices(surface_.Columns(), surface_.Rows());
  auto vb = scene.device->CreateVertexBuffer(n * sizeof(DX_V::PCT), D3DUSAGE_DYNAMIC, DX_V::PCT::kFvf, D3DPOOL_DEFAULT);
  auto ib = scene.device->CreateIndexBuffer(static_cast<uint32_t>(indices.size() * 2), D3DUSAGE_WRITEONLY,
                                            D3DFMT_INDEX16, D3DPOOL_MANAGED);
  void* data = nullptr;
  if (!vb || !ib || ib->Lock(0, 0, &data) != D3D_OK) return;  // nothing is drawn without them
  std::copy(indices.begin(), indices.end(), static_cast<uint16_t*>(data));
  ib->Unlock();
  mesh_.vertexBuffer = vb;
  mesh_.indexBuffer = ib;
  mesh_.vertexCount = n;
  mesh_.primitiveType = D3DPT_TRIANGLESTRIP;
  mesh_.indexedPrimitiveCount = static_cast<uint32_t>(indices.size()) - 2;
}

void QV_WaterRingLight::RestoreDeviceObjects(SceneContext& scene) {
  QV_2D_Light::RestoreDeviceObjects(scene);
  BuildGrid(scene);
}

void QV_WaterRingLight::ReleaseDeviceObjects() {
  QV_2D_Light::ReleaseDeviceObjects();
  // The vertex buffer is in the default pool, which Direct3D requires to be released before a
  // device reset.
  mesh_.vertexBuffer.reset();
  mesh_.indexBuffer.reset();
}

void QV_WaterRingLight::WriteVertices(DX_V::PCT* out) const {
  const uint32_t nx = surface_.Columns(), ny = surface_.Rows();
  const float a = surface_.Width(), b = surface_.Depth(), d = static_cast<float>(depth.Value()) * 0.01f;
  const float pw = GetPictureWidth(), ph = GetPictureHeight();
  const float g = specular.ScaledValue(), power = std::max(1.0f, shininess.ScaledValue());
  // The light comes from (0.5, −1, 1); the half vector towards the eye above.
  D3DXVECTOR3 light{-0.5f, 1.0f, -1.0f}, half;
  D3DXVec3Normalize(&light, &light);
  const D3DXVECTOR3 up{0, 1, 0};
  half = light + up;
  D3DXVec3Normalize(&half, &half);
  // Subtracted below, so that level water without a highlight stays mid-grey.
  const float flatLight = D3DXVec3Dot(&up, &light);
  auto wrapped = [&](int i, int j) {
    return surface_.Height(static_cast<uint32_t>((i + static_cast<int>(nx)) % static_cast<int>(nx)),
                           static_cast<uint32_t>((j + static_cast<int>(ny)) % static_cast<int>(ny)));
  };
  for (uint32_t j = 0; j < ny; ++j) {
    for (uint32_t i = 0; i < nx; ++i) {
      const int ii = static_cast<int>(i), jj = static_cast<int>(j);
      const D3DXVECTOR3 p{-a / 2 + static_cast<float>(i) * a / static_cast<float>(nx - 1), surface_.Height(i, j),
                          -b / 2 + static_cast<float>(j) * b / static_cast<float>(ny - 1)};
      float sx = 0, sz = 0;
      for (int k = -1; k <= 1; ++k) {
        // Three differences per axis, left minus right, tilt the normal away from the rising side.
        sx += wrapped(ii - 1, jj + k) - wrapped(ii + 1, jj + k);
        sz += wrapped(ii + k, jj - 1) - wrapped(ii + k, jj + 1);
      }
      D3DXVECTOR3 n{sx, 1, sz}, e{kEye[0] - p.x, kEye[1] - p.y, kEye[2] - p.z};
      D3DXVec3Normalize(&n, &n);
      D3DXVec3Normalize(&e, &e);
      const int t = std::clamp(static_cast<int>(std::lround(D3DXVec3Dot(&e, &n) * 255.0f)), 0, 255);
      const RefractionEntry& entry = table_[static_cast<size_t>(t)];
      const D3DXVECTOR3 r{entry.bend * (e.x + entry.scale * n.x), entry.bend * (e.y + entry.scale * n.y),
                          entry.bend * (e.z + entry.scale * n.z)};
      // The ray is followed to a sphere of radius 35 (35² = 1225) centred 20 above the sheet. From
      // a vertex inside it the larger root is the way out: at the middle of calm water l is about
      // 40 and m is -825, so s is about (70 - 40) / 2 = 15 at depth 100.
      const D3DXVECTOR3 q{p.x, p.y - 20, p.z};
      const float l = 2 * D3DXVec3Dot(&r, &q), m = D3DXVec3Dot(&q, &q) - 1225.0f;
      // A ray that misses the sphere (far corners of wide pictures) meets it at its closest point.
      const float s = (std::sqrt(std::max(0.0f, l * l - 4 * m)) - l) * 0.5f * d;
      // At depth 0 both s and the shrinking vanish, so u runs evenly from 0 to 1 and the picture
      // is undistorted.
      const float u = (1 - d * 0.05f) * ((r.x * s + p.x) / a) + 0.5f;
      const float v = (1 - d * 0.05f) * ((r.z * s + p.z) / b) + 0.5f;
      // Highlights: the light's specular reflection, added as a brighter vertex colour.
      const float spec = g * std::pow(std::max(0.0f, D3DXVec3Dot(&n, &half)), power);
      // Mid-grey leaves the picture as it is (the draw adds the colour less 0.5):
      // slopes facing the light brighten, the others darken, highlights glint.
      const float shade = std::clamp(0.5f + 2.2f * (D3DXVec3Dot(&n, &light) - flatLight) + 0.8f * spec, 0.0f, 1.0f);
      const auto level = static_cast<uint32_t>(shade * 255.0f);
      DX_V::PCT& o = out[size_t{j} * nx + i];
      o.x = static_cast<float>(i) * pw / static_cast<float>(nx - 1);
      o.y = static_cast<float>(j) * ph / static_cast<float>(ny - 1);
      o.z = 0;
      o.color = 0xFF000000u | level << 16 | level << 8 | level;
      o.u = u;
      o.v = v;
    }
  }
}

void QV_WaterRingLight::Update(SceneContext& scene, float clock) {
  QV_2D_Light::Update(scene, clock);
  // A strength of 50 gives 0.5 × 0.7 + 0.1 = 0.45; even 0 leaves a small drop.
  if (DropDue(clock)) surface_.Drop(static_cast<float>(dropStrength.Value()) * 0.01f * 0.7f + 0.1f);
  // A fixed number of steps, whatever the clock: wave speed follows the update rate.
  for (int i = 0; i < 4; ++i) surface_.Step();
  if (DX_V::PCT* v = mesh_.LockVertices()) {
    WriteVertices(v);
    mesh_.UnlockVertices();
  }
}

void QV_WaterRingLight::DrawWater(SceneContext& scene, const std::shared_ptr<Texture>& texture) {
  if (!scene.device || !mesh_.indexBuffer || !mesh_.vertexBuffer) return;
  Device& d = *scene.device;
  SetTransforms(scene);
  d.SetTexture(0, texture);
  // Refraction can push u and v outside 0 to 1; mirroring fills the rim with nearby picture
  // instead of the opposite edge.
  d.SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_MIRROR);
  d.SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_MIRROR);
  // The water is opaque: the picture seen through it, lit by the vertex
  // colour around mid-grey (brighter on highlights, darker on the lee side).
  d.SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  d.SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
  d.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_ADDSIGNED);
  d.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  d.SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  d.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  d.SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  d.SetIndices(mesh_.indexBuffer);
  d.SetFVF(DX_V::PCT::kFvf);
  d.SetStreamSource(0, mesh_.vertexBuffer, 0, sizeof(DX_V::PCT));
  d.DrawIndexedPrimitive(mesh_.primitiveType, 0, 0, mesh_.vertexCount, 0, mesh_.indexedPrimitiveCount);
  d.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  d.SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
}

void QV_WaterRingLight::DrawBackground(SceneContext& scene, bool noClear) {
  if (wholeScene.Value() == 1) {
    QV_2D_Light::DrawBackground(scene, false);
    return;
  }
  if (scene.device && !noClear) scene.device->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  DrawWater(scene, GetPictureTexture());
}

void QV_WaterRingLight::EndFrame(SceneContext& scene, bool noClear) {
  if (wholeScene.Value() == 1 && scene.device) {
    // The finished texture is fetched before the clear, and the base EndFrame runs only after the
    // water is drawn.
    const std::shared_ptr<Texture> finished = FinalSceneTarget(scene, false).Current();
    scene.device->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    DrawWater(scene, finished);
  }
  QV_2D_Light::EndFrame(scene, noClear);
}

}  // namespace lumen
