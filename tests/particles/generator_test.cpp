// The generators: stored forms of every class and version written byte by
// byte, read, dumped, composed and written back; the shapes of the lightning,
// the rays and the smoke for the cases their behaviour fixes.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>

#include "catalog/class_catalog.h"
#include "particles/brush_generators.h"
#include "particles/glow_systems.h"
#include "particles/lightning.h"
#include "particles/static_generators.h"
#include "platform/crt_rand.h"
#include "scene/document_round_trip.h"
#include "scene/fixture_writer.h"
#include "particles/record_document.h"
#include "scene/scene_document.h"
#include "shell/tools/doc_tool.h"

namespace lumen {
namespace {

using Writer = fixtures::FixtureWriter;

// Writes the innermost part that the other record writers end with or embed. A class's own fields
// come first, then the head of the part it builds on, so the sequence of calls is the stored
// layout and moving one call shifts every field after it.
void DescriptionRecord(Writer& w) {
  w.Head(u"QV_ABObj_Constructor", 2);
  // All records share this name, which lets the reading test check one field that lies deep in
  // each nested record and so notice a misread outer part.
  w.Str(u"Gen");
  w.Head(u"QV_TimeLineControl", 1);
  w.I(0);
  w.I(1);
  // The six timings differ so that a swapped pair shows up. The third, 300, is the shortest shown
  // time: the version 1 text record with c equal to 0 expects to find it unchanged.
  for (uint32_t u : {100u, 200u, 300u, 400u, 50u, 60u}) w.U(u);
  w.I(0);
}

void TexRecord(Writer& w, int32_t version) {
  w.Head(u"QV_TexParticleGenerator", version);
  // This count must match the string and link pairs that follow. The custom air brush check
  // expects two pictures from it.
  w.I(2);
  w.Str(u"C:\\pics\\a.png");
  w.Link(u"common_res.dll", 300);
  w.Str(u"");
  w.Link(u"b.png", 9);
  w.Link(u"lumen_generators.dll", 1);
  w.U(0x00336699);
  w.U(20);
  w.U(0x00FFFFFF);
  w.U(0);
  w.I(1);
  // Version 2 adds these two integers. The first is the vertical mirror flag, so the bling check
  // expects 1 from a version 2 record and the default 0 from version 1, where the next head
  // follows at once.
  if (version > 1) {
    w.I(1);
    w.I(0);
  }
  w.Head(u"QV_ParticleGenerator", 1);
  DescriptionRecord(w);
}

// Shared by the discharge, explosion and text records. The description sits in the middle here,
// after the view part and before the sprite's own values, so the reader has to return to this
// level once the nested parts are done.
void SpriteRecord(Writer& w) {
  w.Head(u"QV_BaseSpriteProp", 7);
  w.Head(u"QV_ViewObjCtrl", 2);
  for (int32_t v : {10, 310, 20, 220, 0, 0}) w.I(v);
  for (float f : {0.1f, 0.9f, 0.2f, 0.8f}) w.F(f);
  w.B(1);
  w.U(60);
  DescriptionRecord(w);
  w.U(8);
  w.U(48);
  w.U(25);
  w.I(1);
  w.U(0x00336699);
  for (float f : {0.5f, 0.1f, 0.95f, 0.75f, 1.25f}) w.F(f);
  w.Link(u"common_res.dll", 95);
  w.Link(u"", 0);
  w.U(1);
  w.F(0);
  w.U(1);
  w.F(0);
  w.B(0);
  w.I(0);
  w.I(0);
  w.I(0);
  w.I(0);
  w.U(100);
}

// The version passed in governs this level only; the parts nested below stay at their fixed
// versions.
void StatBase(Writer& w, int32_t version) {
  w.Head(u"QV_StatBaseFXCtrl", version);
  w.F(400);
  w.F(300);
  w.F(0);
  // The second of these values becomes the box width: a version 2 explosion reads 480, while
  // version 1 stores no box and keeps 0.
  if (version > 1) {
    w.U(120);
    w.U(480);
  }
  w.Head(u"QV_BaseFXCtrl", 1);
  w.Head(u"QV_FXParticleSystemCtrl", 1);
  w.Link(u"common_res.dll", 97);
  SpriteRecord(w);
}

// Writes the brush size, the number of points and then x, y and z for each point. The count of 3
// has to agree with the nine floats; the last z is 1 so that the check can tell a read z from a
// default.
void Points(Writer& w) {
  w.U(40);
  w.I(3);
  for (float f : {10.f, 20.f, 0.f, 30.f, 40.f, 0.f, 50.f, 60.f, 1.f}) w.F(f);
}

void StaticRecord(Writer& w) {
  w.Head(u"QV_StaticGenerator", 1);
  w.F(320);
  w.F(200);
  w.F(0);
  TexRecord(w, 2);
}

// Four corners of three floats each, so the fourth corner starts at the tenth float and has y
// equal to 100, which the plant check reads.
void RectRecord(Writer& w, int32_t version) {
  w.Head(u"QV_SingleRectGN", version);
  for (float f : {0.f, 0.f, 0.f, 0.f, 100.f, 0.f, 80.f, 0.f, 0.f, 80.f, 100.f, 0.f}) w.F(f);
  // Only version 1 carries these two floats. They are kept in oldFloats, where a version 2 record
  // leaves zeros.
  if (version == 1) {
    w.F(1.5f);
    w.F(2.5f);
  }
  // The picture part inside is written as version 2 whatever version the rectangle has, so old and
  // new parts are mixed in one record.
  StaticRecord(w);
}

using Record = fixtures::DescriptionRecord;
using fixtures::As;

// Builds the table that both document tests run on. Each entry pairs a function that writes the
// bytes with one that checks the object read from them, so a new class or version needs just one
// more entry. The numbers in the two functions depend on each other and must be changed together.
std::vector<Record> Records() {
  std::vector<Record> r;
  r.push_back({"discharge", [](Writer& w) {
                 w.Head(u"QV_DischargeFXConstructor", 1);
                 for (float f : {10.f, 20.f, 0.f, 300.f, 40.f, 0.f}) w.F(f);
                 w.U(30);
                 w.I(0);
                 w.U(50);
                 w.U(70);
                 w.Head(u"QV_GlowEffectCtrl", 1);
                 w.I(0x00FF9900);
                 w.U(80);
                 w.Head(u"QV_FXParticleSystemCtrl", 1);
                 w.Link(u"common_res.dll", 97);
                 SpriteRecord(w);
               },
               [](const QV_ABObj_Constructor& d) {
                 const auto& a = As<QV_DischargeFXConstructor>(d);
                 EXPECT_EQ(a.end.Value().x, 300.f);
                 // The same kind of stored integer scales differently by field: a jitter of 30
                 // reads as 0.3, a flicker time of 50 as 0.05 and a glow strength of 80 as 0.8.
                 EXPECT_FLOAT_EQ(a.jitter.ScaledValue(), 0.3f);
                 EXPECT_FLOAT_EQ(a.flickerTime.ScaledValue(), 0.05f);
                 EXPECT_FLOAT_EQ(a.glowStrength.ScaledValue(), 0.8f);
               }});
  for (int32_t version : {1, 2}) {
    r.push_back({"explosion v" + std::to_string(version), [version](Writer& w) {
                   w.Head(u"QV_ExplosionConstructor", version);
                   for (uint32_t u : {21u, 15u, 42u, 90u, 50u}) w.U(u);
                   // Version 1 keeps its own timings, which are converted on reading and replace
                   // those of the timeline record written further in.
                   if (version == 1) for (uint32_t u : {30u, 200u, 40u, 100u, 55u}) w.U(u);
                   w.U(7);
                   w.I(0);
                   w.I(0x000080FF);
                   StatBase(w, version);
                 },
                 [version](const QV_ABObj_Constructor& d) {
                   const auto& e = As<QV_ExplosionConstructor>(d);
                   // This scale runs backwards: the stored 21 becomes 1 - 0.21 = 0.79.
                   EXPECT_FLOAT_EQ(e.noiseA.ScaledValue(), 0.79f);
                   EXPECT_EQ(e.seed.Value(), 7u);
                   EXPECT_EQ(e.boxWidth.Value(), version > 1 ? 480u : 0u);
                   if (version == 1) {
                     EXPECT_EQ(e.timeline->minHiddenTime.Value(), 15u);  // (100 + 55) / 10
                     // Old timings are divided by ten, so 200 becomes 20 shown, and the fades of
                     // 30 and 40 become 3 and 4. The 300 and 50 in the nested timeline record must
                     // not win over them.
                     EXPECT_EQ(e.timeline->minShownTime.Value(), 20u);
                     EXPECT_EQ(e.timeline->objectFadeIn.Value(), 3u);
                     EXPECT_EQ(e.timeline->objectFadeOut.Value(), 4u);
                     EXPECT_EQ(e.timeline->appearanceMode.Value(), 1);
                   }
                 }});
    // c is the old shown time. Zero is the special case that leaves the timeline's own value in
    // place, and 90 is the ordinary one. Version 2 does not store c, so there both rounds write
    // the same bytes.
    for (uint32_t c : {0u, 90u}) {
      r.push_back({"text v" + std::to_string(version) + " c " + std::to_string(c), [version, c](Writer& w) {
                     w.Head(u"QV_StaticTextConstructor", version);
                     w.I(1);
                     w.I(1);
                     w.Str(u"Evening light");
                     w.I(48);
                     w.U(700);
                     w.I(0);
                     w.Str(u"DejaVu Serif");
                     if (version == 1) for (uint32_t u : {20u, 30u, c, 50u}) w.U(u);
                     StatBase(w, version);
                   },
                   [version, c](const QV_ABObj_Constructor& d) {
                     const auto& t = As<QV_StaticTextConstructor>(d);
                     EXPECT_EQ(t.text.Value(), u"Evening light");
                     EXPECT_EQ(t.font.faceName, u"DejaVu Serif");
                     if (version == 1) {
                       // With c at 0 the 300 from the description record survives; with c at 90
                       // the result is 90 / 10 = 9.
                       EXPECT_EQ(t.timeline->minShownTime.Value(), c == 0 ? 300u : 9u);
                     }
                     if (version == 1 && c != 0) {
                       EXPECT_EQ(t.timeline->minShownTime.Value(), 9u);
                     }
                   }});
    }
  }
  for (int32_t version : {1, 2}) {
    r.push_back({"bling v" + std::to_string(version), [version](Writer& w) {
                   w.Head(u"QV_Bling", version);
                   w.U(50);
                   w.U(150);
                   w.U(50);
                   // Version 1 ends after the three times, so the smallest size stays at 0 there,
                   // while version 2 turns its stored 20 into 0.2.
                   if (version > 1) {
                     w.U(25);
                     w.U(20);
                   }
                   w.Head(u"QV_AirBrush", 1);
                   Points(w);
                   // The version goes on to the picture part, so an old bling record also lacks
                   // the mirror flags.
                   TexRecord(w, version);
                 },
                 [version](const QV_ABObj_Constructor& d) {
                   const auto& b = As<QV_Bling>(d);
                   EXPECT_FLOAT_EQ(b.fadeOutTime.Seconds(), 1.5f);
                   EXPECT_FLOAT_EQ(b.minSize.ScaledValue(), version > 1 ? 0.2f : 0.0f);
                   ASSERT_EQ(b.points.size(), 3u);
                   EXPECT_EQ(b.points[2].position.z, 1.f);
                   EXPECT_EQ(b.mirrorVertical.Value(), version > 1 ? 1 : 0);
                 }});
  }
  r.push_back({"custom air brush", [](Writer& w) {
                 w.Head(u"QV_CustomAirBrush", 1);
                 w.Str(u"C:\\dab.gif");
                 w.Link(u"dab.gif", 4);
                 w.U(100);
                 w.Head(u"QV_AirBrush", 1);
                 Points(w);
                 TexRecord(w, 2);
               },
               [](const QV_ABObj_Constructor& d) {
                 // The number given to the link comes back as its stamp, which shows that the dab
                 // picture was read and not one of the two pictures further in.
                 EXPECT_EQ(As<QV_CustomAirBrush>(d).dabPicture.Stamp(), 4);
                 EXPECT_EQ(As<QV_CustomAirBrush>(d).pictures.size(), 2u);
               }});
  r.push_back({"twinkling stars", [](Writer& w) {
                 w.Head(u"QV_TwinklingStars", 1);
                 w.U(0);
                 w.Head(u"QV_AirBrush", 1);
                 Points(w);
                 TexRecord(w, 2);
               },
               [](const QV_ABObj_Constructor& d) {
                 const auto& s = As<QV_TwinklingStars>(d);
                 // A stored 0 means a speed of 1, not a standstill.
                 EXPECT_FLOAT_EQ(s.twinkleSpeed.ScaledValue(), 1.0f);
                 EXPECT_EQ(s.brushSize.Value(), 40u);
               }});
  r.push_back({"smoke", [](Writer& w) {
                 w.Head(u"QV_Smoke", 1);
                 w.U(60);
                 for (uint32_t u : {100u, 10u, 64u, 90u, 50u}) w.U(u);
                 w.F(320);
                 w.F(400);
                 w.F(0);
                 TexRecord(w, 2);
               },
               [](const QV_ABObj_Constructor& d) {
                 const auto& s = As<QV_Smoke>(d);
                 EXPECT_FLOAT_EQ(s.wind.ScaledValue(), 20.0f);
                 // The stored 100 stands for 4 seconds, the same scale that the emitter test
                 // further down counts on.
                 EXPECT_FLOAT_EQ(s.lifeTime.ScaledValue(), 4.0f);
                 EXPECT_EQ(s.position.Value().y, 400.f);
               }});
  for (int32_t version : {1, 2}) {
    r.push_back({"plant v" + std::to_string(version), [version](Writer& w) {
                   w.Head(u"QV_Plant", 1);
                   for (uint32_t u : {50u, 20u, 30u, 40u}) w.U(u);
                   // The plant's own head stays at version 1; the loop varies the rectangle part
                   // inside it. The static animation below does the same.
                   RectRecord(w, version);
                 },
                 [version](const QV_ABObj_Constructor& d) {
                   const auto& p = As<QV_Plant>(d);
                   EXPECT_FLOAT_EQ(p.frequency.ScaledValue(), 2.0f);
                   EXPECT_EQ(p.frame.corners[3].Value().y, 100.f);
                   EXPECT_EQ(p.oldFloats[1], version == 1 ? 2.5f : 0.0f);
                 }});
    r.push_back({"static animation v" + std::to_string(version), [version](Writer& w) {
                   w.Head(u"QV_StaticAnimation", 1);
                   w.U(100);
                   w.I(1);
                   RectRecord(w, version);
                 },
                 [](const QV_ABObj_Constructor& d) { EXPECT_EQ(As<QV_StaticAnimation>(d).reverse.Value(), 1); }});
  }
  r.push_back({"radial rays", [](Writer& w) {
                 w.Head(u"QV_RadialRays", 1);
                 for (uint32_t u : {300u, 40u, 12u}) w.U(u);
                 w.I(0);
                 w.I(1);
                 w.U(5);
                 w.U(30);
                 w.U(10);
                 w.I(2);
                 w.U(20);
                 w.U(15);
                 StaticRecord(w);
               },
               [](const QV_ABObj_Constructor& d) {
                 const auto& a = As<QV_RadialRays>(d);
                 EXPECT_EQ(a.rayCount.Value(), 12u);
                 // The spread is stored as its complement, so 30 reads as 1 - 0.3 = 0.7. The swing
                 // has a step of 0.02, so 15 reads as 0.3.
                 EXPECT_FLOAT_EQ(a.lengthSpread.ScaledValue(), 0.7f);
                 EXPECT_FLOAT_EQ(a.swingAmplitude.ScaledValue(), 0.3f);
               }});
  for (int32_t version : {1, 2}) {
    r.push_back({"lightning v" + std::to_string(version), [version](Writer& w) {
                   w.Head(u"QV_LightningGN", version);
                   for (uint32_t u : {6u, 4u, 50u, 11u, 60u, 40u, 50u, 3u, 2u, 1u}) w.U(u);
                   // These old timings land on the timeline divided by ten: 20 becomes a fade-in
                   // of 2, 400 a shortest shown time of 40 and 900 a longest hidden time of 90.
                   // Two more integers follow them before the fields common to both versions.
                   if (version == 1) for (uint32_t u : {20u, 30u, 400u, 500u, 900u, 1u, 2u}) w.U(u);
                   w.U(30);
                   w.U(40);
                   w.I(0);
                   w.Head(u"QV_StringGenerator", 1);
                   for (float f : {100.f, 0.f, 0.f, 300.f, 500.f, 0.f}) w.F(f);
                   TexRecord(w, 2);
                 },
                 [version](const QV_ABObj_Constructor& d) {
                   const auto& l = As<QV_LightningGN>(d);
                   EXPECT_EQ(l.levels.Value(), 4u);
                   EXPECT_FLOAT_EQ(l.taper.ScaledValue(), 0.5f);
                   EXPECT_EQ(l.glowWidth.Value(), 40u);
                   EXPECT_EQ(l.endPoint.Value().y, 500.f);
                   if (version == 1) {
                     EXPECT_EQ(l.timeline->objectFadeIn.Value(), 2u);
                     EXPECT_EQ(l.timeline->minShownTime.Value(), 40u);
                     EXPECT_EQ(l.timeline->maxHiddenTime.Value(), 90u);
                     EXPECT_EQ(l.timeline->appearanceMode.Value(), 1);
                   }
                 }});
  }
  return r;
}

std::vector<uint8_t> Document(const std::vector<Record>& records) {
  return fixtures::RecordDocument(u"Generators", records);
}

class GeneratorDocumentTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterAllClasses(); }
};

TEST_F(GeneratorDocumentTest, EveryClassAndVersionReadsItsFields) {
  const auto records = Records();
  // All records go into one document, so a reader that takes too many or too few bytes for one
  // record also upsets those after it.
  const SceneDocument doc = LoadSceneDocument(ByteBlock::Copy(Document(records)));
  const auto& objects = doc.root->slides[0]->objectDescriptions;
  // Stops the test on a size mismatch, since the loop indexes both lists by the same position and
  // relies on the objects keeping the order of the records.
  ASSERT_EQ(objects.size(), records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(records[i].what);
    ASSERT_NE(objects[i], nullptr);
    EXPECT_EQ(objects[i]->name, u"Gen");
    records[i].check(*objects[i]);
  }
}

TEST_F(GeneratorDocumentTest, EveryRecordRoundTripsByteForByte) {
  for (const Record& record : Records()) {
    SCOPED_TRACE(record.what);
    // Each record gets a document of its own, so a mismatch points to one class and version.
    // Version 1 records are included, so values that were converted into timeline settings must
    // still lead back to the old bytes.
    fixtures::ExpectRoundTrip(Document({record}), "generators/roundtrip");
  }
}

// ---- Lightning ----

std::vector<float> Xs(const BoltStroke& s) {
  // Takes the points of this stroke only. Branches hang off the points and are not followed.
  std::vector<float> x;
  for (const auto& p : s.points) x.push_back(p.position.x);
  return x;
}

TEST(LightningShape, StraightCasesGiveTheExpectedPointsAndMeshCounts) {
  struct Case {
    uint32_t levels;
    std::vector<float> x;
    std::vector<float> reach;
    uint32_t mesh0, mesh1, mesh2;
  };
  // The bolt runs from x 0 to 300, yet its last point falls short of the end, at 201 or 250.5.
  // Reach goes by point number, not distance: four points give 1, 2/3, 1/3 and 0. The mesh counts
  // follow the segments: three segments give 5, 3 and 2, and one gives 3, 1 and 2.
  const Case cases[] = {
      {0, {0, 201}, {1, 0}, 3, 1, 2},
      {1, {0, 100.5f, 199.5f, 250.5f}, {1, 2.0f / 3, 1.0f / 3, 0}, 5, 3, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.levels);
    QV_LightningGN l;
    l.levels.SetValue(c.levels);
    l.jaggedness.SetValue(77);  // jaggedness only matters with subdivision
    // One level does subdivide, so jaggedness must be zero here for the points to stay on the line
    // and y to stay 0.
    if (c.levels == 1) l.jaggedness.SetValue(0);
    l.startPoint.SetValue({0, 0, 0});
    l.endPoint.SetValue({300, 0, 0});
    l.coreWidth.SetValue(4);
    l.glowWidth.SetValue(20);
    l.timeline->appearanceMode.SetValue(0);
    // The points have to exist before BuildBolt turns them into quads, and MakeMeshes comes before
    // it to provide the three meshes whose counts are read.
    l.GenerateBolt();
    const auto x = Xs(l.bolt);
    ASSERT_EQ(x.size(), c.x.size());
    for (size_t i = 0; i < x.size(); ++i) {
      EXPECT_NEAR(x[i], c.x[i], 1e-3);
      EXPECT_NEAR(l.bolt.points[i].reach, c.reach[i], 1e-6);
      EXPECT_FLOAT_EQ(l.bolt.points[i].width, 1.0f);
      EXPECT_EQ(l.bolt.points[i].position.y, 0.0f);
    }
    SceneContext scene;
    l.MakeMeshes(3);
    l.BuildBolt(scene);
    EXPECT_EQ(l.MeshCount(0), c.mesh0);
    EXPECT_EQ(l.MeshCount(1), c.mesh1);
    EXPECT_EQ(l.MeshCount(2), c.mesh2);
  }
}

TEST(LightningShape, FullTaperNarrowsEveryStrokeToAPoint) {
  QV_LightningGN l;
  l.levels.SetValue(3);
  l.jaggedness.SetValue(60);
  // The taper is a percentage, so 100 takes the width all the way down to 0 at the last point,
  // branches included.
  l.taper.SetValue(100);
  l.branches1.SetValue(2);
  l.branchLength.SetValue(50);
  l.branchAngle.SetValue(30);
  l.endPoint.SetValue({0, 400, 0});
  l.GenerateBolt();
  // The check calls itself for each branch, which a lambda held in auto could not do by name,
  // hence std::function. A point without a branch has a null pointer and ends the descent there.
  std::function<void(const BoltStroke&)> check = [&](const BoltStroke& s) {
    EXPECT_EQ(s.points.back().width, 0.0f);
    for (const auto& p : s.points) {
      EXPECT_LE(p.width, 1.0f);
      if (p.branch) check(*p.branch);
    }
  };
  check(l.bolt);
}

TEST(LightningShape, SeededShapeRepeatsAndRandomShapeDoesNot) {
  // Generates twice on the same object and returns both results, so the seeded case shows that a
  // second call starts the sequence over instead of carrying on from where the first stopped.
  auto shape = [](int32_t randomShape) {
    QV_LightningGN l;
    l.levels.SetValue(4);
    l.jaggedness.SetValue(80);
    l.seed.SetValue(1234);
    l.randomShape.SetValue(randomShape);
    l.branches1.SetValue(3);
    l.branches2.SetValue(2);
    l.branches3.SetValue(2);
    l.branchLength.SetValue(60);
    l.branchAngle.SetValue(40);
    l.endPoint.SetValue({200, 500, 0});
    l.GenerateBolt();
    const auto first = Xs(l.bolt);
    const BoltCounts counts = CountBolt(l.bolt);
    l.GenerateBolt();
    return std::make_tuple(first, Xs(l.bolt), counts);
  };
  // Puts the shared random generator in a known state, so the test does not depend on what ran
  // before it.
  CrtSrand(5);
  const auto [a1, a2, seededCounts] = shape(0);
  EXPECT_EQ(a1, a2);
  EXPECT_GT(seededCounts.strokes, 1u);  // the branches were built
  const auto [b1, b2, randomCounts] = shape(1);
  EXPECT_NE(b1, b2);
  (void)randomCounts;
}

// The largest stored numbers must neither run on without end nor exhaust memory. Returning from
// GenerateBolt is half of the test; the other half is that the main stroke has at most 2 * 1025 =
// 2050 points.
TEST(LightningShape, HugeStoredCountsStayBounded) {
  QV_LightningGN l;
  l.levels.SetValue(0xFFFFFFFFu);
  l.branches1.SetValue(0xFFFFFFFFu);
  l.branches2.SetValue(0xFFFFFFFFu);
  l.branches3.SetValue(0xFFFFFFFFu);
  l.branchLength.SetValue(50);
  l.endPoint.SetValue({100, 100, 0});
  l.GenerateBolt();
  EXPECT_LE(l.bolt.points.size(), 2u * 1025u);
}

TEST(LightningBrightness, FadeInRampAndSteadyShow) {
  QV_LightningGN l;
  // Shown with flicker 0: steady.
  l.timeline->appearanceMode.SetValue(0);
  l.timeline->Advance(1);
  EXPECT_EQ(l.timeline->CurrentStateCode(), 0);
  for (float t : {0.0f, 0.37f, 5.0f}) {
    // The update time is set by hand to show that a bolt in its steady state does not vary with
    // the clock.
    l.lastUpdateTime = t;
    EXPECT_FLOAT_EQ(l.BoltBrightness(0.3f), 1.0f);
  }
}

TEST(LightningBrightness, HalfwayThroughTheFadeInTheStrikeHasLitHalfTheBolt) {
  QV_LightningGN l;
  QV_TimeLineControl& t = *l.timeline;
  t.appearanceMode.SetValue(1);
  // Equal shortest and longest times leave no range to draw from, so the moment at which the
  // fade-in starts is fixed.
  for (auto* p : {&t.minHiddenTime, &t.maxHiddenTime, &t.minShownTime, &t.maxShownTime}) p->SetValue(100);
  t.objectFadeIn.SetValue(100);
  t.ResetTime();
  // Hidden for 1 s, then the 1 s fade-in: stop halfway through it.
  for (int ms = 0; ms < 3000 && !(t.CurrentStateCode() == 2 && t.CurrentOpacity() >= 0.5f); ++ms) {
    // Advance takes the absolute time, not a step. One millisecond changes the opacity by 0.001
    // during a fade of one second, so the loop stops well within the tolerance of 0.002 checked
    // below. The limit of 3000 only keeps a broken timeline from looping forever.
    t.Advance(0.001f * static_cast<float>(ms));
  }
  ASSERT_EQ(t.CurrentStateCode(), 2);
  ASSERT_NEAR(t.CurrentOpacity(), 0.5f, 2e-3f);
  // Reach 1 is the start point, 0 the end: the lit part is the first half,
  // ending in a ramp a third of the bolt long.
  const struct {
    float reach, brightness;
  } kCases[] = {{1.0f, 1.0f}, {0.75f, 1.0f}, {0.51f, 1.0f}, {0.4f, 0.702f}, {0.3f, 0.402f}, {0.166f, 0.0f}};
  // The ramp has slope 3 and starts at reach 0.5. Reach 0.4 lies 0.1 past it and gives 1 - 0.3 =
  // 0.7; reach 0.166 lies about a third past it and gives 0.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.reach);
    EXPECT_NEAR(l.BoltBrightness(c.reach), c.brightness, 0.01f);
  }
  // Beyond the ramp the bolt is dark (the colour clamps the negative value).
  EXPECT_LT(l.BoltBrightness(0.05f), 0.0f);
}

// ---- Radial rays ----

TEST(RadialRays, EqualRaysAreEvenlySpacedAndSwingStaysInItsAmplitude) {
  QV_RadialRays r;
  r.rayCount.SetValue(12);
  r.rayLength.SetValue(200);
  r.rayWidth.SetValue(10);
  r.position.SetValue({300, 300, 0});
  r.timeline->appearanceMode.SetValue(0);
  r.timeline->clockMode.SetValue(1);
  // One mesh is made before the rays are built; the quads are then read from its staged list, one
  // for each ray in order.
  r.MakeMeshes(1);
  SceneContext scene;
  r.BuildRays(scene);
  ASSERT_EQ(r.MeshCount(0), 12u);
  for (uint32_t i = 0; i < 12; ++i) {
    const QuadPCT& q = r.staged[0][i];
    // The far end's midpoint lies on the ray.
    const float fx = (q.v[2].x + q.v[3].x) / 2 - 300, fy = (q.v[2].y + q.v[3].y) / 2 - 300;
    const float angle = std::atan2(fy, fx);
    const float expected = static_cast<float>(i) * 2 * 3.14159265f / 12;
    // The remainder removes whole turns. Ray 9 is expected at 270 degrees but atan2 gives -90, and
    // the difference of a full turn has to count as zero.
    EXPECT_NEAR(std::remainder(angle - expected, 2 * 3.14159265f), 0, 1e-4) << i;
    EXPECT_NEAR(std::hypot(fx, fy), 200, 1e-2);
  }
  r.turnMode.SetValue(2);
  r.swingAmplitude.SetValue(25);  // 0.5 rad
  r.turnSpeed.SetValue(100);
  auto live = r.CreateLiveObject(scene);
  auto& object = static_cast<QV_ParticlesObj&>(*live);
  // The turn angle is read from the description that the live object holds, not from r. Both
  // references depend on live and must not outlast it.
  auto& swinging = static_cast<QV_RadialRays&>(object.Description());
  // The limits start beyond the swing on the wrong sides, so the first angle replaces both.
  float lo = 1, hi = -1;
  for (int i = 1; i < 400; ++i) {
    swinging.UpdateBrush(scene, 0.05f * static_cast<float>(i), object);
    const float turnAngle = swinging.turnAngle;
    lo = std::min(lo, turnAngle);
    hi = std::max(hi, turnAngle);
  }
  EXPECT_NEAR(lo, -0.5f, 0.01f);
  EXPECT_NEAR(hi, 0.5f, 0.01f);
}

// ---- Smoke ----

TEST(Smoke, WarmUpGivesAboutLifeTimesRateAndHiddenSmokeEmitsNothing) {
  QV_Smoke s;
  s.lifeTime.SetValue(100);  // 4 s
  s.rate.SetValue(10);
  s.emitSize.SetValue(50);
  s.emitSector.SetValue(90);  // straight up
  s.timeline->appearanceMode.SetValue(0);
  // 100 steps of 0.05 s make 5 s, longer than the 4 s life, so old puffs are already dying as new
  // ones come. The number settles at 10 a second times 4 s = 40.
  for (int i = 0; i < 100; ++i) s.StepEmitter(0.05f);
  EXPECT_NEAR(static_cast<double>(s.particles.size()), 40.0, 2.0);
  for (const auto& p : s.particles) {
    EXPECT_GE(p.size, 0.5f);
    EXPECT_LE(p.size, 1.5f + 1e-4f);
  }
  // Hidden: nothing new, the old puffs go on and die out.
  s.timeline->appearanceMode.SetValue(1);
  s.timeline->ResetTime();
  ASSERT_EQ(s.Opacity(), 0.0f);
  // Comparing the last puff before and after works because nothing is added behind it while the
  // smoke is hidden; y falls as the puff rises.
  const float y0 = s.particles.back().position.y;
  s.StepEmitter(0.1f);
  EXPECT_LT(s.particles.back().position.y, y0);
  // Another 5 s outlasts the life of even the youngest puff.
  for (int i = 0; i < 100; ++i) s.StepEmitter(0.05f);
  EXPECT_TRUE(s.particles.empty());
}

// ---- Brushes ----

// A puff's modifiers apply in their order every step: it moves with its
// velocity and acceleration, grows, fades in while more than b seconds of
// life are left and out once fewer are, and its axes turn counterclockwise
// on screen terms (x towards y) by a degrees a second, staying at right angles.
TEST(Smoke, APuffStepsThroughItsModifiers) {
  using Op = EmittedParticle::Op;
  struct Case {
    const char* name;
    EmittedParticle::Modifiers modifiers;
    float lifeLeft;
    float dt;
    int steps;
    D3DXVECTOR3 position, axisU;
    float size, alpha;
  };
  // Steps times dt is one second in every case, so the rates can be read directly as results:
  // growing by 4 takes the starting size 100 to 104. The life of 5 s stays well away from the
  // limits of 1 and 8, so no fade changes sides halfway. Alpha may pass 1, as the 1.5 shows.
  const Case cases[] = {
      {"move", {{Op::kMove}}, 5, 0.5f, 2, {100, -180, 0}, {1, 0, 0}, 100, 1},
      {"grow", {{Op::kGrow, 4}}, 5, 0.25f, 4, {0, 0, 0}, {1, 0, 0}, 104, 1},
      {"fade in while life is long", {{Op::kFadeIn, 0.5f, 1}}, 5, 0.5f, 2, {0, 0, 0}, {1, 0, 0}, 100, 1.5f},
      {"no fade in near the end", {{Op::kFadeIn, 0.5f, 8}}, 5, 0.5f, 2, {0, 0, 0}, {1, 0, 0}, 100, 1},
      {"fade out near the end", {{Op::kFadeOut, 0.4f, 8}}, 5, 0.5f, 2, {0, 0, 0}, {1, 0, 0}, 100, 0.6f},
      {"quarter turn", {{Op::kSpin, 90}}, 5, 0.5f, 2, {0, 0, 0}, {0, 1, 0}, 100, 1},
      {"turn back", {{Op::kSpin, -45}}, 5, 1, 1, {0, 0, 0}, {0.70710678f, -0.70710678f, 0}, 100, 1},
      {"all in order", {{Op::kMove}, {Op::kGrow, 2}, {Op::kSpin, 180}}, 5, 0.5f, 2, {100, -180, 0}, {-1, 0, 0}, 102, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EmittedParticle p;
    p.velocity = {100, -200, 0};
    // The acceleration needs its half-square term: y is -200 + 40 / 2 = -180 after one second.
    // Adding only velocity times dt in two half-second steps would give -190 or -170, depending on
    // which is updated first.
    p.acceleration = {0, 40, 0};
    p.lifeLeft = c.lifeLeft;
    p.modifiers = c.modifiers;
    for (int i = 0; i < c.steps; ++i) p.Step(c.dt);
    EXPECT_NEAR(p.position.x, c.position.x, 1e-3f);
    EXPECT_NEAR(p.position.y, c.position.y, 1e-3f);
    EXPECT_NEAR(p.axisU.x, c.axisU.x, 1e-5f);
    EXPECT_NEAR(p.axisU.y, c.axisU.y, 1e-5f);
    // The second axis stays a quarter turn ahead of the first.
    EXPECT_NEAR(p.axisV.x, -c.axisU.y, 1e-5f);
    EXPECT_NEAR(p.axisV.y, c.axisU.x, 1e-5f);
    EXPECT_FLOAT_EQ(p.size, c.size);
    EXPECT_FLOAT_EQ(p.alpha, c.alpha);
  }
}

TEST(Bling, DabsGrowForTheFadeInAndShrinkForTheFadeOut) {
  QV_Bling b;
  b.fadeInTime.SetValue(50);
  b.fadeOutTime.SetValue(150);
  BrushPoint p;
  // BuildLife prepares the point for its fades and returns the whole life, here 0.5 s + 1.5 s = 2
  // s, so it must run before the point is stepped.
  EXPECT_FLOAT_EQ(b.BuildLife(p), 2.0f);
  float peakTime = 0, peak = 0;
  for (int i = 1; i <= 200; ++i) {
    const bool alive = StepPoint(p, 0.01f);
    // Only a strictly larger size moves the peak, so peakTime is the first moment at which the
    // full size is reached.
    if (p.Size() > peak) peak = p.Size(), peakTime = 0.01f * static_cast<float>(i);
    if (!alive) {
      EXPECT_NEAR(0.01f * static_cast<float>(i), 2.0f, 0.015f);
      break;
    }
  }
  EXPECT_NEAR(peakTime, 0.5f, 0.02f);
  EXPECT_NEAR(peak, 1.0f, 0.03f);
  EXPECT_NEAR(p.Size(), 0.0f, 0.03f);
}

TEST(Bling, NoFadesShowsFullSizeDabs) {
  QV_Bling b;
  BrushPoint p;
  // A life of 0 means no limit, not an instant end: the point is still alive after a full second.
  EXPECT_EQ(b.BuildLife(p), 0.0f);
  EXPECT_EQ(p.Size(), 1.0f);
  EXPECT_TRUE(StepPoint(p, 1.0f));
}

TEST(CustomAirBrush, ThreeFramesOfATenthEachCycleATenthApart) {
  QV_CustomAirBrush b;
  b.frameSpeed.SetValue(100);
  SceneContext scene;
  auto live = b.CreateLiveObject(scene);
  auto& object = static_cast<QV_ParticlesObj&>(*live);
  auto& playing = static_cast<QV_CustomAirBrush&>(object.Description());
  // The frames are put in after the live object exists, because its description is the one that
  // plays them. They stay empty, as only their number and durations matter here.
  playing.dabFrames.frames.resize(3);
  playing.dabFrames.durations = {0.1f, 0.1f, 0.1f};
  std::vector<uint32_t> order;
  std::vector<float> switches;
  for (int i = 1; i <= 100; ++i) {
    const float time = 0.01f * static_cast<float>(i);
    const uint32_t before = playing.dabFrames.current;
    playing.UpdateBrush(scene, time, object);
    if (playing.dabFrames.current != before) {
      order.push_back(playing.dabFrames.current);
      switches.push_back(time);
    }
  }
  ASSERT_GE(order.size(), 6u);
  const std::vector<uint32_t> expected = {1, 2, 0, 1, 2, 0};
  EXPECT_EQ(std::vector<uint32_t>(order.begin(), order.begin() + 6), expected);
  // A frame is shown for its 0.1 s (the switch comes on the first update past it).
  for (size_t i = 1; i < switches.size(); ++i) EXPECT_NEAR(switches[i] - switches[i - 1], 0.105f, 0.0151f);
}

TEST(TwinklingStars, RestsAtTheBaseSizeAndFlickersBrieflyAboveIt) {
  // A fixed seed makes the share of flickers the same on every run, which a tolerance of 0.06 over
  // a random sample needs.
  CrtSrand(1);
  BrushPoint p;
  p.Size() = 0.8f;
  PTwinkle twinkle(1, 0.8f);
  int switchesSeen = 0, flickers = 0;
  float sinceSwitch = 0;
  bool flickering = false;
  for (int i = 0; i < 20000; ++i) {
    ASSERT_TRUE(twinkle.Step(0.01f, p));
    ASSERT_GE(p.Size(), 0.8f - 1e-6f);
    ASSERT_LE(p.Size(), 1.2f + 1e-6f);
    sinceSwitch += 0.01f;
    // The timer is set back to zero at a switch, so the exact comparison is how the test notices
    // one.
    if (twinkle.timer == 0.0f) {
      // A switch: a flicker lasts just over 0.2 s, a rest 0.2 to 2.5 s.
      if (switchesSeen > 0) {
        // flickering still describes the stretch that has just ended, so the duration must be
        // checked before the flag is updated below. The first stretch is skipped because no switch
        // was seen at its start.
        EXPECT_GE(sinceSwitch, flickering ? 0.2f : 0.19f);
        EXPECT_LE(sinceSwitch, flickering ? 0.22f : 2.52f);
      }
      ++switchesSeen;
      flickering = p.Size() > 0.8f;
      flickers += flickering ? 1 : 0;
      sinceSwitch = 0;
    }
  }
  // The loop covers 200 s, enough for the ratio below to mean something; the check also rules out
  // a division by zero.
  ASSERT_GT(switchesSeen, 100);
  // One switch in three flickers.
  EXPECT_NEAR(static_cast<double>(flickers) / switchesSeen, 1.0 / 3.0, 0.06);
}

TEST(StaticAnimation, ReverseCountsFramesDown) {
  QV_StaticAnimation a;
  a.reverse.SetValue(1);
  a.playSpeed.SetValue(100);
  PictureFrames f;
  f.frames.resize(3);
  f.durations = {0.1f, 0.1f, 0.1f};
  SceneContext scene;
  auto live = a.CreateLiveObject(scene);
  auto& object = static_cast<QV_ParticlesObj&>(*live);
  auto& playing = static_cast<QV_StaticAnimation&>(object.Description());
  // One picture with three frames is given to the live description, which starts at frame 0.
  playing.pictureFrames = {f};
  std::vector<uint32_t> seen;
  for (int i = 1; i <= 40; ++i) {
    playing.UpdateBrush(scene, 0.025f * static_cast<float>(i), object);
    const uint32_t current = playing.pictureFrames[0].current;
    // Only changes are recorded, so the four or so updates within each 0.1 s frame count once.
    // Going down from frame 0 wraps to the last one, which gives 0, 2, 1, 0, 2.
    if (seen.empty() || seen.back() != current) seen.push_back(current);
  }
  ASSERT_GE(seen.size(), 5u);
  const std::vector<uint32_t> expected = {0, 2, 1, 0, 2};
  EXPECT_EQ(std::vector<uint32_t>(seen.begin(), seen.begin() + 5), expected);
}

// ---- Arc and explosion ----

TEST(Arc, OneSegmentOrNoJitterIsStraight) {
  // Two separate ways to a straight arc: a single segment has no inner joint for the jitter of 50
  // to move, and six segments without jitter have nothing to move them.
  for (auto [count, jitter] : {std::pair{1u, 50u}, std::pair{6u, 0u}}) {
    QV_DischargeFXConstructor d;
    d.start.SetValue({10, 10, 0});
    d.end.SetValue({310, 410, 0});
    d.jitter.SetValue(jitter);
    const auto arc = d.NewShape(count);
    ASSERT_EQ(arc.size(), count);
    for (const auto& s : arc) {
      // The arc spans 300 by 400, which is 500 long, so the direction is 0.6, 0.8. Six segments
      // are each 500 / 6, about 83.3 long.
      EXPECT_NEAR(s.direction.x, 0.6f, 1e-5);
      EXPECT_NEAR(s.direction.y, 0.8f, 1e-5);
      EXPECT_NEAR(s.length, 500.0f / static_cast<float>(count), 1e-3);
    }
    const auto& last = arc.back();
    // A segment is stored by its centre, so half its length along the direction must land on the
    // end point.
    EXPECT_NEAR(last.centre.x + last.direction.x * last.length / 2, 310, 1e-3);
  }
}

TEST(Explosion, SeededOffsetsRepeat) {
  // Builds a new object on each call, so that equal results come from the seed alone and not from
  // leftover state.
  auto offsets = [] {
    QV_ExplosionConstructor e;
    e.seed.SetValue(42);
    std::vector<float> v;
    for (int i = 0; i < 4; ++i) {
      e.NextShift();
      v.push_back(e.nextShift[0]);
      v.push_back(e.nextShift[1]);
    }
    return v;
  };
  const auto a = offsets();
  EXPECT_EQ(a, offsets());
  // Entries 0 and 2 are the same component of the first and second shift. Without this check a
  // shift that never changed would pass as repeating.
  EXPECT_NE(a[0], a[2]);
}

TEST(Text, AlignmentFlags) {
  QV_StaticTextConstructor t;
  t.horizontalAlign.SetValue(1);
  t.verticalAlign.SetValue(1);
  // These are the Win32 DrawText bits: 1 and 4 centre the text across and down, 2 and 8 place it
  // at the right and the bottom. Each alignment adds one bit of its own, so the two settings
  // combine freely.
  EXPECT_EQ(t.DrawTextFlags(), 0x1u | 0x4u);
  t.horizontalAlign.SetValue(2);
  t.verticalAlign.SetValue(2);
  EXPECT_EQ(t.DrawTextFlags(), 0x2u | 0x8u);
}

}  // namespace
}  // namespace lumen
