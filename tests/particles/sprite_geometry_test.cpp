// The sprite geometry of the particle systems on a headless device: buffer
// sizes through count changes, the quad layout with mirroring, picture-frame
// and sheet timing, and fills on frame changes only.
#include <gtest/gtest.h>

#include <cstring>

#include "particles/fish_constructor.h"
#include "particles/sprite_array_obj.h"
#include "particles/stat_obj_constructor.h"
#include "platform/crt_rand.h"
#include "platform/device_fixture.h"

namespace lumen {
namespace {

// Gives each test its own device and scene and builds live objects from descriptions, whose vertex
// buffers are then read back. The geometry is checked as numbers, so a 64 x 64 device is enough
// for a picture of 800 x 600.
class SpriteGeometryTest : public lumen::testing::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    CrtSrand(1);
    device = MakeDevice(64, 64);
    ASSERT_NE(device, nullptr);
    // The scene gets a plain pointer and the fixture keeps ownership. Live objects are locals of
    // the test bodies, so they are gone before the device is.
    scene.device = device.get();
    scene.metrics.pictureWidth = 800;
    scene.metrics.pictureHeight = 600;
  }

  // The live object of a description placed over the whole 800 x 600 picture.
  std::unique_ptr<QV_SpriteArrayObj> Live(QV_ParticleSystemCtrl& description) {
    description.viewRect.right.SetValue(800);
    description.viewRect.bottom.SetValue(600);
    auto object = description.CreateLiveObject(scene);
    // Ownership passes from the general pointer to the specific one. The cast is unchecked, so
    // this helper suits only descriptions whose live object really is a QV_SpriteArrayObj.
    return std::unique_ptr<QV_SpriteArrayObj>(static_cast<QV_SpriteArrayObj*>(object.release()));
  }

  // A still 100 x 100 sprite centred at (200, 150).
  static QV_StatObjConstructor Still() {
    QV_StatObjConstructor still;
    still.particleSize.SetValue(100);
    still.rectangle.left.SetValue(150);
    still.rectangle.right.SetValue(250);
    still.rectangle.top.SetValue(100);
    still.rectangle.bottom.SetValue(200);
    return still;
  }

  // Returns a copy, so vertices taken before an update can be compared with those after it.
  static std::vector<DX_V::PCT> Vertices(const QV_SpriteArrayObj& object) {
    std::vector<DX_V::PCT> out(object.vertexCount);
    std::memcpy(out.data(), object.vertexBuffer->data(), out.size() * sizeof(DX_V::PCT));
    return out;
  }

  std::unique_ptr<Device> device;
  SceneContext scene;
};

TEST_F(SpriteGeometryTest, CountChangesResizeTheBuffersButNeverDropParticles) {
  QV_FishConstructor fish;
  fish.particleSize.SetValue(20);
  fish.particleCount.SetValue(10);
  auto object = Live(fish);
  // Each sprite takes four vertices and two triangles, so 10 sprites give 40 and 20. The second
  // quad repeats the index pattern of the first with 4 added.
  EXPECT_EQ(object->vertexCount, 40u);
  EXPECT_EQ(object->indexedPrimitiveCount, 20u);
  EXPECT_EQ(object->particles.size(), 10u);
  const auto* indices = reinterpret_cast<const uint16_t*>(object->indexBuffer->data());
  EXPECT_EQ(std::vector<uint16_t>(indices, indices + 12), (std::vector<uint16_t>{0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7}));

  // Lowering the count shrinks the buffers to 5 sprites but leaves all 10 particles in place. Only
  // the number drawn changes, as the visible count shows.
  object->System().particleCount.SetValue(5);
  EXPECT_EQ(object->vertexCount, 20u);
  EXPECT_EQ(object->particles.size(), 10u);
  const D3DXVECTOR3 last = object->particles[9].position;
  object->Update(scene, 0.1f);
  object->Update(scene, 0.2f);
  EXPECT_NE(object->particles[9].position, last) << "the surplus particles keep moving";
  EXPECT_EQ(object->VisibleCount(), 5u);
  // Vertex 16 is the first of the fifth sprite, the last one that still fits in the 20 vertices.
  EXPECT_EQ(Vertices(*object)[16].x, object->particles[4].position.x - object->particles[4].halfWidth);

  // 0, and more sprites than 16-bit indices reach, change nothing.
  for (uint32_t count : {0u, 100000u}) {
    // 100000 sprites would need 400000 vertices, while a 16-bit index reaches 65536. The buffers
    // stay as they were for 5 sprites, and FillSprites must refuse to write into them.
    object->System().particleCount.SetValue(count);
    EXPECT_EQ(object->vertexCount, 20u) << count;
    EXPECT_EQ(object->particles.size(), 10u) << count;
    EXPECT_FALSE(object->FillSprites()) << "the buffers do not match the count: no fill";
  }
}

TEST_F(SpriteGeometryTest, QuadsFollowTheCornerLayoutAndMirror) {
  struct Case {
    const char* what;
    bool negativeWidth, mirrorH, mirrorV;
    float x0, u0, v0;  // vertex 0
  };
  const Case cases[] = {
      {"plain", false, false, false, 150, 0, 1},
      {"negative half-width: positions mirrored, texture coordinates kept", true, false, false, 250, 0, 1},
      {"mirrorHorizontal", false, true, false, 150, 1, 1},
      {"mirrorVertical", false, false, true, 150, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QV_StatObjConstructor still = Still();
    // The stored colour has red in its low byte, the vertex colour has blue there. So 0x336699
    // comes out as 0x996633, with an opaque alpha byte of FF in front.
    still.colour.SetValue(0x00336699);
    still.mirrorHorizontal.SetValue(c.mirrorH);
    still.mirrorVertical.SetValue(c.mirrorV);
    auto object = Live(still);
    // The sign can be changed only after Live, which creates the particle, and before the update
    // that fills the buffer.
    if (c.negativeWidth) object->particles[0].halfWidth = -50;
    object->Update(scene, 0.0f);
    const auto v = Vertices(*object);
    // The sprite is centred at x = 200, so the two sides add up to 400: 150 goes with 250, and a
    // negative half width swaps them.
    const float xl = c.x0, xr = 400 - c.x0;
    // 0 (left, bottom), 1 (left, top), 2 (right, bottom), 3 (right, top).
    EXPECT_EQ(v[0].x, xl);
    EXPECT_EQ(v[0].y, 200);
    EXPECT_EQ(v[1].x, xl);
    EXPECT_EQ(v[1].y, 100);
    EXPECT_EQ(v[2].x, xr);
    EXPECT_EQ(v[2].y, 200);
    EXPECT_EQ(v[3].x, xr);
    EXPECT_EQ(v[3].y, 100);
    EXPECT_EQ(v[0].u, c.u0);
    EXPECT_EQ(v[0].v, c.v0);
    EXPECT_EQ(v[3].u, 1 - c.u0);
    EXPECT_EQ(v[3].v, 1 - c.v0);
    for (const auto& vertex : v) EXPECT_EQ(vertex.color, 0xFF996633u);
  }
}

TEST_F(SpriteGeometryTest, PictureFramesSwitchAfterTheDurationOfTheFrameLeft) {
  QV_StatObjConstructor still = Still();
  auto object = Live(still);
  EXPECT_FALSE(object->AdvancePictureFrame(100)) << "a still picture never changes";
  object->frames.resize(2);
  object->durations = {0.5f, 1.0f};
  struct Step {
    float clock;
    bool changed;
    uint32_t frame;
  };
  // Frame 0 lasts 0.5 and frame 1 lasts 1.0. The switches come at 0.5, at 0.5 + 1.0 = 1.5 and at
  // 1.5 + 0.5 = 2.0; reaching the duration exactly is enough. Using the duration of the frame
  // being entered would put the first switch at 1.0.
  const Step steps[] = {{0.25f, false, 0}, {0.5f, true, 1}, {1.25f, false, 1}, {1.5f, true, 0},
                        {1.75f, false, 0}, {2.0f, true, 1}};
  for (const Step& s : steps) {
    EXPECT_EQ(object->AdvancePictureFrame(s.clock), s.changed) << s.clock;
    EXPECT_EQ(object->currentFrame, s.frame) << s.clock;
  }
}

TEST_F(SpriteGeometryTest, SheetFramesAdvanceAtTheirRateAtMostOncePerFill) {
  struct Case {
    float framesPerSecond;
    bool mirror;
    std::vector<uint32_t> frames;  // after each of 12 fills, 0.125 s of motion apart
  };
  // At 2 frames a second a frame must be shown for more than 0.5 seconds. At clock 0.5 the sheet
  // still shows frame 0 and it changes at 0.625; counting from there, 1.125 is not past the limit
  // and 1.25 is. At 100 a second many frames would be due in one fill, but it moves on by one and
  // wraps after 3.
  const Case cases[] = {
      {2, false, {0, 0, 0, 0, 1, 1, 1, 1, 1, 2, 2, 2}},
      {2, true, {0, 0, 0, 0, 1, 1, 1, 1, 1, 2, 2, 2}},
      {0, false, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {100, false, {1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.framesPerSecond);
    QV_StatObjConstructor still = Still();
    still.particleCount.SetValue(3);
    still.animated = 1;
    still.frameCount = 4;
    still.framesPerSecond = c.framesPerSecond;
    still.mirrorHorizontal.SetValue(c.mirror);
    auto object = Live(still);
    for (size_t i = 0; i < c.frames.size(); ++i) {
      object->Update(scene, 0.125f * static_cast<float>(i + 1));
      const auto v = Vertices(*object);
      const float f = static_cast<float>(c.frames[i]);
      // Every sprite of one fill shows the same frame.
      for (size_t sprite = 0; sprite < 3; ++sprite) {
        // The sheet has four frames side by side, so frame 1 covers u from 0.25 to 0.5. Mirroring
        // swaps the two ends within that frame and does not reverse the order of the frames.
        EXPECT_EQ(v[4 * sprite].u, (c.mirror ? f + 1 : f) / 4) << "fill " << i;
        EXPECT_EQ(v[4 * sprite + 2].u, (c.mirror ? f : f + 1) / 4) << "fill " << i;
      }
    }
  }
}

TEST_F(SpriteGeometryTest, FillsOnFrameChangesOnlyStillShowAStillPicture) {
  QV_FishConstructor fish;
  fish.particleSize.SetValue(20);
  fish.refreshOnFrameChange.SetValue(1);
  fish.maxSpeedY = 0;
  fish.maxSpeedX = 0.001f;  // set below: every fish swims at full speed
  auto object = Live(fish);
  // A known speed ensures that this fish moves between updates, so an unchanged buffer cannot be
  // put down to a fish standing still.
  object->particles[0].velocity = {60, 0, 0};
  object->Update(scene, 0.1f);
  const float written = Vertices(*object)[1].x;
  EXPECT_EQ(written, object->particles[0].position.x - object->particles[0].halfWidth);
  object->Update(scene, 0.2f);
  object->Update(scene, 0.3f);
  EXPECT_EQ(Vertices(*object)[1].x, written) << "no frame change: the buffer is not rewritten";
  // The particle itself has moved on, so only the fill was skipped and not the motion.
  EXPECT_NE(object->particles[0].position.x - object->particles[0].halfWidth, written);
}

}  // namespace
}  // namespace lumen
