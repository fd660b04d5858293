// The stored forms of the 3D object classes, written byte by byte from their
// layouts: every version of every section is read with its own fields,
// dumped to JSON and composed back, and written back from the loaded tree,
// byte for byte.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "catalog/class_catalog.h"
#include "objects3d/butterfly.h"
#include "objects3d/clock.h"
#include "objects3d/leaf_array.h"
#include "scene/document_round_trip.h"
#include "scene/fixture_writer.h"
#include "scene/scene_document.h"
#include "shell/tools/doc_tool.h"

namespace lumen {
namespace {

using Writer = fixtures::FixtureWriter;

// Selects the byte layout in Object and the expected class in EveryVersionReadsItsFields, so a new
// kind needs a case in both switches.
enum class Kind { kButterfly, kClock, kLeaves };

// One object record: the versions of its sections and the values it stores,
// all derived from its index so that no two records look alike.
struct ObjectRecord {
  Kind kind;
  int32_t ownVersion;          // the class's own section (the butterfly has 1 and 2)
  int32_t viewVersion;         // QV_ViewObjCtrl, 1 (no motionSpeed) or 2
  int32_t descriptionVersion;  // QV_ABObj_Constructor, 1 (no timeline) or 2
  // Runs from 0 to 15 in Records(). It is added to counts, stamps and times, so a value taken from
  // a neighbouring record shows up as a wrong number.
  uint32_t n;
  bool emptyRecords = false;  // leaves: no mesh or picture bytes
};

// Writes the timeline that a version 2 description carries. Mode 2 and the fourth time, 400 + n,
// are read back later; both differ from the defaults 0 and 100 expected without this section, so a
// skipped timeline is noticed.
void Timeline(Writer& w, uint32_t n) {
  w.Head(u"QV_TimeLineControl", 1);
  w.I(2);  // appearanceMode: schedule
  w.I(0);
  for (uint32_t t : {100 + n, 200 + n, 300 + n, 400 + n, 20 + n, 30 + n}) w.U(t);
  w.I(1);
  for (float f : {1.0f, 5.0f, 1.5f, 4.5f}) w.F(f);
}

void Description(Writer& w, const ObjectRecord& r, const std::u16string& name) {
  w.Head(u"QV_ABObj_Constructor", r.descriptionVersion);
  w.Str(name);
  if (r.descriptionVersion > 1) Timeline(w, r.n);
}

// One letter per record: n = 0 gives "object A", and n = 15, the last in Records(), gives "object
// P".
std::u16string NameOf(const ObjectRecord& r) { return u"object " + std::u16string(1, static_cast<char16_t>(u'A' + r.n)); }

// The integers are left, right, top, bottom and the rectangle's two extra values, in that order,
// followed by the fractions. The motion speed sits before the description, so a reader that
// mistakes the version looks for the description in the wrong place.
void View(Writer& w, const ObjectRecord& r) {
  w.Head(u"QV_ViewObjCtrl", r.viewVersion);
  for (int32_t e : {10 * static_cast<int32_t>(r.n), 700, -20, 500, 0, 0}) w.I(e);
  for (float f : {0.125f, 0.875f, 0.0f, 0.75f}) w.F(f);
  w.B(static_cast<uint8_t>(r.n % 2));
  if (r.viewVersion > 1) w.U(40 + r.n);
  Description(w, r, NameOf(r));
}

// Shared tail of the butterfly and the clock. The stamps start at 1000 and 2000 so that swapped
// links cannot pass: n = 3 gives 1003 for the texture and 2003 for the mesh.
void Object3D(Writer& w, const ObjectRecord& r, const std::u16string& texture, const std::u16string& mesh) {
  w.Head(u"QV_3D_Obj_Ctrl", 1);
  w.U(r.n);        // instanceCount
  w.U(60 + r.n);   // sizePercent
  w.Link(texture, 1000 + r.n);
  w.Link(mesh, 2000 + r.n);
  View(w, r);
}

// Gives 3 + n rising bytes, so the block is not empty even for n = 0 and its length differs
// between records: n = 12 gives 15 bytes.
std::vector<uint8_t> Bytes(uint32_t n, uint8_t first) {
  std::vector<uint8_t> b(3 + n);
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(first + i);
  return b;
}

// Writes the derived class's own fields first and then the base sections, each with its own head
// and version. This order is the stored layout, so it cannot be rearranged freely.
void Object(Writer& w, const ObjectRecord& r) {
  switch (r.kind) {
    case Kind::kButterfly:
      w.Head(u"QV_ButterflyConstructor", r.ownVersion);
      w.Link(u"body.png", r.n);
      w.Link(u"common_res.dll", 68);
      w.U(10 + r.n);  // auxValue1
      w.U(90 - r.n);  // auxValue2
      // Version 2 butterflies have n = 1, 4, 7 and 10, which gives 0.75, 1.5, 2.25 and 3.0. None
      // equals the default 1.0, so an ignored field cannot pass as a read one.
      if (r.ownVersion > 1) w.F(0.5f + 0.25f * static_cast<float>(r.n));
      Object3D(w, r, u"wing.png", u"common_res.dll");
      break;
    case Kind::kClock:
      w.Head(u"QV_ClockConstructor", r.ownVersion);
      for (int32_t e : {200, 600, 100, 500, 400 + static_cast<int32_t>(r.n), 300}) w.I(e);
      w.Link(u"hands.png", 72);
      Object3D(w, r, u"common_res.dll", u"clock.x");
      break;
    case Kind::kLeaves:
      w.Head(u"QV_3D_in_2D_array_Constructor", r.ownVersion);
      w.Str(u"leading " + NameOf(r));  // the base section's name wins
      w.U(r.n);
      w.Resource(0, u"", r.emptyRecords ? std::vector<uint8_t>{} : Bytes(r.n, 'x'), u"leaf.x");
      w.Resource(r.n, u"common_res.dll", r.emptyRecords ? std::vector<uint8_t>{} : Bytes(r.n, 0x89), u"leaf.png");
      for (uint32_t u : {40 + r.n, 50 + r.n, 60 + r.n, 70 + r.n, 80 + r.n}) w.U(u);
      // With n from 12 to 15 this is 1080 to 1350, beyond a full turn. The number has to come back
      // unreduced, while the vectors are those of 0, 90, 180 and 270 degrees.
      w.U(90 * r.n);  // driftAngle
      Description(w, r, NameOf(r));
      break;
  }
}

// Two view versions by two description versions, with two butterflies and a clock for each pair,
// make 12 records, and the leaves add 4. Because n++ runs on through both loops, a record's n
// equals its index.
std::vector<ObjectRecord> Records() {
  std::vector<ObjectRecord> records;
  uint32_t n = 0;
  for (int32_t view = 1; view <= 2; ++view) {
    for (int32_t description = 1; description <= 2; ++description) {
      for (int32_t butterfly = 1; butterfly <= 2; ++butterfly)
        records.push_back({Kind::kButterfly, butterfly, view, description, n++});
      records.push_back({Kind::kClock, 1, view, description, n++});
    }
  }
  for (int32_t description = 1; description <= 2; ++description) {
    // The leaves have no view section, so the view version given here does not reach the bytes.
    records.push_back({Kind::kLeaves, 1, 2, description, n++});
    records.push_back({Kind::kLeaves, 1, 2, description, n++, true});
  }
  return records;
}

// Wraps the records into a complete document. The count before the objects must match the records
// written, and the zero counts after them cannot be dropped, or what follows would be read from
// the wrong place.
std::vector<uint8_t> ObjectDocument(const std::vector<ObjectRecord>& records) {
  Writer w;
  w.OneSlideHead(u"Objects");
  w.I(static_cast<int32_t>(records.size()));
  for (const auto& r : records) Object(w, r);
  w.I(0);  // sounds
  w.I(0);  // background music
  w.Head(u"QV_DocResManager", 3);
  for (int map = 0; map < 4; ++map) w.I(0);
  return w.out.Take();
}

class Objects3DDocumentTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterAllClasses(); }
};

// Takes the common base, so butterflies and clocks share these checks. The expected values repeat
// the arithmetic of Object3D and View and must change along with them.
void ExpectViewFields(const QV_3D_Obj_Ctrl& o, const ObjectRecord& r) {
  EXPECT_EQ(o.instanceCount.Value(), r.n);
  EXPECT_EQ(o.sizePercent.Value(), 60 + r.n);
  EXPECT_EQ(o.objectTexture.Stamp(), 1000 + r.n);
  EXPECT_EQ(o.objectMesh.Stamp(), 2000 + r.n);
  EXPECT_EQ(o.viewRect.left.Value(), 10 * static_cast<int32_t>(r.n));
  EXPECT_EQ(o.viewRect.top.Value(), -20);
  EXPECT_FLOAT_EQ(o.rightFraction, 0.875f);
  EXPECT_EQ(o.viewFlag, r.n % 2);
  // Before view version 2 the motion speed keeps the family's default.
  EXPECT_EQ(o.motionSpeed.Value(), r.viewVersion > 1 ? 40 + r.n : 50u);
}

// Loads all the records in one document and pairs objects[i] with records[i], relying on the
// stored order being kept. A section read too long or too short also upsets the records behind it.
TEST_F(Objects3DDocumentTest, EveryVersionReadsItsFields) {
  const auto records = Records();
  const SceneDocument doc = LoadSceneDocument(ByteBlock::Copy(ObjectDocument(records)));
  ASSERT_EQ(doc.root->slides.size(), 1u);
  const auto& objects = doc.root->slides[0]->objectDescriptions;
  ASSERT_EQ(objects.size(), records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    const ObjectRecord& r = records[i];
    SCOPED_TRACE("record " + std::to_string(i));
    const QV_ABObj_Constructor& object = *objects[i];
    EXPECT_EQ(object.name, NameOf(r));
    EXPECT_EQ(object.timeline->appearanceMode.Value(), r.descriptionVersion > 1 ? 2 : 0);
    EXPECT_EQ(object.timeline->maxShownTime.Value(), r.descriptionVersion > 1 ? 400 + r.n : 100u);
    switch (r.kind) {
      case Kind::kButterfly: {
        const auto* b = dynamic_cast<const QV_ButterflyConstructor*>(&object);
        ASSERT_NE(b, nullptr);
        ExpectViewFields(*b, r);
        EXPECT_EQ(b->bodyTexture.Key(), (LinkKey{u"body.png", r.n}));
        EXPECT_EQ(b->bodyMesh.Key(), (LinkKey{u"common_res.dll", 68}));
        EXPECT_EQ(b->auxValue1.Value(), 10 + r.n);
        EXPECT_EQ(b->auxValue2.Value(), 90 - r.n);
        // Version 1 has no wing scale: the default stays.
        EXPECT_FLOAT_EQ(b->wingScale, r.ownVersion > 1 ? 0.5f + 0.25f * static_cast<float>(r.n) : 1.0f);
        break;
      }
      case Kind::kClock: {
        const auto* c = dynamic_cast<const QV_ClockConstructor*>(&object);
        ASSERT_NE(c, nullptr);
        ExpectViewFields(*c, r);
        EXPECT_EQ(c->clockRect.left.Value(), 200);
        EXPECT_EQ(c->clockRect.bottom.Value(), 500);
        EXPECT_EQ(c->clockRect.fifth.Value(), 400 + static_cast<int32_t>(r.n));
        EXPECT_EQ(c->clockRect.sixth.Value(), 300);
        EXPECT_EQ(c->handsTexture.Key(), (LinkKey{u"hands.png", 72}));
        break;
      }
      case Kind::kLeaves: {
        const auto* l = dynamic_cast<const QV_3D_in_2D_array_Constructor*>(&object);
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->leadingName, u"leading " + NameOf(r));
        EXPECT_EQ(l->leafCount.Value(), r.n);
        EXPECT_EQ(l->meshRecord.data.size(), r.emptyRecords ? 0u : 3 + r.n);
        EXPECT_EQ(l->textureRecord.resourceId, static_cast<int32_t>(r.n));
        EXPECT_EQ(l->textureRecord.libraryName, u"common_res.dll");
        const LeafParams& p = l->parameters;
        EXPECT_EQ(p.leafSize.Value(), 40 + r.n);
        EXPECT_EQ(p.driftSpeed.Value(), 50 + r.n);
        EXPECT_EQ(p.driftSpread.Value(), 60 + r.n);
        EXPECT_EQ(p.wobbleRate.Value(), 70 + r.n);
        EXPECT_EQ(p.spinSpeed.Value(), 80 + r.n);
        EXPECT_EQ(p.direction.Value(), 90 * r.n);
        // The vectors follow the stored angle (a multiple of 90 degrees here).
        const float a = DegreesToRadians(static_cast<float>(90 * r.n));
        // Picture y grows downwards, hence the minus on the sine. For n = 13 the angle is 1170,
        // three turns and 90 degrees, so forward is (0, -1).
        EXPECT_NEAR(p.direction.forward.x, std::cos(a), 1e-5);
        EXPECT_NEAR(p.direction.forward.y, -std::sin(a), 1e-5);
        break;
      }
    }
  }
}

TEST_F(Objects3DDocumentTest, DocumentsRoundTripByteForByte) {
  const auto bytes = ObjectDocument(Records());
  const Json json = fixtures::ExpectRoundTrip(bytes, "objects3d/roundtrip");

  const std::string text = json.dump();
  // The byte comparison would hold whatever names the JSON used, so the field names are looked up
  // separately.
  for (const char* field : {"\"QV_3D_Obj_Ctrl\"", "\"instanceCount\"", "\"wingScale\"", "\"clockRect\"",
                            "\"handsTexture\"", "\"leadingName\"", "\"driftAngle\"", "\"meshRecord\""})
    EXPECT_NE(text.find(field), std::string::npos) << field;
}

TEST_F(Objects3DDocumentTest, EveryCutFailsWithTheMediaError) {
  fixtures::ExpectEveryCutFails(ObjectDocument(Records()));
}

}  // namespace
}  // namespace lumen
