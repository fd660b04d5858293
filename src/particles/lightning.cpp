/*
 * Grows a random bolt as a tree of strokes, then turns that tree into three quad meshes and draws
 * them. GenerateBolt and the recursive BuildStroke fill the tree; UpdateBrush makes a new one for
 * the first update after a hidden state, then BuildBolt rewrites the meshes from it with the
 * current brightness. BuildBolt sizes the meshes from CountBolt before WriteStroke fills them, so
 * the two must agree on how many quads a stroke yields. The tree, the last update time and the
 * flag that the shape is made carry over between updates.
 */
#include "particles/lightning.h"

#include <algorithm>
#include <cmath>

#include "effects/effect_noise.h"
#include "platform/crt_rand.h"
#include "platform/d3dx_math.h"
#include "platform/device.h"
#include "platform/effect.h"
#include "scene/slide_layer.h"

namespace lumen {

namespace {

// Stored counts have no bound; a bolt is limited so that it stays drawable
// (each pass doubles a stroke's points) and generating it cannot allocate
// without bound.
constexpr uint32_t kMaxPasses = 10;
// This limits each level over the whole bolt, not per parent, so a bolt has at most 3 * 64 = 192
// branches.
constexpr uint32_t kMaxBranches = 64;

D3DXVECTOR3 Add(const D3DXVECTOR3& a, const D3DXVECTOR3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
D3DXVECTOR3 Sub(const D3DXVECTOR3& a, const D3DXVECTOR3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
D3DXVECTOR3 Mul(const D3DXVECTOR3& a, float k) { return {a.x * k, a.y * k, a.z * k}; }
float Length(const D3DXVECTOR3& a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }

}  // namespace

// Copies the whole subtree below the fork, so a cloned generator owns its branches and shares none
// with its source.
BoltPoint::BoltPoint(const BoltPoint& other)
    : position(other.position), width(other.width), reach(other.reach),
      branch(other.branch ? std::make_unique<BoltStroke>(*other.branch) : nullptr) {}

// The copy is finished before the old branch is released, so assigning from a point inside this
// point's own branch works too.
BoltPoint& BoltPoint::operator=(const BoltPoint& other) {
  if (this != &other) *this = BoltPoint(other);
  return *this;
}

// Counts this stroke and, recursively, its branches. A stroke of 4 points with one branch of 2
// points gives 2 strokes and 3 + 1 = 4 segments. The test for an empty stroke keeps size() - 1
// from wrapping.
BoltCounts CountBolt(const BoltStroke& stroke) {
  BoltCounts c{1, stroke.points.empty() ? 0 : static_cast<uint32_t>(stroke.points.size() - 1)};
  for (const BoltPoint& p : stroke.points) {
    if (!p.branch) continue;
    const BoltCounts b = CountBolt(*p.branch);
    c.strokes += b.strokes;
    c.segments += b.segments;
  }
  return c;
}

void QV_StringGenerator::PersistString(FieldVisitor& v) {
  VisitSection(v, "string", stringTag_, [&] {
    VisitParam(v, "startPoint", startPoint);
    VisitParam(v, "endPoint", endPoint);
    PersistTexGenerator(v);
  });
}

QV_LightningGN::QV_LightningGN() = default;

// Reads or writes the fields in record order, so moving a line changes the stored layout. Version
// 1 has seven more values between branches3 and flicker, which must be visited in both directions
// to keep what follows aligned.
void QV_LightningGN::Persist(FieldVisitor& v) {
  const bool writeOld = tag_.version == 1 && !v.IntoObject();
  // While a version-1 record is written, the timeline as it was read stands in for the converted
  // one; the second swap puts the live one back.
  if (writeOld) oldRecord_.Swap(*this);
  VisitParam(v, "coreWidth", coreWidth);
  VisitParam(v, "levels", levels);
  VisitParam(v, "jaggedness", jaggedness);
  VisitParam(v, "seed", seed);
  VisitParam(v, "branchLength", branchLength);
  VisitParam(v, "branchAngle", branchAngle);
  VisitParam(v, "taper", taper);
  VisitParam(v, "branches1", branches1);
  VisitParam(v, "branches2", branches2);
  VisitParam(v, "branches3", branches3);
  if (tag_.version == 1) {
    static const char* const kNames[7] = {"oldFadeIn", "oldFadeOut", "oldShown", "oldHiddenMin", "oldHiddenMax",
                                          "oldF", "oldG"};
    for (int i = 0; i < 7; ++i) v.UInt(kNames[i], oldTimeline[i]);
  }
  VisitParam(v, "flicker", flicker);
  VisitParam(v, "glowWidth", glowWidth);
  VisitParam(v, "randomShape", randomShape);
  PersistString(v);
  if (writeOld) oldRecord_.Swap(*this);
  // Conversion waits until the whole record is read, because it first keeps a copy of the timeline
  // and then changes the live one. The division drops the remainder, so 45 becomes 4, while
  // oldTimeline still holds 45 for writing back.
  if (tag_.version == 1 && v.IntoObject()) oldRecord_.Read(*this, [&](QV_TimeLineControl& t) {
    // The old record kept its appearance cycle itself, in tenths of its units.
    t.objectFadeIn.SetValue(oldTimeline[0] / 10);
    t.objectFadeOut.SetValue(oldTimeline[1] / 10);
    // The old record has a single shown time, so minimum and maximum get the same value.
    t.minShownTime.SetValue(oldTimeline[2] / 10);
    t.maxShownTime.SetValue(oldTimeline[2] / 10);
    t.minHiddenTime.SetValue(oldTimeline[3] / 10);
    t.maxHiddenTime.SetValue(oldTimeline[4] / 10);
    t.appearanceMode.SetValue(1);
  });
}

// The shape flag is left alone, so a reset by itself does not bring a new strike.
void QV_LightningGN::ResetTime() {
  QV_TexParticleGenerator::ResetTime();
  lastUpdateTime = 0;
}

// Decides how the branches hang together before any geometry exists, then builds the main stroke,
// which builds the branches in turn.
void QV_LightningGN::GenerateBolt() {
  // A seeded bolt depends on the exact sequence of random draws below and in BuildStroke; adding,
  // dropping or reordering one changes its shape.
  if (randomShape.Value() == 0) CrtSrand(seed.Value());
  bolt.points.clear();
  const uint32_t b1 = std::min(branches1.Value(), kMaxBranches);
  const uint32_t b2 = std::min(branches2.Value(), kMaxBranches);
  const uint32_t b3 = std::min(branches3.Value(), kMaxBranches);
  std::vector<BranchDesc> first;
  if (b1 > 0) {
    // Levels are joined from the outermost inwards: second[i] is copied into its parent, so it
    // must already have its children. The counts are totals: 2, 3 and 4 describe 9 branches in
    // all. A level without parents is dropped, so b1 = 0 gives a bare stroke.
    std::vector<BranchDesc> second;
    if (b2 > 0) {
      second.resize(b2);
      for (uint32_t i = 0; i < b3; ++i) second[static_cast<uint32_t>(CrtRand()) % b2].children.emplace_back();
    }
    first.resize(b1);
    for (uint32_t i = 0; i < b2; ++i) first[static_cast<uint32_t>(CrtRand()) % b1].children.push_back(second[i]);
  }
  BuildStroke(startPoint.Value(), endPoint.Value(), bolt, std::min(levels.Value(), kMaxPasses), 1.0f, first, 1.0f);
}

// Fills one stroke from s towards e: subdivide, cut corners, choose forks, then walk back from the
// far end setting widths and building branches. r is the reach at the start of the stroke, w its
// full width.
void QV_LightningGN::BuildStroke(const D3DXVECTOR3& s, const D3DXVECTOR3& e, BoltStroke& stroke, uint32_t passes,
                                 float w, std::vector<BranchDesc>& descriptions, float r) {
  std::vector<BoltPoint>& pts = stroke.points;
  pts.clear();
  pts.resize(2);
  pts[0].position = s;
  pts[1].position = e;
  pts[0].width = pts[1].width = w;
  const float mMax = jaggedness.ScaledValue();
  // Each pass puts a displaced midpoint into every segment, so 2 points become 3, 5, 9 and so on.
  // The offset is a fraction of the segment's length and therefore shrinks with the segments.
  for (uint32_t pass = 0; pass < passes; ++pass) {
    std::vector<BoltPoint> next;
    next.reserve(2 * pts.size() - 1);
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
      const D3DXVECTOR3& p = pts[i].position;
      const D3DXVECTOR3& q = pts[i + 1].position;
      const float m = RandomRange(0, mMax);
      const float sign = (CrtRand() % 2) ? -1.0f : 1.0f;
      // p and q still refer to pts after this move; that works because a moved-from position keeps
      // its plain float values.
      next.push_back(std::move(pts[i]));
      BoltPoint& mid = next.emplace_back();
      // The offset is at right angles to the segment in the xy plane. From (0, 0) to (100, 0) with
      // m = 0.1 and sign = 1 the midpoint is (50, -10).
      mid.position = {(p.x + q.x) / 2 + sign * m * (q.y - p.y), (p.y + q.y) / 2 - sign * m * (q.x - p.x),
                      (p.z + q.z) / 2};
      mid.width = w;
    }
    next.push_back(std::move(pts.back()));
    pts = std::move(next);
  }
  // One pass of corner cutting: every corner is cut at 0.67 of its two edges.
  {
    const size_t n = pts.size();
    std::vector<BoltPoint> cut;
    cut.reserve(2 * n - 2);
    cut.push_back(pts[0]);
    // n points become 2n - 2. An inner corner turns into two points, while the last point is only
    // drawn back to 0.67 of its edge, so the stroke stops short of e.
    for (size_t i = 1; i < n; ++i) {
      BoltPoint moved = pts[i];
      moved.position = Add(pts[i - 1].position, Mul(Sub(pts[i].position, pts[i - 1].position), 0.67f));
      cut.push_back(std::move(moved));
      if (i < n - 1) {
        BoltPoint inserted;
        inserted.position = Add(pts[i + 1].position, Mul(Sub(pts[i].position, pts[i + 1].position), 0.67f));
        cut.push_back(std::move(inserted));
      }
    }
    pts = std::move(cut);
  }
  const size_t n = pts.size();
  // n is at least 2 here, so the modulo and the later division by n - 1 are defined. Two
  // descriptions may draw the same point; the search below then takes the first, and the other is
  // not built, nor are its children.
  for (BranchDesc& d : descriptions) d.forkIndex = static_cast<int32_t>(static_cast<uint32_t>(CrtRand()) % n);

  const D3DXVECTOR3 se = Sub(s, e);
  const float seLength = Length(se);
  // Start and end in one place give the branches no frame to turn in: they
  // then point straight at the end.
  const D3DXVECTOR3 dir = seLength > 0 ? Mul(se, 1 / seLength) : D3DXVECTOR3{};
  const D3DXVECTOR3 normal{dir.y, -dir.x, 0};
  const float endWidth = taper.ScaledValue();
  float a = w * endWidth;
  const float angle = branchAngle.ScaledValue();
  // Width grows from the far end to the start: with w = 1, endWidth = 0.2 and n = 4 the points get
  // 0.2, 0.4, 0.6 and 0.8. Reach runs from 0 at the far end to r at the start.
  for (size_t k = n; k-- > 0;) {
    BoltPoint& p = pts[k];
    p.width = a;
    p.reach = r * static_cast<float>(n - 1 - k) / static_cast<float>(n - 1);
    auto it = std::find_if(descriptions.begin(), descriptions.end(),
                           [&](const BranchDesc& d) { return d.forkIndex == static_cast<int32_t>(k); });
    if (it != descriptions.end()) {
      const D3DXVECTOR3 v = Sub(e, p.position);
      const float l = Length(v);
      const float sign = (CrtRand() % 2) ? -1.0f : 1.0f;
      // Turns the direction to the stroke's end by the branch angle to a random side; at angle 0
      // the branch points straight at e.
      const D3DXVECTOR3 b = Add(Mul(v, std::cos(angle)), Mul(normal, sign * l * std::sin(angle)));
      const float f = RandomUnit() * 0.5f + 0.5f;
      const D3DXVECTOR3 end = Add(p.position, Mul(b, branchLength.ScaledValue() * f));
      p.branch = std::make_unique<BoltStroke>();
      // A branch of a stroke made without subdivision has none either.
      BuildStroke(p.position, end, *p.branch, passes > 0 ? passes - 1 : 0, p.width, it->children, p.reach);
    }
    a += w * (1 - endWidth) / static_cast<float>(n);
    if (a > 1) a = 1;
  }
}

// A fade-in lights points of high reach first. At opacity 0.5 a point of reach 0.6 is fully lit,
// since 0.5 > 0.4, and one of reach 0.4 gets (0.9 - 0.666) * 3 = 0.7. Far from the front the
// result drops below 0. In the shown state, noise 0 with flicker 0.4 gives 0.8.
float QV_LightningGN::BoltBrightness(float reach) const {
  const float o = timeline->CurrentOpacity();
  switch (timeline->CurrentStateCode()) {
    case 0: return 1 - (FractalNoise(lastUpdateTime * 1000, 75, 0.5f, 4) + 1) * flicker.ScaledValue() * 0.5f;
    case 2: return o > 1 - reach ? 1.0f : (o + reach - 0.666f) * 3;
    case 3: return o * o;
    default: return o;
  }
}

// The write positions are shared by the whole recursion, so branches append behind one another. A
// quad past the end of its mesh is counted but not stored.
struct QV_LightningGN::Writer {
  std::vector<QuadPCT>* mesh[3];
  size_t index[3] = {0, 0, 0};
  void Put(int m, const QuadPCT& q) {
    if (index[m] < mesh[m]->size()) (*mesh[m])[index[m]] = q;
    ++index[m];
  }
};

// Writes n - 1 segments to both the core and glow meshes, two core caps to mesh 0 and two glow
// caps to mesh 2, then the same for each branch. A quad skipped or added here must be matched in
// BuildBolt.
void QV_LightningGN::WriteStroke(Writer& out, const BoltStroke& stroke) const {
  const std::vector<BoltPoint>& p = stroke.points;
  const size_t n = p.size();
  if (n < 2) return;
  const float core = static_cast<float>(coreWidth.Value());
  const float glow = static_cast<float>(glowWidth.Value());
  const float k = coreAspect;
  const float t1 = static_cast<float>(color1.Opacity()) / 255.0f;
  const float t2 = static_cast<float>(color2.Opacity()) / 255.0f;
  auto col1 = [&](const BoltPoint& q) { return BrushColor(color1.Value(), BoltBrightness(q.reach) * t1); };
  auto col2 = [&](const BoltPoint& q) { return BrushColor(color2.Value(), BoltBrightness(q.reach) * t2); };
  const uint32_t dark1 = BrushColor(color1.Value(), 0);
  // A quad without a direction (a segment or cap of length 0) is written
  // collapsed onto its point and transparent, so the counts stay as built.
  auto collapsed = [](const D3DXVECTOR3& at) {
    QuadPCT q = BoxQuad(at, 0, 0);
    SetQuadColor(q, 0);
    return q;
  };
  auto segment = [&](size_t j, float widthScale, QuadPCT& q) {
    const D3DXVECTOR3 d = Sub(p[j + 1].position, p[j].position);
    if (!SegmentQuad(q, p[j].position, d, Length(d), widthScale * p[j].width, widthScale * p[j + 1].width))
      q = collapsed(p[j].position);
  };
  // Vertices 2 and 3 are the far end of a quad, 0 and 1 the near end of the next; moving both
  // pairs to their average closes the gap at a bend.
  auto weld = [](QuadPCT& a, QuadPCT& b) {
    for (int pair = 0; pair < 2; ++pair) {
      DX_V::PCT& x = a.v[2 + pair];
      DX_V::PCT& y = b.v[pair];
      const float mx = (x.x + y.x) / 2, my = (x.y + y.y) / 2, mz = (x.z + y.z) / 2;
      x.x = y.x = mx, x.y = y.y = my, x.z = y.z = mz;
    }
  };
  // Texture advance follows length and width: 40 long at width 0.5 with a core of 20 and an aspect
  // of 1 advances by 1.
  auto advance = [&](size_t j) {
    if (core <= 0) return 0.0f;  // no core: the texture does not advance
    return p[j + 1].width * Length(Sub(p[j + 1].position, p[j].position)) / core * k;
  };

  // Glow caps.
  const float g0 = glow * p[0].width, gn = glow * p[n - 1].width;
  QuadPCT cap = BoxQuad(p[0].position, g0, g0);
  SetQuadColor(cap, col2(p[0]));
  out.Put(2, cap);
  cap = BoxQuad(p[n - 1].position, gn, gn);
  SetQuadColor(cap, col2(p[n - 1]));
  out.Put(2, cap);

  // Start cap: half a core width backwards beyond the start.
  float u = 0;
  {
    const float wc = core * p[0].width;
    const D3DXVECTOR3 back = Sub(p[0].position, p[1].position);
    const float len = Length(back);
    QuadPCT q;
    if (len > 0 && SegmentQuad(q, p[0].position, Mul(back, wc / 2 / len), wc / 2, wc, wc)) {
      // This cap runs against the stroke, so its v coordinates are swapped to keep the texture's
      // sides matched with the first segment.
      SetQuadUv(q, u, u + 0.5f * k, 1, 0);
      q.v[0].color = q.v[1].color = col1(p[0]);
      q.v[2].color = q.v[3].color = dark1;
    } else {
      q = collapsed(p[0].position);
    }
    out.Put(0, q);
  }
  if (p[0].branch) WriteStroke(out, *p[0].branch);

  // Each segment is prepared one step ahead, because welding changes both neighbours and must
  // happen before the earlier one is written.
  QuadPCT c, g, cNext, gNext;
  segment(0, core, c);
  segment(0, glow, g);
  for (size_t j = 0; j + 1 < n; ++j) {
    const float du = advance(j);
    if (p[j + 1].branch) WriteStroke(out, *p[j + 1].branch);
    SetQuadUv(c, u, u + du, 0, 1);
    SetQuadUv(g, u, u + du, 0, 1);
    SetQuadColor(c, col1(p[j]));
    SetQuadColor(g, col2(p[j]));
    const bool more = j + 2 < n;
    if (more) {
      segment(j + 1, core, cNext);
      segment(j + 1, glow, gNext);
      weld(c, cNext);
      weld(g, gNext);
    }
    // True exactly once per stroke: at the last segment but one, or at the sole segment when n is
    // 2. With n = 5 the cap is written at j = 2, hence the look ahead to the last segment's
    // advance.
    if (j + 3 == n || n == 2) {
      // End cap, narrowing beyond the end; it starts where the last segment's texture ends.
      const float ue = u + du + (n == 2 ? 0.0f : advance(j + 1));
      const float wc = core * p[n - 1].width;
      const D3DXVECTOR3 fwd = Sub(p[n - 1].position, p[n - 2].position);
      const float len = Length(fwd);
      QuadPCT q;
      if (len > 0 && SegmentQuad(q, p[n - 1].position, Mul(fwd, 0.7f * wc / len), 0.7f * wc, wc, 0.7f * wc)) {
        SetQuadUv(q, ue, ue + 0.7f * k, 0, 1);
        q.v[0].color = q.v[1].color = col1(p[n - 2]);
        q.v[2].color = q.v[3].color = dark1;
      } else {
        q = collapsed(p[n - 1].position);
      }
      out.Put(0, q);
    }
    out.Put(0, c);
    out.Put(1, g);
    u += du;
    if (more) {
      c = cNext;
      g = gNext;
    }
  }
}

// For 2 strokes with 4 segments, mesh 0 gets 4 caps + 4 segments = 8 quads, and meshes 1 and 2 get
// 4 each. Without a stroke the meshes are set to 0 quads.
void QV_LightningGN::BuildBolt(SceneContext& scene) {
  const BoltCounts counts = CountBolt(bolt);
  const uint32_t a = 2 * counts.strokes, b = counts.segments;
  if (bolt.points.size() < 2) {
    for (size_t i = 0; i < 3; ++i) EnsureMesh(scene, i, 0);
    return;
  }
  EnsureMesh(scene, 0, a + b);
  EnsureMesh(scene, 1, b);
  EnsureMesh(scene, 2, a);
  Writer out{{&staged[0], &staged[1], &staged[2]}};
  WriteStroke(out, bolt);
  for (size_t i = 0; i < 3; ++i) UnlockMesh(i);
}

void QV_LightningGN::InitBrush(SceneContext& scene, QV_ParticlesObj& object) {
  QV_TexParticleGenerator::InitBrush(scene, object);
  // Without a usable picture the aspect keeps its value, and a width of 0 is never divided by.
  if (!pictureFrames.empty() && pictureFrames[0].width > 0)
    coreAspect = static_cast<float>(pictureFrames[0].height) / static_cast<float>(pictureFrames[0].width);
  GenerateBolt();
  MakeMeshes(3);
}

void QV_LightningGN::UpdateBrush(SceneContext& scene, float time, QV_ParticlesObj&) {
  // Stored before the meshes are built, because the flicker noise is taken at this time.
  lastUpdateTime = time;
  // State 1 is the hidden one. It only clears the flag; the new shape is made at the first update
  // in another state, and later updates keep it.
  if (timeline->CurrentStateCode() == 1) {
    shapeMade = false;
  } else if (!shapeMade) {
    GenerateBolt();
    shapeMade = true;
  }
  BuildBolt(scene);
}

// Each mesh is drawn with the picture of the same index, and the core comes last so that it lies
// over the glow.
void QV_LightningGN::RenderBrush(SceneContext& scene, QV_2D_Light& layer, QV_ParticlesObj&) {
  if (!scene.device) return;
  if (DrawsThroughMask(scene)) {
    // The glow is blended with the chosen mode, the core always plainly.
    MaskPass(scene, layer, "BlendMask_Max", 0, {1, 2}, {PictureTexture(1), PictureTexture(2)});
    Composite(scene, layer, blendMode.Value());
    MaskPass(scene, layer, "BlendMask_Max", 0, {0}, {PictureTexture(0)});
    Composite(scene, layer, 0);
    return;
  }
  // Without the effect: glow, caps and core blended straight over the scene.
  for (size_t i : {size_t{1}, size_t{2}, size_t{0}}) {
    scene.device->SetTexture(0, PictureTexture(i));
    DrawMesh(scene, layer, i, nullptr);
  }
}

}  // namespace lumen
