/*
 * Redraws painted points as textured quads while small processes change each point's life, size
 * and alpha. The plain, custom and twinkling brushes share BuildDabs, which fills mesh 0; the
 * bling fills two meshes in its own update. InitBrush makes the meshes, so it has to come before
 * anything that builds or draws dabs. Rendering changes no point and draws the quads staged by the
 * last build.
 */
#include "particles/brush_generators.h"

#include <algorithm>
#include <cmath>

#include "platform/crt_rand.h"
#include "platform/d3dx_math.h"
#include "platform/device.h"
#include "platform/effect.h"
#include "scene/slide_layer.h"

namespace lumen {

// Processes are cloned because each has a single owner and may keep its own timer; the copy then
// ages independently.
BrushPoint::BrushPoint(const BrushPoint& other) : position(other.position) {
  std::copy(std::begin(other.values), std::end(other.values), values);
  for (const auto& p : other.processes) processes.push_back(p->Clone());
}

BrushPoint& BrushPoint::operator=(const BrushPoint& other) {
  // The copy is completed in a temporary before the old processes are released. Assigning from
  // that temporary picks the move operator, so this does not call itself.
  if (this != &other) *this = BrushPoint(other);
  return *this;
}

bool StepPoint(BrushPoint& point, float dt) {
  bool alive = true;
  // Step stands left of && so that every process runs even after one has reported the end. A point
  // without processes stays alive.
  for (auto& p : point.processes) alive = p->Step(dt, point) && alive;
  return alive;
}

bool PLifeConst::Step(float dt, BrushPoint& p) {
  // With a rate of 0.25 a life lasts until the steps add up to 4.
  p.Life() += rate * dt;
  return p.Life() < 1;
}

bool PSteady::Step(float dt, BrushPoint& p) {
  // The window is tested once per step, with both ends excluded, and then the whole step is
  // applied. Small steps therefore follow the intended span more closely than large ones.
  if (index >= 0 && index < 3 && start < p.Life() && p.Life() < end) p.values[index] += rate * dt;
  return true;
}

bool PTwinkle::Step(float dt, BrushPoint& p) {
  timer += dt;
  // nextSwitch starts at 0, so the first positive step already makes a choice. Two times in three
  // the value rests at base for 0.2 to 2.5; otherwise it flares to as much as 1.5 times base for
  // 0.2.
  if (timer > nextSwitch) {
    float& v = p.values[index >= 0 && index < 3 ? index : 1];
    if (CrtRand() % 3 != 0) {
      v = base;
      nextSwitch = RandomRange(0.2f, 2.5f);
    } else {
      v = base * RandomRange(1, 1.5f);
      nextSwitch = 0.2f;
    }
    timer = 0;
  }
  return true;
}

// ---- Air brush ----

void QV_AirBrush::PersistAirBrush(FieldVisitor& v) {
  VisitSection(v, "airBrush", airTag_, [&] {
    VisitParam(v, "brushSize", brushSize);
    // A stored point is its position only.
    VisitList(v, "points", points, 12, [](FieldVisitor& fv, BrushPoint& p) {
      fv.BeginObject(nullptr);
      fv.Float("x", p.position.x);
      fv.Float("y", p.position.y);
      fv.Float("z", p.position.z);
      fv.EndObject();
    });
    PersistTexGenerator(v);
  });
}

void QV_AirBrush::InitBrush(SceneContext& scene, QV_ParticlesObj& object) {
  QV_TexParticleGenerator::InitBrush(scene, object);
  MakeMeshes(1);
  // Every brush that names an effect draws its dabs through the mask (made
  // at its first draw): a screen or dodge blend asks the layer for the scene
  // copy, which only the composite puts back on the screen.
  BuildDabs(scene);
}

void QV_AirBrush::AddPoint(SceneContext& scene, const D3DXVECTOR3& position) {
  points.emplace_back().position = position;
  BuildDabs(scene);
}

void QV_AirBrush::BuildDabs(SceneContext& scene) {
  const auto n = static_cast<uint32_t>(points.size());
  EnsureMesh(scene, 0, n);
  const float t = static_cast<float>(color1.Opacity()) / 255.0f;
  for (uint32_t j = 0; j < n; ++j) {
    BrushPoint& p = points[j];
    const float s = p.Size() * static_cast<float>(brushSize.Value());
    // Size() is a factor on brushSize, and dabAspect changes the second extent only: a picture 200
    // wide and 100 high has aspect 0.5, so s = 40 gives extents 40 and 20.
    QuadPCT q = BoxQuad(p.position, s, dabAspect * s);
    SetQuadColor(q, BrushColor(color1.Value(), p.Alpha() * t));
    staged[0][j] = q;
  }
  UnlockMesh(0);
}

void QV_AirBrush::RenderBrush(SceneContext& scene, QV_2D_Light& layer, QV_ParticlesObj&) {
  DrawDabs(scene, layer, PictureTexture(0));
}

// ---- Bling ----

QV_Bling::QV_Bling() = default;

void QV_Bling::Persist(FieldVisitor& v) {
  VisitParam(v, "lifeSpeed", lifeSpeed);
  VisitParam(v, "fadeOutTime", fadeOutTime);
  VisitParam(v, "fadeInTime", fadeInTime);
  if (tag_.version > 1) {
    VisitParam(v, "turnSpeed", turnSpeed);
    VisitParam(v, "minSize", minSize);
  }
  PersistAirBrush(v);
}

// Resets life and size, then appends the processes of a new life. The point must come without
// processes, or old and new rates would add up.
float QV_Bling::BuildLife(BrushPoint& p) const {
  const float in = fadeInTime.Seconds(), out = fadeOutTime.Seconds();
  const float t = in + out;
  p.Life() = 0;
  p.Size() = 0;
  if (!(t > 0)) {
    // A bling without fades has no life to run through: its dab stays at
    // full size instead of dividing by a zero life.
    p.Size() = 1;
    return 0;
  }
  p.processes.push_back(std::make_unique<PLifeConst>(1 / t));
  const float inPart = in / t, outPart = out / t;
  // A fade of 0 seconds has no span to change the size in.
  if (inPart > 0) p.processes.push_back(std::make_unique<PSteady>(1, 0.0f, inPart, (1 / t) / inPart));
  // With 1 s in and 3 s out, t is 4 and life gains 0.25 per second. Size then rises by 0.25 / 0.25
  // = 1 per second up to life 0.25, and falls by 0.25 / 0.75 = 1/3 per second over the other
  // three.
  if (outPart > 0) p.processes.push_back(std::make_unique<PSteady>(1, inPart, inPart + outPart, -(1 / t) / outPart));
  return t;
}

// Starts a point at a random age so that the dabs do not pulse together. A life of 4 and a random
// 0.5 give ten steps of 0.2, an age of 2. Ten steps let PSteady see both fades, where a single one
// would test its window just once.
void QV_Bling::PreAge(BrushPoint& p, float lifeLength) const {
  const float step = RandomUnit() * lifeLength * 0.1f;
  for (int i = 0; i < 10; ++i) StepPoint(p, step);
}

// No mesh is built here; the next UpdateBrush stages the new point with the others.
void QV_Bling::AddPoint(SceneContext&, const D3DXVECTOR3& position) {
  BrushPoint p;
  p.position = position;
  PreAge(p, BuildLife(p));
  points.push_back(std::move(p));
}

void QV_Bling::InitBrush(SceneContext& scene, QV_ParticlesObj& object) {
  QV_TexParticleGenerator::InitBrush(scene, object);
  MakeMeshes(2);
  for (BrushPoint& p : points) PreAge(p, BuildLife(p));
}

void QV_Bling::UpdateBrush(SceneContext& scene, float time, QV_ParticlesObj&) {
  lifeSpeed.AdvanceClock(time);
  turnSpeed.AdvanceClock(time);
  for (BrushPoint& p : points) {
    if (!StepPoint(p, lifeSpeed.LastStep())) {
      // The finished processes must go before BuildLife appends new ones. The new life starts at
      // age 0, without PreAge.
      p.processes.clear();
      BuildLife(p);
    }
  }
  const auto n = static_cast<uint32_t>(points.size());
  EnsureMesh(scene, 0, n);
  EnsureMesh(scene, 1, n);
  D3DXMATRIX r;
  // One angle serves all points, so the two quad axes are worked out once, outside the loop.
  D3DXMatrixRotationZ(&r, turnSpeed.Clock());
  D3DXVECTOR3 u, w;
  const D3DXVECTOR3 x{1, 0, 0}, y{0, 1, 0};
  D3DXVec3TransformCoord(&u, &x, &r);
  D3DXVec3TransformCoord(&w, &y, &r);
  const float ms = minSize.ScaledValue();
  for (uint32_t j = 0; j < n; ++j) {
    BrushPoint& p = points[j];
    // minSize is the share of the size that never shrinks: with ms = 0.2 and Size() = 0.5 the
    // factor is 0.8 * 0.5 + 0.2 = 0.6, so a brush size of 50 gives 30.
    const float s = ((1 - ms) * p.Size() + ms) * static_cast<float>(brushSize.Value());
    const float e = Opacity() * p.Alpha();
    QuadPCT q = OrientedQuad(p.position, u, w, s);
    SetQuadColor(q, BrushColor(color2.Value(), static_cast<float>(color2.Opacity()) * e / 255.0f));
    staged[0][j] = q;
    // Both meshes share the quad's shape; only the colour is replaced, color2 for mesh 0 and
    // color1 for mesh 1.
    SetQuadColor(q, BrushColor(color1.Value(), static_cast<float>(color1.Opacity()) * e / 255.0f));
    staged[1][j] = q;
  }
  UnlockMesh(0);
  UnlockMesh(1);
}

void QV_Bling::RenderBrush(SceneContext& scene, QV_2D_Light& layer, QV_ParticlesObj&) {
  if (!scene.device) return;
  if (DrawsThroughMask(scene)) {
    MaskPass(scene, layer, "JoinMask", 0, {0, 1}, {PictureTexture(0), PictureTexture(1)});
    Composite(scene, layer, blendMode.Value());
    return;
  }
  for (size_t i : {size_t{0}, size_t{1}}) {
    scene.device->SetTexture(0, PictureTexture(i));
    DrawMesh(scene, layer, i, nullptr);
  }
}

// ---- Custom air brush ----

void QV_CustomAirBrush::Persist(FieldVisitor& v) {
  v.String("dabResolvedPath", dabResolvedPath);
  VisitParam(v, "dabPicture", dabPicture);
  VisitParam(v, "frameSpeed", frameSpeed);
  PersistAirBrush(v);
}

void QV_CustomAirBrush::InitBrush(SceneContext& scene, QV_ParticlesObj& object) {
  QV_TexParticleGenerator::InitBrush(scene, object);
  MakeMeshes(1);
  if (scene.store) {
    const TextureSet& set = scene.store->GetTextures(dabPicture.Key());
    dabFrames.frames = set.textures;
    dabFrames.durations = set.frameTimes;
    dabFrames.current = 0;
    // This has to precede BuildDabs, which shapes the quads by the aspect. A set without width
    // leaves the aspect as it was.
    if (set.width > 0) dabAspect = static_cast<float>(set.height) / static_cast<float>(set.width);
  }
  BuildDabs(scene);
}

void QV_CustomAirBrush::UpdateBrush(SceneContext&, float time, QV_ParticlesObj&) {
  frameSpeed.AdvanceClock(time);
  const float c = frameSpeed.Clock();
  // After the clock has gone back, the difference below would stay negative and hold the frame
  // until the clock caught up.
  if (c < lastSwitch) lastSwitch = c;
  const size_t count = std::min(dabFrames.frames.size(), dabFrames.durations.size());
  if (count == 0) return;
  if (dabFrames.current >= count) dabFrames.current = 0;
  // At most one frame is advanced per update and the surplus time is dropped: a duration of 0.1
  // with clock steps of 0.25 shows one frame per update.
  if (dabFrames.durations[dabFrames.current] < c - lastSwitch) {
    lastSwitch = c;
    dabFrames.current = static_cast<uint32_t>((dabFrames.current + 1) % count);
  }
}

void QV_CustomAirBrush::RenderBrush(SceneContext& scene, QV_2D_Light& layer, QV_ParticlesObj&) {
  DrawDabs(scene, layer, dabFrames.Current());
}

// ---- Twinkling stars ----

void QV_TwinklingStars::Persist(FieldVisitor& v) {
  VisitParam(v, "twinkleSpeed", twinkleSpeed);
  PersistAirBrush(v);
}

void QV_TwinklingStars::InitBrush(SceneContext& scene, QV_ParticlesObj& object) {
  QV_AirBrush::InitBrush(scene, object);
  // Stored stars keep their size and alpha (1), but twinkle like painted ones.
  for (BrushPoint& p : points)
    if (p.processes.empty()) p.processes.push_back(std::make_unique<PTwinkle>(1, p.Size()));
}

void QV_TwinklingStars::AddPoint(SceneContext& scene, const D3DXVECTOR3& position) {
  BrushPoint p;
  p.position = position;
  p.Size() = 0.5f + RandomUnit() * 0.5f;
  p.Alpha() = 0.5f + RandomUnit() * 0.5f;
  // The process takes the random size as its base, so the size must be set first; each flicker
  // returns to it.
  p.processes.push_back(std::make_unique<PTwinkle>(1, p.Size()));
  points.push_back(std::move(p));
  BuildDabs(scene);
}

void QV_TwinklingStars::UpdateBrush(SceneContext& scene, float time, QV_ParticlesObj&) {
  twinkleSpeed.AdvanceClock(time);
  // The result can be ignored, since PTwinkle never ends a life. The sizes may have changed, so
  // the mesh is rebuilt on each update.
  for (BrushPoint& p : points) StepPoint(p, twinkleSpeed.LastStep());
  BuildDabs(scene);
}

}  // namespace lumen
