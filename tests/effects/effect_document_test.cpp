// Stored forms of every effect class and version: composed from JSON, read,
// written back and dumped and composed again, byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "catalog/class_catalog.h"
#include "document/stream_visitors.h"
#include "effects/fire_fx.h"
#include "effects/move_fx.h"
#include "effects/radial_wave_fx.h"
#include "effects/waves_fx.h"
#include "scene/scene_document.h"
#include "scene/scene_registries.h"
#include "shell/tools/doc_tool.h"

namespace lumen {
namespace {

// Builds documents from the showcase JSON and checks that each layout survives the trip through
// the binary form. Variants edits copies of the showcase into older layouts, ComposeDocument turns
// them into bytes, and the tests either compare bytes after reading and writing or look at single
// fields of the loaded objects. The classes must be registered before a document is composed or
// read, which the fixture does once for the suite.
const std::filesystem::path kShowcase = std::filesystem::path(LUMEN_SOURCE_DIR) / "resources" / "showcase";

Json Showcase() {
  std::ifstream in(kShowcase / "effects.json");
  return Json::parse(in);
}

// The "fx" section of an effect record, wherever its bases put it.
Json& FxSection(Json& object) {
  // Steps down through the base sections until it meets "fx": a record holding "direction" yields
  // object["direction"]["fx"]. The result is a reference into the record, so callers edit the
  // document in place.
  for (const char* key : {"fx", "direction", "central", "pattern"})
    if (object.contains(key)) return key == std::string("fx") ? object[key] : FxSection(object[key]);
  throw std::runtime_error("no effect section");
}

// Every class at its current version, plus the older layouts: effect sections
// of versions 1 and 2, QV_MoveFX 1, QV_RadialWaveFX 1, QV_FireFX 1 and 2.
std::vector<Json> Variants() {
  // The order is fixed, because OlderRecordsReadTheirOwnFields picks by index: 0 is the showcase,
  // 1 and 2 hold effect sections of those versions, 3 the old move and radial wave records, 4 and
  // 5 fire records of versions 1 and 2. New variants belong at the end.
  std::vector<Json> documents;
  const Json showcase = Showcase();
  documents.push_back(showcase);
  for (int fxVersion : {1, 2}) {
    Json d = showcase;
    for (auto& slide : d["root"]["slides"]) {
      for (auto& object : slide["objectDescriptions"]) {
        Json& fx = FxSection(object);
        // A lower version number goes with removing the fields that layout lacks: quad and
        // auxValue are absent from both versions, scale from version 1 alone.
        fx["version"] = fxVersion;
        fx.erase("quad");
        fx.erase("auxValue");
        if (fxVersion < 2) fx.erase("scale");
      }
    }
    documents.push_back(d);
  }
  // Both old classes can share one document, since each record carries its own version; the other
  // records stay as they are.
  Json old = showcase;
  for (auto& slide : old["root"]["slides"]) {
    for (auto& object : slide["objectDescriptions"]) {
      const std::string cls = object["class"];
      if (cls == "QV_MoveFX") {
        object["version"] = 1;
        object.erase("returnAmount");
      } else if (cls == "QV_RadialWaveFX") {
        object["version"] = 1;
        for (const char* k : {"amplitude", "wavelength", "bgScale", "outward"}) object.erase(k);
      }
    }
  }
  documents.push_back(old);
  for (int fireVersion : {1, 2}) {
    Json d = showcase;
    for (auto& slide : d["root"]["slides"]) {
      for (auto& object : slide["objectDescriptions"]) {
        if (object["class"] != "QV_FireFX") continue;
        // These must be copies: object is replaced two lines below, and a reference into it would
        // lose the values still to be moved.
        const Json fields = object;
        const Json fx = fields["fx"];
        object = Json{{"class", "QV_FireFX"}, {"version", fireVersion}};
        // Version 2 keeps quad and auxValue beside the fire fields instead of in the effect
        // section. Version 1 gets neither, so its record holds just the section.
        if (fireVersion == 2) {
          object["quad"] = fx["quad"];
          for (const char* k : {"fireColor2", "fireColor1", "auxMode", "patternPicture", "noisePicture"})
            object[k] = fields[k];
          object["auxValue"] = fx["auxValue"];
          for (const char* k : {"density", "brightness", "patternScale"}) object[k] = fields[k];
        }
        // Both fire versions carry an effect section of version 2, which has a scale but no quad
        // and no auxValue.
        Json section = fields["fx"];
        section["version"] = 2;
        section.erase("quad");
        section.erase("auxValue");
        object["fx"] = section;
      }
    }
    documents.push_back(d);
  }
  return documents;
}

class EffectDocuments : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterAllClasses(); }
};

TEST_F(EffectDocuments, EveryClassAndVersionRoundTripsByteForByte) {
  const auto dir = std::filesystem::path(LUMEN_TEST_OUTPUT_DIR) / "effects" / "roundtrip";
  int n = 0;
  for (const Json& json : Variants()) {
    SCOPED_TRACE("variant " + std::to_string(n++));
    const std::vector<uint8_t> bytes = ComposeDocument(json, kShowcase);
    SceneDocument doc = LoadSceneDocument(ByteBlock::Copy(bytes));
    ASSERT_EQ(doc.root->slides.size(), json["root"]["slides"].size());
    // Writing back must not upgrade an old record: a version-1 record has to come out as version 1
    // again for the bytes to match.
    EXPECT_EQ(WriteSceneDocument(doc), bytes);
    // Emptied for each variant, so that files dumped by the one before cannot stand in for files
    // this dump failed to write.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const Json dumped = DumpDocument(ByteBlock::Copy(bytes), dir);
    // Composed against the dump directory, not the showcase, so the dump has to bring along the
    // files it names.
    EXPECT_EQ(ComposeDocument(dumped, dir), bytes);
  }
}

TEST_F(EffectDocuments, OlderRecordsReadTheirOwnFields) {
  const std::vector<Json> variants = Variants();
  // Returns the first object of the class in slide order, or null. The pointer leads into the
  // document, so the documents below are kept in named variables while their objects are examined.
  auto find = [](const SceneDocument& doc, const std::string& cls) -> const QV_ABObj_Constructor* {
    for (const auto& slide : doc.root->slides)
      for (const auto& object : slide->objectDescriptions)
        if (ToUtf8(std::u16string(const_cast<QV_ABObj_Constructor&>(*object).HeadTag().ClassName())) == cls)
          return object.get();
    return nullptr;
  };
  // Effect sections of version 1 keep the default scale and no quad.
  const SceneDocument v1 = LoadSceneDocument(ByteBlock::Copy(ComposeDocument(variants[1], kShowcase)));
  const auto* water = dynamic_cast<const QV_FX_Constructor*>(find(v1, "QV_WaterFX"));
  // The cast gives null both when no object was found and when it has another type, so one check
  // covers both.
  ASSERT_NE(water, nullptr);
  // The section lost its scale and quad, so 30 and 0 are defaults, while speed was left in the
  // record and reads back as 28.
  EXPECT_EQ(water->scale.Value(), 30u);
  EXPECT_EQ(water->speed.Value(), 28u);
  EXPECT_EQ(water->quad.corners[3].Value().x, 0.0f);
  // QV_MoveFX 1 sways back as far as forth.
  const SceneDocument old = LoadSceneDocument(ByteBlock::Copy(ComposeDocument(variants[3], kShowcase)));
  const auto* move = dynamic_cast<const QV_MoveFX*>(find(old, "QV_MoveFX"));
  ASSERT_NE(move, nullptr);
  // The record has no returnAmount, so the reader takes over amount. The scaled values are
  // compared too, since equal raw values with different factors would still sway unevenly.
  EXPECT_EQ(move->returnAmount.Value(), move->amount.Value());
  EXPECT_FLOAT_EQ(move->returnAmount.ScaledValue(), move->amount.ScaledValue());
  const auto* radial = dynamic_cast<const QV_RadialWaveFX*>(find(old, "QV_RadialWaveFX"));
  ASSERT_NE(radial, nullptr);
  EXPECT_EQ(radial->amplitude.Value(), 50u);  // the default
  // QV_FireFX 2 stores the quad among its own fields.
  const SceneDocument fire2 = LoadSceneDocument(ByteBlock::Copy(ComposeDocument(variants[5], kShowcase)));
  const auto* fire = dynamic_cast<const QV_FireFX*>(find(fire2, "QV_FireFX"));
  ASSERT_NE(fire, nullptr);
  // The section holds no quad here, so 670 can only come from the field beside it.
  EXPECT_EQ(fire->quad.corners[3].Value().x, 670.0f);
  EXPECT_EQ(fire->patternScale.Value(), 50u);
  const SceneDocument fire1 = LoadSceneDocument(ByteBlock::Copy(ComposeDocument(variants[4], kShowcase)));
  fire = dynamic_cast<const QV_FireFX*>(find(fire1, "QV_FireFX"));
  ASSERT_NE(fire, nullptr);
  // Set against the 50 that version 2 read above, 100 shows that the default was kept.
  EXPECT_EQ(fire->patternScale.Value(), 100u);  // a version-1 record stores none of its own fields
}

// The underwater effect is no scene object: its record is read and written
// on its own, as the underwater layer does.
TEST_F(EffectDocuments, UnderwaterRecordRoundTrips) {
  QV_UnderwaterFX original;
  original.amplitude.SetValue(77);
  original.wavelength.SetValue(12);
  original.speed.SetValue(30);
  original.maskName = u"Under";
  // The inner scope ends the visitor before Take collects the bytes.
  QV_IOF_W out;
  {
    WriteVisitor w(out);
    VisitFixedRecord(w, "underwater", original);
  }
  const std::vector<uint8_t> bytes = out.Take();
  QV_UnderwaterFX read;
  QV_IOF_R in(bytes);
  ReadVisitor r(in);
  VisitFixedRecord(r, "underwater", read);
  EXPECT_EQ(read.amplitude.Value(), 77u);
  EXPECT_EQ(read.wavelength.Value(), 12u);
  EXPECT_EQ(read.speed.Value(), 30u);
  EXPECT_EQ(read.maskId, original.maskId);
  QV_IOF_W again;
  {
    WriteVisitor w(again);
    VisitFixedRecord(w, "underwater", read);
  }
  // Covers the fields not compared one by one above, as far as the record stores them.
  EXPECT_EQ(again.Take(), bytes);
}

TEST_F(EffectDocuments, EveryMemberIsRegisteredButTheEmbeddedOne) {
  // The names are listed by hand, so a new effect class is checked here only once it is added.
  for (const char16_t* name :
       {u"QV_BackgroundCopy", u"QV_WavesFX", u"QV_LightFX", u"QV_LightFX_II", u"QV_PatternBrush", u"QV_PatternBrushC",
        u"QV_WaterFX", u"QV_MoveFX", u"QV_FireFX", u"QV_ExpandFX", u"QV_RadialWaveFX", u"QV_RotationFX",
        u"QV_WaterfallFX", u"QV_BendFX", u"QV_CloudFX"})
    EXPECT_NE(SceneObjectRegistry().Find(name), nullptr) << ToUtf8(name);
  EXPECT_EQ(SceneObjectRegistry().Find(u"QV_UnderwaterFX"), nullptr);
  EXPECT_EQ(SceneObjectRegistry().Find(u"QV_FX_Constructor"), nullptr);
}

}  // namespace
}  // namespace lumen
