// The stored forms of the particle systems, written byte by byte from their
// layouts: every class and version is read with its own fields, dumped to
// JSON and composed back, and written back from the loaded tree, byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "catalog/class_catalog.h"
#include "particles/fish_constructor.h"
#include "particles/flow_constructor.h"
#include "particles/fog_constructor.h"
#include "particles/god_ray_constructor.h"
#include "particles/grass_constructor.h"
#include "particles/lighting_constructor.h"
#include "particles/sparkle_constructor.h"
#include "particles/stat_obj_constructor.h"
#include "scene/document_round_trip.h"
#include "scene/fixture_writer.h"
#include "particles/record_document.h"
#include "scene/scene_document.h"
#include "shell/tools/doc_tool.h"

namespace lumen {
namespace {

using Writer = fixtures::FixtureWriter;

// The sprite base record of `version` with values that differ from every default.
void SpriteRecord(Writer& w, int32_t version, uint32_t count) {
  // Nothing in the stream names a field: after each head the values are told apart only by place
  // and width. The order and types of the calls below are therefore the layout itself, and moving
  // one shifts all that follow.
  w.Head(u"QV_BaseSpriteProp", version);
  // Sprite records before version 3 kept the motion speed themselves, from
  // the time the view record did not.
  w.Head(u"QV_ViewObjCtrl", version < 3 ? 1 : 2);
  for (int32_t v : {10, 310, 20, 220, 0, 0}) w.I(v);
  for (float f : {0.1f, 0.9f, 0.2f, 0.8f}) w.F(f);
  w.B(1);
  if (version >= 3) w.U(60);  // motionSpeed
  w.Head(u"QV_ABObj_Constructor", 2);
  w.Str(u"Particles");
  w.Head(u"QV_TimeLineControl", 1);
  w.I(0);
  w.I(1);
  // Six different numbers, so a reader that swaps two of them is caught. The ghost check below
  // reads the third, 300, back as minShownTime.
  for (uint32_t u : {100u, 200u, 300u, 400u, 50u, 60u}) w.U(u);
  w.I(0);
  w.U(count);
  // The motion speed has one place per version: here, after the count, for versions 1 and 2, or in
  // the view record from version 3. The values differ, 55 here and 60 there.
  if (version < 3) w.U(55);
  w.U(48);          // particleSize
  w.U(25);          // transparency
  w.I(1);           // blendMode
  w.U(0x00336699);  // colour
  for (float f : {0.5f, 0.1f, 0.95f, 0.75f, 1.25f}) w.F(f);
  // Version 1 has an extra integer ahead of the two links and fills the second link; later
  // versions have no such integer and leave the second link empty.
  if (version == 1) {
    w.I(1);
    w.Link(u"common_res.dll", 300);
    w.Link(u"old.png", 7);
  } else {
    w.Link(u"common_res.dll", 300);
    w.Link(u"", 0);
  }
  w.U(1);
  w.F(0);
  w.U(4);      // frameCount
  w.F(8.0f);   // framesPerSecond
  w.B(1);      // animated
  // Version 1 ends with an integer and two floats that no later version has, so it returns before
  // the additions below.
  if (version == 1) {
    w.I(2);
    w.F(0.5f);
    w.F(1.0f);
    return;
  }
  // From here each version keeps the additions of the ones before it and appends its own. Version
  // 5, for example, writes 0, then 1 and 0, and stops; version 7 writes 0, 1, 0, 0 and 150.
  if (version > 3) w.I(0);
  if (version > 4) {
    // The fish check expects this 1 as mirrorVertical, from sprite version 5 on. The flag after it
    // is 0, so reading the pair in the wrong order would show.
    w.I(1);
    w.I(0);
  }
  if (version > 5) w.I(0);
  if (version > 6) w.U(150);
}

// The class's own fields stand between its head and the record of its base. A subclass therefore
// only puts its head, and its own fields if it has some, in front of the whole fish record, as the
// bird and the ghost do.
void FishFields(Writer& w, int32_t sprite) {
  w.Head(u"QV_FishConstructor", 1);
  w.F(120);
  w.F(30);
  SpriteRecord(w, sprite, 12);
}

void StatFields(Writer& w, int32_t version) {
  w.Head(u"QV_StatObjConstructor", version);
  // The first value reads back as rectangle.left, 100, and the fourth as rectangle.bottom, 150:
  // both horizontal edges come before the vertical ones.
  for (int32_t v : {100, 200, 50, 150, 0, 0}) w.I(v);
  w.U(30);
  if (version == 1) {
    w.I(1);
    w.I(1);
  }
  // Version 1 goes with sprite version 4, the last without mirror flags, so the 1 expected for
  // mirrorHorizontal can come only from the integers above. Version 2 goes with sprite version 7,
  // where that flag is 0.
  SpriteRecord(w, version == 1 ? 4 : 7, 1);
}

void FlowFields(Writer& w, int32_t version) {
  w.Head(u"QV_FlowConstructor", version);
  w.U(90);    // flowAngle
  w.U(10);    // spread
  w.U(4);     // changeRate
  w.F(150);   // speed
  // The turn flag and the orientation share this place, and a record has one of them at most. The
  // 7 is expected back as orientation 1, so reading has to turn the flag into an orientation and
  // not copy it.
  if (version == 2) w.I(7);   // the old turn flag
  if (version > 2) w.I(2);    // orientation
  if (version > 3) {
    for (int32_t edge = 0; edge < 4; ++edge) {
      w.Head(u"QV_BoundControl", 1);
      // The modes come out as 0, 1, 2, 0 and the last delay as 400 to 403, so the edges can be
      // told apart. Edge 3 stores mode 0 and the values 300, 200, 300 and 403.
      w.I(edge % 3);
      for (uint32_t u : {100u * edge, 200u, 300u, 400u + edge}) w.U(u);
    }
  }
  SpriteRecord(w, 7, 20);
}

using Record = fixtures::DescriptionRecord;
using fixtures::As;

// Each entry pairs the code that writes a record's bytes with the check of the object read from
// them. Both record tests use this list, so a class or version added here is covered by both.
std::vector<Record> Records() {
  std::vector<Record> records;
  // The lambdas run only after this function has returned, so they capture the loop's version by
  // value; a reference would dangle.
  for (int32_t sprite = 1; sprite <= 7; ++sprite) {
    records.push_back({"fish, sprite version " + std::to_string(sprite), [sprite](Writer& w) { FishFields(w, sprite); },
                       [sprite](const QV_ABObj_Constructor& d) {
                         const auto& f = As<QV_FishConstructor>(d);
                         EXPECT_EQ(f.maxSpeedX, 120);
                         EXPECT_EQ(f.maxSpeedY, 30);
                         EXPECT_EQ(f.particleCount.Value(), 12u);
                         EXPECT_EQ(f.frameCount, 4u);
                         // Fields that a version does not store must come back with their
                         // defaults: mirrorVertical is 0 up to sprite version 4, and
                         // animationSpeed is 100 up to version 6 and the stored 150 in version 7.
                         EXPECT_EQ(f.mirrorVertical.Value(), sprite > 4 ? 1 : 0);
                         EXPECT_EQ(f.animationSpeed.Value(), sprite > 6 ? 150u : 100u);
                       }});
  }
  records.push_back({"bird", [](Writer& w) { w.Head(u"QV_BirdConstructor", 1); FishFields(w, 7); },
                     [](const QV_ABObj_Constructor& d) { EXPECT_EQ(As<QV_BirdConstructor>(d).maxSpeedX, 120); }});
  for (int32_t version : {1, 2}) {
    records.push_back({"ghost", [version](Writer& w) { w.Head(u"QV_GhostConstructor", version); FishFields(w, 7); },
                       [](const QV_ABObj_Constructor& d) {
                         const auto& g = As<QV_GhostConstructor>(d);
                         EXPECT_EQ(g.maxSpeedY, 30);
                         // The stored timeline is the one read, whatever the version.
                         EXPECT_EQ(g.timeline->appearanceMode.Value(), 0);
                         EXPECT_EQ(g.timeline->minShownTime.Value(), 300u);
                       }});
  }
  records.push_back({"fog", [](Writer& w) { w.Head(u"QV_FogConstructor", 1); w.F(15); w.F(25); SpriteRecord(w, 7, 6); },
                     [](const QV_ABObj_Constructor& d) {
                       EXPECT_EQ(As<QV_FogConstructor>(d).maxSpeedX, 15);
                       EXPECT_EQ(As<QV_FogConstructor>(d).maxSpeedY, 25);
                     }});
  records.push_back({"lightning", [](Writer& w) { w.Head(u"QV_LightingConstructor", 1); SpriteRecord(w, 7, 2); },
                     [](const QV_ABObj_Constructor& d) { EXPECT_EQ(As<QV_LightingConstructor>(d).particleCount.Value(), 2u); }});
  records.push_back({"grass", [](Writer& w) { w.Head(u"QV_GrassConstructor", 1); w.F(7.5f); SpriteRecord(w, 7, 40); },
                     [](const QV_ABObj_Constructor& d) { EXPECT_EQ(As<QV_GrassConstructor>(d).swingAmplitude, 7.5f); }});
  records.push_back({"sparkle", [](Writer& w) { w.Head(u"QV_SparkleConstructor", 1); SpriteRecord(w, 6, 30); },
                     [](const QV_ABObj_Constructor& d) { EXPECT_EQ(As<QV_SparkleConstructor>(d).particleCount.Value(), 30u); }});
  records.push_back({"god ray", [](Writer& w) { w.Head(u"QV_GodRayConstructor", 1); w.U(100); SpriteRecord(w, 7, 5); },
                     [](const QV_ABObj_Constructor& d) { EXPECT_EQ(As<QV_GodRayConstructor>(d).rayAngle.Value(), 100u); }});
  for (int32_t version : {1, 2}) {
    // Takes the base class, so one check serves the still picture, the flower and the discharge.
    // Each entry keeps its own copy, because this lambda ends with the loop pass.
    auto checkStat = [version](const QV_StatObjConstructor& s) {
      EXPECT_EQ(s.rectangle.left.Value(), 100);
      EXPECT_EQ(s.rectangle.bottom.Value(), 150);
      EXPECT_EQ(s.angle.Value(), 30u);
      // Version 1 keeps the mirror flags in its own record; later the sprite record has them.
      EXPECT_EQ(s.mirrorHorizontal.Value(), version == 1 ? 1 : 0);
    };
    records.push_back({"still picture", [version](Writer& w) { StatFields(w, version); },
                       [checkStat](const QV_ABObj_Constructor& d) { checkStat(As<QV_StatObjConstructor>(d)); }});
    records.push_back({"flower", [version](Writer& w) { w.Head(u"QV_FlowerConstructor", 1); w.F(2.5f); StatFields(w, version); },
                       [checkStat](const QV_ABObj_Constructor& d) {
                         EXPECT_EQ(As<QV_FlowerConstructor>(d).swingAmplitude, 2.5f);
                         checkStat(As<QV_FlowerConstructor>(d));
                       }});
    records.push_back({"discharge", [version](Writer& w) { w.Head(u"QV_DischargeConstructor", 1); StatFields(w, version); },
                       [checkStat](const QV_ABObj_Constructor& d) { checkStat(As<QV_DischargeConstructor>(d)); }});
  }
  for (int32_t version = 1; version <= 4; ++version) {
    auto checkFlow = [version](const QV_FlowConstructor& f) {
      EXPECT_EQ(f.flowAngle.Value(), 90u);
      // Stored and scaled values differ: the 10 written for the spread reads as 30 and the 4 of
      // the change rate as 1.
      EXPECT_FLOAT_EQ(f.spread.ScaledValue(), 30.0f);
      EXPECT_FLOAT_EQ(f.changeRate.ScaledValue(), 1.0f);
      EXPECT_EQ(f.speed, 150);
      // Version 2 must turn its flag 7 into 1, and versions 3 and 4 must return the stored 2.
      // Version 1 stores neither, so no particular value is asked of it.
      EXPECT_EQ(f.orientation.Value(), version == 1 ? f.orientation.Value() : version == 2 ? 1 : 2);
      // Only version 4 stores the edges, so older records must leave them at 0.
      EXPECT_EQ(f.edges[3].delayMax.Value(), version > 3 ? 403u : 0u);
      EXPECT_EQ(f.edges[1].mode.Value(), version > 3 ? 1 : 0);
      // The index is not among the bytes written, yet it must be right in every version, also in
      // those that store no edges.
      for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(f.edges[static_cast<size_t>(i)].edgeIndex, i);
    };
    records.push_back({"flow", [version](Writer& w) { FlowFields(w, version); },
                       [checkFlow](const QV_ABObj_Constructor& d) { checkFlow(As<QV_FlowConstructor>(d)); }});
    records.push_back({"rain", [version](Writer& w) { w.Head(u"QV_RainConstructor", 1); FlowFields(w, version); },
                       [checkFlow](const QV_ABObj_Constructor& d) { checkFlow(As<QV_RainConstructor>(d)); }});
  }
  return records;
}

std::vector<uint8_t> ParticleDocument(const std::vector<Record>& records) {
  return fixtures::RecordDocument(u"Particles", records);
}

class ParticleDocumentTest : public ::testing::Test {
 protected:
  // The heads name their classes as text, so the classes are registered once, before a test loads
  // a document.
  static void SetUpTestSuite() { RegisterAllClasses(); }
};

TEST_F(ParticleDocumentTest, EveryClassAndVersionReadsItsFields) {
  const auto records = Records();
  const SceneDocument doc = LoadSceneDocument(ByteBlock::Copy(ParticleDocument(records)));
  ASSERT_EQ(doc.root->slides.size(), 1u);
  const auto& objects = doc.root->slides[0]->objectDescriptions;
  // The loop pairs objects and records by index, so the counts must agree before it starts, and
  // the loader must keep the stored order.
  ASSERT_EQ(objects.size(), records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE("record " + std::to_string(i) + ": " + records[i].what);
    ASSERT_NE(objects[i], nullptr);
    EXPECT_EQ(objects[i]->name, u"Particles");
    records[i].check(*objects[i]);
  }
}

TEST_F(ParticleDocumentTest, EveryRecordRoundTripsByteForByte) {
  const auto records = Records();
  // One record at a time, so a failure names the record.
  for (const Record& record : records) {
    SCOPED_TRACE(record.what);
    fixtures::ExpectRoundTrip(ParticleDocument({record}), "particles/roundtrip");
  }
}

// New descriptions are written with today's versions and read back equal.
TEST_F(ParticleDocumentTest, NewDescriptionsWriteTodaysVersions) {
  SceneDocument doc;
  auto slide = std::make_shared<QV_SlideContainer>();
  slide->layer = std::make_shared<QV_2D_Light>();
  slide->objectDescriptions.push_back(std::make_unique<QV_GhostConstructor>());
  slide->objectDescriptions.push_back(std::make_unique<QV_FlowerConstructor>());
  slide->objectDescriptions.push_back(std::make_unique<QV_RainConstructor>());
  doc.root->slides.push_back(slide);
  const auto bytes = WriteSceneDocument(doc);
  SceneDocument back = LoadSceneDocument(ByteBlock::Copy(bytes));
  // Writing the loaded tree again must give the same bytes, which covers every stored field
  // without listing them.
  EXPECT_EQ(WriteSceneDocument(back), bytes);
  auto& objects = back.root->slides[0]->objectDescriptions;
  EXPECT_EQ(objects[0]->HeadTag().version, 2);
  EXPECT_EQ(objects[1]->HeadTag().version, 1);
  const auto& rain = As<QV_RainConstructor>(*objects[2]);
  // These three values are not set above: they are the rain's own defaults, seen after a trip
  // through the bytes.
  EXPECT_EQ(rain.flowAngle.Value(), 270u);
  EXPECT_EQ(rain.speed, 2000);
  EXPECT_EQ(rain.orientation.Value(), 1);
}

}  // namespace
}  // namespace lumen
