// The slide layer's drawing services, drawn headless: effect passes, sprite
// blending, the cull order and transparency of mesh nodes, the prepared
// textured draw, screen sprites, the target-size stack and the picture
// transforms; and the render geometry they draw.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <sstream>

#include "document/doc_res_manager.h"
#include "platform/builtin_effect.h"
#include "platform/d3dx_math.h"
#include "platform/device_fixture.h"
#include "platform/mesh.h"
#include "geometry/mesh_node.h"
#include "scene/slide_layer.h"
#include "geometry/sprite_array_drawable.h"
#include "particles/base_sprite_prop.h"
#include "support/png_bytes.h"

namespace lumen {
namespace {

using testing::ColorDistance;
using testing::MatchesGolden;
using testing::PixelAt;

constexpr uint32_t kBackground = 0xFF404040;

// ---- Colours: channels 0–255 as floats, to compute what blending gives ----

struct Colour {
  float r, g, b;
};

Colour Rgb(uint32_t argb) {
  return {float((argb >> 16) & 0xFF), float((argb >> 8) & 0xFF), float(argb & 0xFF)};
}
float Alpha(uint32_t argb) { return float(argb >> 24) / 255.0f; }
Colour Times(Colour a, Colour b) { return {a.r * b.r / 255, a.g * b.g / 255, a.b * b.b / 255}; }
float Clamp(float v) { return std::clamp(v, 0.0f, 255.0f); }
// Source alpha / inverse source alpha.
Colour Over(Colour src, float a, Colour dst) {
  return {src.r * a + dst.r * (1 - a), src.g * a + dst.g * (1 - a), src.b * a + dst.b * (1 - a)};
}
// Source alpha / one, saturating like the target does.
Colour Plus(Colour src, float a, Colour dst) {
  return {Clamp(src.r * a + dst.r), Clamp(src.g * a + dst.g), Clamp(src.b * a + dst.b)};
}
uint32_t Opaque(Colour c) {
  auto byte = [](float v) { return static_cast<uint32_t>(std::lround(Clamp(v))); };
  return 0xFF000000u | byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
}
uint32_t FromUnit(float r, float g, float b) { return Opaque({r * 255, g * 255, b * 255}); }

std::string Hex(uint32_t v) {
  std::ostringstream s;
  s << std::hex << "0x" << v;
  return s.str();
}

::testing::AssertionResult PixelIs(const Image& image, int x, int y, uint32_t expected, int tolerance = 2) {
  const uint32_t actual = PixelAt(image, static_cast<uint32_t>(x), static_cast<uint32_t>(y));
  if (ColorDistance(actual, expected) <= tolerance) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << Hex(actual) << ", expected "
                                       << Hex(expected);
}

// ---- Geometry helpers ----

struct Rect {
  float x0, y0, x1, y1;
};

template <class V>
std::shared_ptr<VertexBuffer> MakeVertices(Device& device, const std::vector<V>& vertices, uint32_t bytes = 0) {
  const auto used = static_cast<uint32_t>(vertices.size() * sizeof(V));
  auto buffer = device.CreateVertexBuffer(std::max(bytes, used), D3DUSAGE_WRITEONLY, V::kFvf, D3DPOOL_MANAGED);
  void* data = nullptr;
  EXPECT_TRUE(buffer && buffer->Lock(0, 0, &data) == D3D_OK);
  if (!data) return buffer;
  std::memcpy(data, vertices.data(), used);
  buffer->Unlock();
  return buffer;
}

std::shared_ptr<IndexBuffer> MakeIndices(Device& device, const std::vector<uint16_t>& indices) {
  const auto bytes = static_cast<uint32_t>(indices.size() * sizeof(uint16_t));
  auto buffer = device.CreateIndexBuffer(bytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED);
  void* data = nullptr;
  EXPECT_TRUE(buffer && buffer->Lock(0, 0, &data) == D3D_OK);
  if (!data) return buffer;
  std::memcpy(data, indices.data(), bytes);
  buffer->Unlock();
  return buffer;
}

// Corners in sprite-quad order: (x0, y1), (x0, y0), (x1, y1), (x1, y0). As a
// strip or with the sprite indices this is clockwise on the screen.
std::array<std::pair<float, float>, 4> Corners(Rect r) {
  return {{{r.x0, r.y1}, {r.x0, r.y0}, {r.x1, r.y1}, {r.x1, r.y0}}};
}

std::vector<DX_V::PT> PtQuad(Rect r, float u, float v) {
  std::vector<DX_V::PT> out;
  for (auto [x, y] : Corners(r)) out.push_back({x, y, 0, u, v});
  return out;
}

// Writes sprite j of a PCT sprite array: one colour, one texture coordinate.
void WriteSprite(DX_V::PCT* vertices, uint32_t j, Rect r, D3DCOLOR colour, float u, float v) {
  int i = 0;
  for (auto [x, y] : Corners(r)) vertices[4 * j + i++] = {x, y, 0, colour, u, v};
}

D3DXMATRIX Translation(float x, float y) {
  D3DXMATRIX m;
  D3DXMatrixTranslation(&m, x, y, 0);
  return m;
}

D3DXMATRIX Ortho(float w, float h) {
  D3DXMATRIX m;
  D3DXMatrixOrthoOffCenterLH(&m, 0, w, h, 0, -5000.0f, 5000.0f);
  return m;
}

// ---- The fixture: a device, the scene context, one layer with no picture
// (so the picture transforms are the identity and the projection maps
// screen pixels) ----

class DrawingServices : public testing::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    Start(64);
  }

  void Start(uint32_t size) {
    layer_ = std::make_unique<QV_2D_Light>();
    device_ = MakeDevice(size, size);
    ASSERT_TRUE(device_);
    scene_ = SceneContext{};
    scene_.device = device_.get();
    scene_.store = store_.get();
    layer_->SetScreenSize(scene_, size, size);
    layer_->RestoreDeviceObjects(scene_);
    layer_->DrawBackground(scene_, false);  // the transforms
    ClearBackground();
  }

  void ClearBackground() { device_->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBackground, 1.0f, 0); }

  std::shared_ptr<Texture> Texels(uint32_t width, uint32_t height, const std::vector<uint32_t>& argb) {
    Image image = MakeImage(width, height, D3DFMT_A8R8G8B8);
    for (uint32_t i = 0; i < width * height; ++i) SetArgb(image, i % width, i / width, argb[i]);
    return device_->CreateTextureFromImage(image);
  }
  std::shared_ptr<Texture> Solid(uint32_t argb) { return Texels(1, 1, {argb}); }

  Image Frame() { return Capture(*device_); }

  SceneContext scene_;
  std::unique_ptr<Device> device_;
  std::unique_ptr<QV_DocResManager> store_;  // its textures go before the device
  std::unique_ptr<QV_2D_Light> layer_;
};

// ---- Effects: every pass of the technique ----

// Pass 1 writes the first texture pair and the first coordinate of the
// second; pass 2 adds 0.25 red on top (blending one / one).
BuiltInEffectDesc TwoPassEffect() {
  BuiltInEffectDesc desc;
  BuiltInPass coordinates;
  coordinates.name = "Coordinates";
  coordinates.pixelGlsl =
      "void main() { lumen_FragColor = vec4(lumen_TexCoord[0].xy, lumen_TexCoord[1].x, 1.0); }\n";
  BuiltInPass addRed;
  addRed.name = "AddRed";
  addRed.pixelGlsl = "void main() { lumen_FragColor = vec4(0.25, 0.0, 0.0, 0.0); }\n";
  addRed.renderStates = {{D3DRS_ALPHABLENDENABLE, 1}, {D3DRS_SRCBLEND, D3DBLEND_ONE}, {D3DRS_DESTBLEND, D3DBLEND_ONE}};
  desc.techniques = {{"Main", {coordinates, addRed}}};
  return desc;
}

TEST_F(DrawingServices, EffectServicesRunEveryPassWithTheirWorldTransform) {
  std::string error;
  auto effect = CreateBuiltInEffect(*device_, TwoPassEffect(), &error);
  ASSERT_TRUE(effect) << error;

  // Every geometry covers `a` (and the PCT ones a second sprite `b`) in its
  // own coordinates and should land moved by (6, 20): the grid through the
  // world transform in force, the others through their own matrix.
  const Rect a{8, 8, 24, 24}, b{32, 8, 48, 24};
  const D3DXMATRIX placed = Translation(6, 20), elsewhere = Translation(40, 0);
  const float u = 0.2f, v = 0.6f, u1 = 0.4f;

  QV_IndexedMesh<DX_V::PT> grid;
  grid.vertexBuffer = MakeVertices(*device_, PtQuad(a, u, v));
  grid.indexBuffer = MakeIndices(*device_, {0, 1, 2, 2, 1, 3});
  grid.vertexCount = 4;
  grid.primitiveType = D3DPT_TRIANGLELIST;
  grid.indexedPrimitiveCount = 2;
  grid.world = elsewhere;  // not used: the grid keeps the transform in force

  QV_SimpleMesh<DX_V::PT> quad;
  quad.vertexBuffer = MakeVertices(*device_, PtQuad(a, u, v));
  quad.vertexCount = 4;
  quad.primitiveCount = 2;
  quad.world = placed;

  QV_SimpleMesh<DX_V::PTT> twoPairs;
  std::vector<DX_V::PTT> ptt;
  for (auto [x, y] : Corners(a)) ptt.push_back({x, y, 0, u, v, u1, 0.0f});
  // Read as 0x302 at stride 28: room for the last vertex's third pair.
  twoPairs.vertexBuffer = MakeVertices(*device_, ptt, VertexStreamBytes(4, 28, D3DFVF_XYZ | D3DFVF_TEX3));
  twoPairs.vertexCount = 4;
  twoPairs.primitiveCount = 2;
  twoPairs.world = placed;

  QV_SpriteArrayT<DX_V::PCT> sprites;
  ASSERT_TRUE(sprites.Resize(*device_, 2));
  DX_V::PCT* pct = sprites.LockVertices();
  ASSERT_NE(pct, nullptr);
  WriteSprite(pct, 0, a, 0xFFFFFFFF, u, v);
  WriteSprite(pct, 1, b, 0xFFFFFFFF, u, v);
  sprites.UnlockVertices();
  sprites.world = placed;

  const uint32_t onePair = FromUnit(u + 0.25f, v, 0), twoPairColour = FromUnit(u + 0.25f, v, u1);
  struct Case {
    const char* service;
    std::function<void()> draw;
    bool keepsWorld;  // draws with the world transform in force
    uint32_t inside;
    bool secondSprite;  // b drawn as well
  };
  const Case cases[] = {
      {"DrawGridWithEffect", [&] { layer_->DrawGridWithEffect(scene_, grid, *effect); }, true, onePair, false},
      {"DrawQuadWithEffect", [&] { layer_->DrawQuadWithEffect(scene_, quad, *effect); }, false, onePair, false},
      {"DrawQuadWithEffect2", [&] { layer_->DrawQuadWithEffect2(scene_, twoPairs, *effect); }, false, twoPairColour, false},
      // The given count (2 triangles) draws the first sprite only.
      {"DrawIndexedMesh", [&] { layer_->DrawIndexedMesh(scene_, sprites, effect.get(), 2); }, false, onePair, false},
      {"DrawMeshWithEffect", [&] { layer_->DrawMeshWithEffect(scene_, sprites, *effect); }, false, onePair, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.service);
    ClearBackground();
    device_->SetTransform(D3DTS_WORLD, c.keepsWorld ? placed : elsewhere);
    c.draw();
    const Image frame = Frame();
    // a lands at (14, 28)-(30, 44), b at (38, 28)-(54, 44).
    EXPECT_TRUE(PixelIs(frame, 22, 36, c.inside));
    EXPECT_TRUE(PixelIs(frame, 15, 29, c.inside));
    EXPECT_TRUE(PixelIs(frame, 28, 42, c.inside));
    for (auto [x, y] : {std::pair{11, 36}, {33, 36}, {22, 25}, {22, 47}}) EXPECT_TRUE(PixelIs(frame, x, y, kBackground));
    EXPECT_TRUE(PixelIs(frame, 46, 36, c.secondSprite ? c.inside : kBackground));
    // End put back what the second pass changed.
    EXPECT_EQ(device_->GetRenderState(D3DRS_ALPHABLENDENABLE), 0u);
  }
}

TEST_F(DrawingServices, IndexedMeshWithoutEffectBlendsTextureTimesVertexColour) {
  QV_SpriteArrayT<DX_V::PCT> sprites;
  ASSERT_TRUE(sprites.Resize(*device_, 2));
  struct Case {
    uint32_t texel, vertexColour;
  };
  const Case cases[] = {{0xFFC86432, 0x80FF80FF}, {0x60FFFFFF, 0xFF20C0A0}, {0xC0102030, 0x40FFFFFF}};
  for (const Case& c : cases) {
    SCOPED_TRACE(Hex(c.texel) + " x " + Hex(c.vertexColour));
    DX_V::PCT* v = sprites.LockVertices();
    ASSERT_NE(v, nullptr);
    WriteSprite(v, 0, {8, 8, 24, 24}, c.vertexColour, 0.5f, 0.5f);
    WriteSprite(v, 1, {32, 8, 48, 24}, c.vertexColour, 0.5f, 0.5f);
    sprites.UnlockVertices();
    ClearBackground();
    // Stage 0 left showing the vertex colour alone: the service sets its own operation.
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    device_->SetTexture(0, Solid(c.texel));
    layer_->DrawIndexedMesh(scene_, sprites, nullptr, 2);
    const Image frame = Frame();
    const uint32_t expected =
        Opaque(Over(Times(Rgb(c.texel), Rgb(c.vertexColour)), Alpha(c.texel) * Alpha(c.vertexColour), Rgb(kBackground)));
    EXPECT_TRUE(PixelIs(frame, 16, 16, expected));
    EXPECT_TRUE(PixelIs(frame, 40, 16, kBackground));  // beyond the given count
  }
}

// ---- Sprite arrays ----

// A sprite description with nothing of its own.
class PlainSpriteProp : public QV_BaseSpriteProp {
 public:
  SectionTag& HeadTag() override { return tag; }
  void Persist(FieldVisitor& v) override { PersistSpriteProp(v); }
  SectionTag tag{u"PlainSpriteProp", 1};
};

class TestSprites : public QV_SpriteArrayT<DX_V::PCT>, public SpriteArrayDrawable {
 public:
  const QV_SpriteArrayT<DX_V::PCT>& SpriteGeometry() const override { return *this; }
  std::shared_ptr<Texture> CurrentFrameTexture() const override { return frames.at(currentFrame); }
  std::shared_ptr<Texture> OverlayTexture() const override { return overlay; }
  int32_t BlendMode() const override { return description.blendMode.Value(); }
  uint32_t VisibleCount() const override { return description.VisibleCount(); }

  std::vector<std::shared_ptr<Texture>> frames;
  uint32_t currentFrame = 0;
  std::shared_ptr<Texture> overlay;
  PlainSpriteProp description;
};

TEST_F(DrawingServices, SpriteArrayBlendsByModeAndOverlay) {
  constexpr uint32_t kFrame = 0x80FF8000, kOtherFrame = 0xFF00FFFF, kOverlay = 0x4000FF00, kVertex = 0xFF8080FF;
  TestSprites sprites;
  ASSERT_TRUE(sprites.Resize(*device_, 2));
  DX_V::PCT* v = sprites.LockVertices();
  ASSERT_NE(v, nullptr);
  // Sprite 0 mirrored (x0 > x1): counter-clockwise on the screen, so it shows only without culling.
  WriteSprite(v, 0, {24, 8, 8, 24}, kVertex, 0.5f, 0.5f);
  WriteSprite(v, 1, {32, 8, 48, 24}, kVertex, 0.5f, 0.5f);
  sprites.UnlockVertices();
  sprites.frames = {Solid(kOtherFrame), Solid(kFrame)};
  sprites.currentFrame = 1;
  sprites.description.particleCount.SetValue(1);  // VisibleCount 1: sprite 1 stays hidden

  enum Dest { kOver, kPlus };
  struct Case {
    int32_t blendMode;
    bool overlay;
    Dest sprites, overlayDest;
  };
  const Case cases[] = {
      {0, false, kOver, kOver}, {1, false, kPlus, kOver}, {2, false, kPlus, kOver},
      {0, true, kOver, kOver},  {1, true, kOver, kPlus},  {2, true, kOver, kOver},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "blendMode " << c.blendMode << (c.overlay ? " with overlay" : ""));
    sprites.description.blendMode.SetValue(c.blendMode);
    sprites.overlay = c.overlay ? Solid(kOverlay) : nullptr;
    ClearBackground();
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    layer_->DrawSpriteArray(scene_, sprites);

    auto blend = [](Dest d, Colour src, float a, Colour dst) { return d == kOver ? Over(src, a, dst) : Plus(src, a, dst); };
    Colour expected = blend(c.sprites, Times(Rgb(kFrame), Rgb(kVertex)), Alpha(kFrame) * Alpha(kVertex), Rgb(kBackground));
    // The overlay keeps its colours; its alpha is faded by the vertex colour.
    if (c.overlay) expected = blend(c.overlayDest, Rgb(kOverlay), Alpha(kOverlay) * Alpha(kVertex), expected);
    const Image frame = Frame();
    EXPECT_TRUE(PixelIs(frame, 16, 16, Opaque(expected)));
    EXPECT_TRUE(PixelIs(frame, 40, 16, kBackground));
    EXPECT_EQ(device_->GetRenderState(D3DRS_ALPHABLENDENABLE), 0u);
    EXPECT_EQ(device_->GetRenderState(D3DRS_DESTBLEND), uint32_t{D3DBLEND_INVSRCALPHA});
  }
}

// ---- Mesh nodes: cull order and transparency ----

// A palette of one texel per cube face, read at the texel centres.
constexpr std::array<uint32_t, 6> kFaceColours = {0xE04030, 0x30C050, 0x3050E0, 0xE0D040, 0xC040C0, 0x40C0C0};

// A cube of side 2 about the origin whose faces are clockwise when seen from
// outside on the screen (x right, y down, z away from the viewer): the faces
// that look at the viewer are the ones counter-clockwise culling keeps.
MeshGeometry Cube() {
  MeshGeometry cube;
  const D3DXVECTOR3 e[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  int face = 0;
  for (int axis = 0; axis < 3; ++axis) {
    for (float sign : {1.0f, -1.0f}) {
      // t1 × t2 = n, so c0 → c1 → c2 turns counter-clockwise about n, and
      // the triangles (c0, c2, c1), (c0, c3, c2) turn the other way.
      const D3DXVECTOR3 n{e[axis].x * sign, e[axis].y * sign, e[axis].z * sign};
      D3DXVECTOR3 t1 = e[(axis + 1) % 3], t2 = e[(axis + 2) % 3];
      if (sign < 0) std::swap(t1, t2);
      const float u = (face + 0.5f) / 8.0f;
      const auto base = static_cast<uint16_t>(cube.vertices.size());
      for (auto [s1, s2] : {std::pair{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}}) {
        cube.vertices.push_back({n.x + s1 * t1.x + s2 * t2.x, n.y + s1 * t1.y + s2 * t2.y, n.z + s1 * t1.z + s2 * t2.z,
                                 n.x, n.y, n.z, u, 0.5f});
      }
      for (uint16_t i : {0, 2, 1, 0, 3, 2}) cube.indices.push_back(static_cast<uint16_t>(base + i));
      ++face;
    }
  }
  cube.radius = std::sqrt(3.0f);
  return cube;
}

D3DXMATRIX CubeWorld(float scaleX, float cx, float cy) {
  D3DXMATRIX scale, yaw, pitch, move, m;
  D3DXMatrixScaling(&scale, scaleX, 18, 18);
  D3DXMatrixRotationY(&yaw, D3DXToRadian(35));
  D3DXMatrixRotationX(&pitch, D3DXToRadian(25));
  D3DXMatrixTranslation(&move, cx, cy, 0);
  D3DXMatrixMultiply(&m, &scale, &yaw);
  D3DXMatrixMultiply(&m, &m, &pitch);
  D3DXMatrixMultiply(&m, &m, &move);
  return m;
}

// What a sequence of node draws leaves at a pixel, computed from the
// geometry: Direct3D's culling by screen winding, painter's order, and
// source-alpha blending where on. Pixels near a triangle edge are not judged.
struct NodeDraw {
  D3DXMATRIX world;
  uint32_t cull;
  bool blend;
  uint8_t alpha;
};

class CubeModel {
 public:
  explicit CubeModel(const MeshGeometry& cube) : cube_(cube) {}

  // False when the pixel lies within `margin` of an edge of a drawn triangle.
  bool Expected(const std::vector<NodeDraw>& draws, float px, float py, uint32_t* out) const {
    Colour c = Rgb(kBackground);
    for (const NodeDraw& d : draws) {
      for (size_t t = 0; t + 2 < cube_.indices.size(); t += 3) {
        float x[3], y[3];
        for (int k = 0; k < 3; ++k) {
          const MeshVertex& mv = cube_.vertices[cube_.indices[t + k]];
          D3DXVECTOR3 in{mv.x, mv.y, mv.z}, screen;
          D3DXVec3TransformCoord(&screen, &in, &d.world);
          x[k] = screen.x;
          y[k] = screen.y;
        }
        // Positive: clockwise on the screen (y grows downwards).
        const float area = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
        if (std::abs(area) < 1e-3f) continue;
        if ((d.cull == D3DCULL_CCW && area < 0) || (d.cull == D3DCULL_CW && area > 0)) continue;
        float nearest = 1e9f;
        for (int k = 0; k < 3; ++k) {
          const int j = (k + 1) % 3;
          const float ex = x[j] - x[k], ey = y[j] - y[k];
          const float distance = (ex * (py - y[k]) - ey * (px - x[k])) / std::hypot(ex, ey) * (area > 0 ? 1 : -1);
          nearest = std::min(nearest, distance);
        }
        if (std::abs(nearest) < kMargin) return false;
        if (nearest < 0) continue;
        const Colour face = Rgb(kFaceColours[t / 6]);
        c = d.blend ? Over(face, d.alpha / 255.0f, c) : face;
      }
    }
    *out = Opaque(c);
    return true;
  }

 private:
  static constexpr float kMargin = 1.5f;
  const MeshGeometry& cube_;
};

TEST_F(DrawingServices, MeshNodesCullOrderAndTransparency) {
  Start(128);
  const MeshGeometry cube = Cube();
  const MeshData mesh = CreateMesh(*device_, cube);
  ASSERT_FALSE(mesh.empty());
  auto palette = [&](uint8_t alpha) {
    std::vector<uint32_t> texels(8, 0xFF000000);
    for (size_t i = 0; i < kFaceColours.size(); ++i) texels[i] = uint32_t{alpha} << 24 | kFaceColours[i];
    return Texels(8, 1, texels);
  };
  constexpr uint8_t kTransparentAlpha = 0x99, kTwoSidedAlpha = 0x66;

  // Quadrants: top left a cube (flag 1), top right a mirrored one (flag 0),
  // both instances of one opaque node; bottom left a transparent node;
  // bottom right a two-sided node's child.
  const D3DXMATRIX topLeft = CubeWorld(18, 32, 32), mirrored = CubeWorld(-18, 96, 32);
  const D3DXMATRIX bottomLeft = CubeWorld(18, 32, 96), bottomRight = CubeWorld(18, 96, 96);
  QV_Frame plain, mirror, see;
  plain.world = topLeft;
  mirror.world = mirrored;
  mirror.flag = 0;
  see.world = bottomLeft;

  MeshNode opaque, transparent, twoSided;
  for (MeshNode* node : {&opaque, &transparent, &twoSided}) node->TakeMesh(mesh);
  opaque.texture = palette(0xFF);
  opaque.instances = {&plain, &mirror};
  transparent.texture = palette(kTransparentAlpha);
  transparent.transparent = true;
  transparent.instances = {&see};
  // DrawFrameMesh draws instances only: this child would cover the top left.
  transparent.children.push_back(std::make_unique<QV_Frame>());
  transparent.children.back()->world = topLeft;
  twoSided.texture = palette(kTwoSidedAlpha);
  twoSided.children.push_back(std::make_unique<QV_Frame>());
  twoSided.children.back()->world = bottomRight;
  // DrawTwoSidedMesh draws children only: this instance would cover the top right.
  twoSided.instances = {&mirror};

  layer_->DrawFrameMesh(scene_, opaque);
  EXPECT_EQ(device_->GetRenderState(D3DRS_CULLMODE), uint32_t{D3DCULL_NONE});
  layer_->DrawFrameMesh(scene_, transparent);
  EXPECT_EQ(device_->GetRenderState(D3DRS_ALPHABLENDENABLE), 0u);
  // Stage 0 left on the vertex colour (white here): the two-sided draw takes the texture alone.
  device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
  device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
  layer_->DrawTwoSidedMesh(scene_, twoSided);
  EXPECT_EQ(device_->GetRenderState(D3DRS_CULLMODE), uint32_t{D3DCULL_NONE});
  EXPECT_EQ(device_->GetRenderState(D3DRS_ALPHABLENDENABLE), 0u);
  const Image frame = Frame();

  const std::vector<NodeDraw> expectedDraws = {
      {topLeft, D3DCULL_CCW, false, 0xFF},
      {mirrored, D3DCULL_CW, false, 0xFF},
      {bottomLeft, D3DCULL_CCW, true, kTransparentAlpha},
      {bottomLeft, D3DCULL_CW, true, kTransparentAlpha},
      {bottomRight, D3DCULL_CCW, true, kTwoSidedAlpha},
      {bottomRight, D3DCULL_CW, true, kTwoSidedAlpha},
  };
  const CubeModel model(cube);
  uint32_t judged = 0, wrong = 0;
  for (uint32_t y = 0; y < frame.height; ++y) {
    for (uint32_t x = 0; x < frame.width; ++x) {
      uint32_t expected = 0;
      if (!model.Expected(expectedDraws, float(x), float(y), &expected)) continue;
      ++judged;
      if (ColorDistance(PixelAt(frame, x, y), expected) > 2 && wrong++ < 5) {
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << Hex(PixelAt(frame, x, y)) << ", expected "
                      << Hex(expected);
      }
    }
  }
  EXPECT_EQ(wrong, 0u);
  EXPECT_GT(judged, 128u * 128u / 2);  // most pixels lie clear of every edge

  // Independently of the winding model: in the opaque cube the faces
  // turned towards the viewer (normal z < 0) show at their centres, the
  // ones turned away do not; in the transparent cube the faces turned away
  // show through (the pixel differs from the near faces drawn alone).
  auto faceCentre = [&](size_t f, const D3DXMATRIX& world) {
    D3DXVECTOR3 sum;
    for (size_t k = 0; k < 4; ++k) {
      const MeshVertex& mv = cube.vertices[4 * f + k];
      sum = {sum.x + mv.x / 4, sum.y + mv.y / 4, sum.z + mv.z / 4};
    }
    D3DXVECTOR3 out;
    D3DXVec3TransformCoord(&out, &sum, &world);
    return std::pair{int(std::lround(out.x)), int(std::lround(out.y))};
  };
  auto towardsViewer = [&](size_t f, const D3DXMATRIX& world) {
    const MeshVertex& mv = cube.vertices[4 * f];
    D3DXVECTOR3 n{mv.nx, mv.ny, mv.nz}, out;
    D3DXVec3TransformNormal(&out, &n, &world);
    return out.z < 0;
  };
  int away = 0;
  for (size_t f = 0; f < 6; ++f) {
    SCOPED_TRACE(::testing::Message() << "face " << f);
    const auto [x, y] = faceCentre(f, topLeft);
    const uint32_t own = 0xFF000000u | kFaceColours[f];
    if (towardsViewer(f, topLeft)) {
      EXPECT_TRUE(PixelIs(frame, x, y, own));
      continue;
    }
    ++away;
    EXPECT_FALSE(PixelIs(frame, x, y, own, 8));
    const auto [tx, ty] = faceCentre(f, bottomLeft);
    uint32_t nearOnly = 0;
    if (model.Expected({{bottomLeft, D3DCULL_CCW, true, kTransparentAlpha}}, float(tx), float(ty), &nearOnly)) {
      EXPECT_FALSE(PixelIs(frame, tx, ty, nearOnly, 8));
    }
  }
  EXPECT_EQ(away, 3);

  EXPECT_TRUE(MatchesGolden(frame, "scene/mesh_cull_order"));
}

// ---- The prepared textured draw ----

// Binds one of its textures by the argument and scrolls it by half its width.
class ScrolledQuad : public QV_IndexedMesh<DX_V::PCT> {
 public:
  void PrepareTextured(Device& device, uint32_t argument) override {
    arguments.push_back(argument);
    QV_IndexedMesh::PrepareTextured(device, argument);
    device.SetTexture(0, textures.at(argument));
    D3DXMATRIX shift;
    shift.m[2][0] = 0.5f;  // (u, v, 1, 0) × M: u + 0.5
    device.SetTransform(D3DTS_TEXTURE0, shift);
    device.SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
  }

  std::vector<std::shared_ptr<Texture>> textures;
  std::vector<uint32_t> arguments;
};

TEST_F(DrawingServices, TexturedIndexedPreparesWithTheArgumentAndResetsStates) {
  // Two texels each: the scroll moves u = 0.25 onto the second one.
  const uint32_t texels[2][2] = {{0xFFFF0000, 0x80FFFF00}, {0xFF0000FF, 0xC000FFFF}};
  ScrolledQuad quad;
  for (const auto& t : texels) quad.textures.push_back(Texels(2, 1, {t[0], t[1]}));
  // Counter-clockwise on the screen, a vertex colour that must not show.
  const std::vector<DX_V::PCT> vertices = {{8, 8, 0, 0x40FF0000, 0.25f, 0.5f},
                                           {8, 40, 0, 0x40FF0000, 0.25f, 0.5f},
                                           {40, 8, 0, 0x40FF0000, 0.25f, 0.5f},
                                           {40, 40, 0, 0x40FF0000, 0.25f, 0.5f}};
  quad.vertexBuffer = MakeVertices(*device_, vertices);
  quad.indexBuffer = MakeIndices(*device_, {0, 1, 2, 2, 1, 3});
  quad.vertexCount = 4;
  quad.primitiveType = D3DPT_TRIANGLELIST;
  quad.indexedPrimitiveCount = 2;

  for (uint32_t argument : {1u, 0u}) {
    SCOPED_TRACE(argument);
    // States the draw must override: a depth test that fails everywhere,
    // culling that removes the quad, a zero texture factor, no blending.
    device_->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBackground, 0.0f, 0);
    device_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    device_->SetRenderState(D3DRS_TEXTUREFACTOR, 0);
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    layer_->DrawTexturedIndexed(scene_, quad, argument);
    ASSERT_FALSE(quad.arguments.empty());
    EXPECT_EQ(quad.arguments.back(), argument);
    const uint32_t shown = texels[argument][1];
    const Image frame = Frame();
    EXPECT_TRUE(PixelIs(frame, 24, 24, Opaque(Over(Rgb(shown), Alpha(shown), Rgb(kBackground)))));
    EXPECT_TRUE(PixelIs(frame, 50, 24, kBackground));
    EXPECT_EQ(device_->GetTextureStageState(0, D3DTSS_COLORARG2), D3DTA_DIFFUSE);
    EXPECT_EQ(device_->GetTextureStageState(0, D3DTSS_ALPHAARG2), D3DTA_DIFFUSE);
    EXPECT_EQ(device_->GetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS), uint32_t{D3DTTFF_DISABLE});
    EXPECT_EQ(device_->GetRenderState(D3DRS_ALPHABLENDENABLE), 0u);
  }
  EXPECT_EQ(quad.arguments, (std::vector<uint32_t>{1, 0}));
}

// ---- Screen sprites ----

TEST_F(DrawingServices, ScreenSpriteAlphaIsTextureTimesVertexAlpha) {
  struct Case {
    uint32_t texel, vertexColour;
  };
  const Case cases[] = {{0xFFFF0000, 0x80FFFFFF}, {0xC000FF80, 0x80000000}, {0x40FFFFFF, 0xFF102030}};
  for (const Case& c : cases) {
    SCOPED_TRACE(Hex(c.texel) + " x " + Hex(c.vertexColour));
    QV_ScreenQuad<DX_V::TLCT> sprite;
    // Pre-transformed, covering pixels 8–39 exactly; clockwise as a strip.
    const std::vector<DX_V::TLCT> corners = {{7.5f, 7.5f, 0.5f, 1, c.vertexColour, 0, 0},
                                             {39.5f, 7.5f, 0.5f, 1, c.vertexColour, 1, 0},
                                             {7.5f, 39.5f, 0.5f, 1, c.vertexColour, 0, 1},
                                             {39.5f, 39.5f, 0.5f, 1, c.vertexColour, 1, 1}};
    sprite.vertexBuffer = MakeVertices(*device_, corners);
    sprite.vertexCount = 4;
    sprite.primitiveCount = 2;
    sprite.texture = Solid(c.texel);
    sprite.width = sprite.height = 32;
    // A depth test that fails everywhere and additive blending: the sprite must set its own.
    device_->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBackground, 0.0f, 0);
    device_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
    device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    layer_->DrawScreenSprite(scene_, sprite);
    const Image frame = Frame();
    // The colour is the texture's (stage 0's colour operation is left as the layer set it).
    const uint32_t expected = Opaque(Over(Rgb(c.texel), Alpha(c.texel) * Alpha(c.vertexColour), Rgb(kBackground)));
    EXPECT_TRUE(PixelIs(frame, 8, 8, expected));
    EXPECT_TRUE(PixelIs(frame, 39, 39, expected));
    EXPECT_TRUE(PixelIs(frame, 40, 20, kBackground));
    EXPECT_TRUE(PixelIs(frame, 7, 20, kBackground));
    EXPECT_EQ(device_->GetTextureStageState(0, D3DTSS_ALPHAOP), uint32_t{D3DTOP_SELECTARG1});
  }
}

// ---- The target-size stack ----

TEST_F(DrawingServices, TargetSizePushesNestAndRestoreTheProjection) {
  RenderTargetPair wide, small;
  wide.CreateTargets(*device_, 32, 16);
  small.CreateTargets(*device_, 16, 8);
  ASSERT_FALSE(wide.Empty() || small.Empty());
  QV_2D_Light other;
  other.SetScreenSize(scene_, 48, 40);

  QV_2D_Light& layer = *layer_;
  struct Step {
    const char* what;
    std::function<void()> action;
    QV_2D_Light* inspected;
    uint32_t width, height;
    int mode;
    bool pushed;
  };
  const Step steps[] = {
      {"push the wide target", [&] { layer.PushTargetSize(scene_, wide, kFit); }, &layer, 32, 16, kFit, true},
      {"push the small one in capture", [&] { layer.PushTargetSize(scene_, small, kCapture); }, &layer, 16, 8, kCapture, true},
      {"a new screen size waits", [&] { layer.SetScreenSize(scene_, 100, 100); }, &layer, 16, 8, kCapture, true},
      {"pop to the wide target", [&] { layer.PopTargetSize(scene_); }, &layer, 32, 16, kFit, true},
      {"another layer pushes", [&] { other.PushTargetSize(scene_, small, kStretch); }, &other, 16, 8, kStretch, true},
      // The stack is shared: the other layer still sees a push in force.
      {"and pops", [&] { other.PopTargetSize(scene_); }, &other, 48, 40, kFit, true},
      {"pop to the screen", [&] { layer.PopTargetSize(scene_); }, &layer, 64, 64, kFit, false},
      {"an extra pop changes nothing", [&] { layer.PopTargetSize(scene_); }, &layer, 64, 64, kFit, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.action();
    EXPECT_EQ(s.inspected->ScreenWidth(), s.width);
    EXPECT_EQ(s.inspected->ScreenHeight(), s.height);
    EXPECT_EQ(QV_2D_Light::TargetSizePushed(scene_), s.pushed);
    EXPECT_EQ(scene_.view.mode, s.mode);
    D3DXMATRIX projection;
    device_->GetTransform(D3DTS_PROJECTION, &projection);
    EXPECT_EQ(projection, Ortho(float(s.width), float(s.height)));
    EXPECT_EQ(scene_.view.placement.projection, projection);
  }
  // Nothing left on the shared stack: the other layer takes screen sizes again.
  other.SetScreenSize(scene_, 50, 30);
  EXPECT_EQ(other.ScreenWidth(), 50u);
}

TEST_F(DrawingServices, OffscreenQuadFollowsPushesOutsideCapture) {
  RenderTargetPair wide, small;
  wide.CreateTargets(*device_, 32, 16);
  small.CreateTargets(*device_, 16, 8);
  EXPECT_EQ(layer_->GetOffscreenQuad(), nullptr);
  layer_->PushTargetSize(scene_, wide, kStretch);
  layer_->PushTargetSize(scene_, small, kCapture);  // capture pushes keep the quad
  const QV_ScreenQuad<DX_V::PT>* quad = layer_->GetOffscreenQuad();
  ASSERT_NE(quad, nullptr);
  EXPECT_EQ(quad->width, 32u);
  EXPECT_EQ(quad->height, 16u);
  ASSERT_TRUE(quad->vertexBuffer);
  const auto* v = reinterpret_cast<const DX_V::PT*>(quad->vertexBuffer->data());
  const float expected[4][4] = {{0, 16, 0, 1}, {0, 0, 0, 0}, {32, 16, 1, 1}, {32, 0, 1, 0}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(v[i].x, expected[i][0]) << i;
    EXPECT_EQ(v[i].y, expected[i][1]) << i;
    EXPECT_EQ(v[i].u, expected[i][2]) << i;
    EXPECT_EQ(v[i].v, expected[i][3]) << i;
  }
  layer_->PopTargetSize(scene_);
  layer_->PopTargetSize(scene_);
  EXPECT_FALSE(QV_2D_Light::TargetSizePushed(scene_));
}

// The scene targets outlive an activation: a slide made current again draws
// into the same two. Released with the device objects (a device reset), they
// are made anew at the back buffer's size by the next activation.
TEST_F(DrawingServices, SceneTargetsAreKeptUntilReleased) {
  const RenderTargetPair& targets = layer_->SceneTargets();
  ASSERT_FALSE(targets.Empty());
  const std::weak_ptr<Texture> first = targets.Current();
  layer_->RestoreDeviceObjects(scene_);
  EXPECT_EQ(targets.Current(), first.lock()) << "the same size keeps them";

  layer_->ReleaseDeviceObjects();
  EXPECT_TRUE(targets.Empty());
  EXPECT_TRUE(first.expired());
  D3DPRESENT_PARAMETERS pp = device_->presentParameters();
  pp.BackBufferWidth = 48;
  pp.BackBufferHeight = 32;
  device_->ForceDeviceLoss();
  ASSERT_EQ(device_->Reset(pp), D3D_OK);
  layer_->RestoreDeviceObjects(scene_);
  ASSERT_FALSE(targets.Empty());
  EXPECT_EQ(targets.Width(), 48u);
  EXPECT_EQ(targets.Height(), 32u);
}

// A pair asked for a size keeps what it has at that size and remakes it at any other.
TEST_F(DrawingServices, TargetPairsAreRemadeOnlyForAnotherSize) {
  struct Case {
    uint32_t width, height;
    bool kept;
  };
  const Case cases[] = {{32, 16, false}, {32, 16, true}, {16, 16, false}, {16, 8, false}, {16, 8, true}};
  RenderTargetPair pair;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
    const std::shared_ptr<Texture> before = pair.Current();
    pair.EnsureTargets(*device_, c.width, c.height);
    ASSERT_FALSE(pair.Empty());
    EXPECT_EQ(pair.Current() == before, c.kept);
    D3DSURFACE_DESC desc;
    pair.Current()->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, c.width);
    EXPECT_EQ(desc.Height, c.height);
  }
}

// ---- The picture transforms ----

// A layer with a 100 × 50 picture from the store, on the 64 × 64 screen:
// fitted at (0, 16) with 0.64 screen pixels per picture pixel.
class PicturedLayer : public DrawingServices {
 protected:
  static constexpr uint32_t kPicture = 0xFF2080C0;

  void SetUp() override {
    testing::DeviceTest::SetUp();
    Image picture = MakeImage(100, 50, D3DFMT_A8R8G8B8);
    for (uint32_t y = 0; y < 50; ++y) {
      for (uint32_t x = 0; x < 100; ++x) SetArgb(picture, x, y, kPicture);
    }
    std::vector<uint8_t> png = test_support::PngBytes(picture);
    ASSERT_FALSE(png.empty());
    ResourceRecord record;
    record.key = u"drawing.png";
    record.data = ByteBlock::Adopt(std::move(png));
    store_ = std::make_unique<QV_DocResManager>();
    store_->Stored().pictures.push_back({{u"drawing.png", 1}, {record}});
    Start(64);
    store_->Prepare(device_.get());
    scene_.store = store_.get();
    layer_->picture.Set({u"drawing.png", 1});
    layer_->CreateDeviceObjects(scene_);
  }
};

// A layer that never meets a device (a loaded slide that is never shown)
// has no drawing state: every query answers "nothing", the drawing calls
// without a device make none, and it goes cleanly.
TEST(SlideLayerWithoutDevice, AnswersEmptyAndMakesNoDrawingState) {
  auto layer = std::make_unique<QV_2D_Light>();
  SceneContext scene;
  layer->CreateDeviceObjects(scene);
  layer->RestoreDeviceObjects(scene);
  layer->SetScreenSize(scene, 640, 480);
  layer->picture.Set({u"other.jpg", 7});  // no device to reload it on
  layer->DrawBackground(scene, false);
  layer->EndFrame(scene, false);
  layer->BeginSceneCapture(scene);
  EXPECT_EQ(layer->NextSceneTarget(scene), nullptr);
  EXPECT_TRUE(layer->FinalSceneTarget(scene, true).Empty());
  layer->DrawObjects(scene, {}, 0);
  layer->ReleaseDeviceObjects();

  EXPECT_FALSE(layer->HasDrawState());
  EXPECT_FALSE(layer->GetPictureQuad().vertexBuffer);
  EXPECT_EQ(layer->GetPictureTexture(), nullptr);
  EXPECT_EQ(layer->GetPictureWidth(), 0.0f);
  EXPECT_EQ(layer->GetOffscreenQuad(), nullptr);
  EXPECT_TRUE(layer->SceneTargets().Empty());
  EXPECT_EQ(layer->GetSceneTexture(), nullptr);
  EXPECT_EQ(layer->ScreenWidth(), 640u);
  layer.reset();
}

// The drawing state is made when the layer first meets a device. Such a
// layer draws its picture and border, and draws the same frame again after
// its device was lost and reset.
TEST_F(PicturedLayer, LateDrawingStateSurvivesADeviceReset) {
  layer_ = std::make_unique<QV_2D_Light>();
  layer_->picture.Set({u"drawing.png", 1});
  EXPECT_FALSE(layer_->HasDrawState());
  layer_->CreateDeviceObjects(scene_);
  ASSERT_TRUE(layer_->HasDrawState());
  EXPECT_EQ(layer_->GetPictureWidth(), 100.0f);
  layer_->SetScreenSize(scene_, 64, 64);
  layer_->RestoreDeviceObjects(scene_);
  EXPECT_FALSE(layer_->SceneTargets().Empty());
  auto draw = [&] {
    layer_->DrawBackground(scene_, false);
    layer_->EndFrame(scene_, false);
    return Frame();
  };
  const Image before = draw();
  EXPECT_TRUE(PixelIs(before, 32, 32, kPicture));  // the picture fills the middle band
  EXPECT_FALSE(PixelIs(before, 32, 4, kPicture));  // a border bar above it

  layer_->ReleaseDeviceObjects();
  EXPECT_TRUE(layer_->SceneTargets().Empty());
  store_->ReleaseDeviceObjects();
  device_->ForceDeviceLoss();
  ASSERT_EQ(device_->Reset(device_->presentParameters()), D3D_OK);
  layer_->RestoreDeviceObjects(scene_);
  EXPECT_FALSE(layer_->SceneTargets().Empty());
  const Image after = draw();
  ASSERT_EQ(after.pixels.size(), before.pixels.size());
  EXPECT_TRUE(after.pixels == before.pixels) << "the frame after the reset differs";
}

TEST_F(PicturedLayer, ObjectsInPictureCoordinatesLandWherePlacementSays) {
  // Object rectangle (20, 10)-(35, 30) moved by its matrix to (30, 15)-(45, 35) in the picture.
  QV_SpriteArrayT<DX_V::PCT> box;
  ASSERT_TRUE(box.Resize(*device_, 1));
  DX_V::PCT* v = box.LockVertices();
  ASSERT_NE(v, nullptr);
  WriteSprite(v, 0, {20, 10, 35, 30}, 0xFFFF8000, 0.5f, 0.5f);
  box.UnlockVertices();
  box.world = Translation(10, 5);
  const auto white = Solid(0xFFFFFFFF);

  struct Case {
    PicturePosition mode;
    float cameraX;  // camera translation in picture pixels
    Rect screen;
  };
  const Case cases[] = {
      {kFit, 0, {19.2f, 25.6f, 28.8f, 38.4f}},
      {kStretch, 0, {19.2f, 19.2f, 28.8f, 44.8f}},  // (1, 2) about the centre
      {kFill, 0, {6.4f, 19.2f, 25.6f, 44.8f}},      // 2 about the centre
      {kFit, 5, {22.4f, 25.6f, 32.0f, 38.4f}},      // the camera moves it by 5 × 0.64
      {kCapture, 5, {19.2f, 19.2f, 28.8f, 44.8f}},  // capture leaves the camera out
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " camera " << c.cameraX);
    layer_->SetPicturePosition(scene_, c.mode);
    scene_.view.camera = Translation(c.cameraX, 0);
    ClearBackground();
    device_->SetTexture(0, white);
    layer_->DrawIndexedMesh(scene_, box, nullptr, 2);
    const Image frame = Frame();
    const Rect& r = c.screen;
    const int cx = int((r.x0 + r.x1) / 2), cy = int((r.y0 + r.y1) / 2);
    EXPECT_TRUE(PixelIs(frame, cx, cy, 0xFFFF8000));
    EXPECT_TRUE(PixelIs(frame, int(std::ceil(r.x0)) + 1, cy, 0xFFFF8000));
    EXPECT_TRUE(PixelIs(frame, int(r.x1) - 1, cy, 0xFFFF8000));
    EXPECT_TRUE(PixelIs(frame, int(r.x0) - 2, cy, kBackground));
    EXPECT_TRUE(PixelIs(frame, int(std::ceil(r.x1)) + 2, cy, kBackground));
    EXPECT_TRUE(PixelIs(frame, cx, int(r.y0) - 2, kBackground));
    EXPECT_TRUE(PixelIs(frame, cx, int(std::ceil(r.y1)) + 2, kBackground));
  }
}

TEST_F(PicturedLayer, PictureQuadDrawsThroughAnEffect) {
  const QV_ScreenQuad<DX_V::PT>& quad = layer_->GetPictureQuad();
  EXPECT_EQ(quad.width, 100u);
  EXPECT_EQ(quad.height, 50u);
  EXPECT_EQ(layer_->GetPictureWidth(), 100.0f);
  EXPECT_EQ(quad.texture, layer_->GetPictureTexture());
  ASSERT_TRUE(quad.texture && quad.vertexBuffer);
  EXPECT_EQ(quad.primitiveType, D3DPT_TRIANGLESTRIP);
  EXPECT_EQ(quad.primitiveCount, 2u);
  const auto* v = reinterpret_cast<const DX_V::PT*>(quad.vertexBuffer->data());
  const float expected[4][4] = {{0, 50, 0, 1}, {0, 0, 0, 0}, {100, 50, 1, 1}, {100, 0, 1, 0}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(v[i].x, expected[i][0]) << i;
    EXPECT_EQ(v[i].y, expected[i][1]) << i;
    EXPECT_EQ(v[i].u, expected[i][2]) << i;
    EXPECT_EQ(v[i].v, expected[i][3]) << i;
  }

  // One pass that shows the picture: the quad fills the fitted rows 16–47.
  BuiltInEffectDesc desc;
  desc.variables = {{"Picture", true, 1, 1, 0, {}}};
  BuiltInPass pass;
  pass.pixelGlsl = "void main() { lumen_FragColor = texture(Picture, lumen_TexCoord[0].xy); }\n";
  pass.samplers = {{"Picture", {}}};
  desc.techniques = {{"Show", {pass}}};
  std::string error;
  auto effect = CreateBuiltInEffect(*device_, desc, &error);
  ASSERT_TRUE(effect) << error;
  ASSERT_EQ(effect->SetTexture("Picture", quad.texture), D3D_OK);
  layer_->SetPicturePosition(scene_, kFit);
  ClearBackground();
  layer_->DrawQuadWithEffect(scene_, quad, *effect);
  const Image frame = Frame();
  for (int y : {17, 32, 46}) EXPECT_TRUE(PixelIs(frame, 32, y, kPicture));
  for (int y : {2, 14, 49, 62}) EXPECT_TRUE(PixelIs(frame, 32, y, kBackground));
}

// ---- Render geometry ----

class RenderGeometry : public testing::DeviceTest {};

TEST_F(RenderGeometry, SpriteArrayResizeMakesTheBuffersAndTheIndexPattern) {
  auto device = MakeDevice(8, 8);
  ASSERT_TRUE(device);
  QV_SpriteArrayT<DX_V::PCT> sprites;
  struct Case {
    uint32_t n;
    bool resized;
    uint32_t sprites;  // what the buffers hold afterwards
  };
  // 0 and counts past 16-bit indices leave the buffers as they were.
  const Case cases[] = {{3, true, 3}, {0, false, 3}, {16385, false, 3}, {1, true, 1}, {16384, true, 16384}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(sprites.Resize(*device, c.n), c.resized);
    const uint32_t n = c.sprites;
    ASSERT_TRUE(sprites.vertexBuffer && sprites.indexBuffer);
    EXPECT_EQ(sprites.vertexCount, 4 * n);
    EXPECT_EQ(sprites.vertexBuffer->length(), 4 * n * 24);
    EXPECT_EQ(sprites.vertexBuffer->fvf(), 0x142u);
    EXPECT_EQ(sprites.primitiveType, D3DPT_TRIANGLELIST);
    EXPECT_EQ(sprites.primitiveCount, 0u);
    EXPECT_EQ(sprites.indexedPrimitiveCount, 2 * n);
    EXPECT_EQ(sprites.indexBuffer->length(), 2 * n * 16);  // 16 bytes reserved per triangle
    const auto* indices = reinterpret_cast<const uint16_t*>(sprites.indexBuffer->data());
    for (uint32_t j : {0u, n / 2, n - 1}) {
      const uint16_t b = static_cast<uint16_t>(4 * j);
      const std::vector<uint16_t> expected = {b, uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 2), uint16_t(b + 1),
                                              uint16_t(b + 3)};
      EXPECT_EQ(std::vector<uint16_t>(indices + 6 * j, indices + 6 * j + 6), expected) << "sprite " << j;
    }
  }
}

// Sets the world matrix to local × a quarter turn about z.
class QuarterTurn : public QV_AnimationBase {
 public:
  void Animate(QV_Frame& frame) override {
    D3DXMATRIX turn;
    D3DXMatrixRotationZ(&turn, D3DX_PI / 2);
    D3DXMatrixMultiply(&frame.world, &frame.local, &turn);
  }
};

TEST(FrameTree, UpdateWorldAppliesControllerThenParent) {
  QV_Frame root;
  root.local = Translation(10, 0);
  auto child = std::make_unique<QV_Frame>();
  D3DXMatrixScaling(&child->local, 2, 2, 1);
  auto grandchild = std::make_unique<QV_Frame>();
  grandchild->local = Translation(1, 0);
  grandchild->controller = std::make_unique<QuarterTurn>();
  QV_Frame* leaf = grandchild.get();
  child->children.push_back(std::move(grandchild));
  root.children.push_back(std::move(child));

  auto through = [](const D3DXMATRIX& m, float x, float y) {
    D3DXVECTOR3 in{x, y, 0}, out;
    D3DXVec3TransformCoord(&out, &in, &m);
    return std::pair{out.x, out.y};
  };
  struct Case {
    bool withParent;
    std::pair<float, float> leafOfOne;  // where the leaf's (1, 0) lands
  };
  // (1, 0) + (1, 0) = (2, 0), turned: (0, 2), scaled: (0, 4), moved: (10, 4), then the parent's (0, 5).
  for (const Case& c : {Case{false, {10, 4}}, Case{true, {10, 9}}}) {
    SCOPED_TRACE(c.withParent);
    const D3DXMATRIX parent = Translation(0, 5);
    root.UpdateWorld(c.withParent ? &parent : nullptr);
    const auto [x, y] = through(leaf->world, 1, 0);
    EXPECT_NEAR(x, c.leafOfOne.first, 1e-4f);
    EXPECT_NEAR(y, c.leafOfOne.second, 1e-4f);
  }
  QuarterTurn controller;
  controller.SetTime(2.5f);
  EXPECT_EQ(controller.time, 2.5f);
}

TEST(RenderGeometryBytes, StreamBytesCoverTheLastVertexRead) {
  struct Case {
    uint32_t count, stride, fvf, bytes;
  };
  const Case cases[] = {
      {4, 28, D3DFVF_XYZ | D3DFVF_TEX3, 3 * 28 + 36},  // the third pair runs past the vertex
      {4, 20, DX_V::PT::kFvf, 80},
      {1, 24, DX_V::PCT::kFvf, 24},
      {3, 40, DX_V::PT::kFvf, 120},  // a stride wider than the format
      {0, 20, DX_V::PT::kFvf, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(VertexStreamBytes(c.count, c.stride, c.fvf), c.bytes) << c.count << "/" << c.stride;
}

TEST_F(RenderGeometry, MeshNodeTakesTheMesh) {
  auto device = MakeDevice(8, 8);
  ASSERT_TRUE(device);
  const MeshData mesh = CreateMesh(*device, Cube());
  MeshNode node;
  EXPECT_EQ(node.primitiveType, D3DPT_TRIANGLESTRIP);
  node.TakeMesh(mesh);
  EXPECT_EQ(node.vertexBuffer, mesh.vertexBuffer);
  EXPECT_EQ(node.indexBuffer, mesh.indexBuffer);
  EXPECT_EQ(node.vertexCount, 24u);
  EXPECT_EQ(node.indexedPrimitiveCount, 12u);
  EXPECT_EQ(node.primitiveType, D3DPT_TRIANGLELIST);
  EXPECT_FLOAT_EQ(node.boundingRadius, std::sqrt(3.0f));
  EXPECT_EQ(node.flag, 1u);
  EXPECT_FALSE(node.transparent);
}

}  // namespace
}  // namespace lumen
