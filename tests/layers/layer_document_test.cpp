// Stored forms of every special layer class and version: written, read back
// through the layer registry and written again, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "catalog/class_catalog.h"
#include "document/class_registry.h"
#include "document/stream_visitors.h"
#include "layers/flame_light.h"
#include "layers/glass_ball_light.h"
#include "layers/lake_light.h"
#include "layers/matrix_code_light.h"
#include "layers/underwater_light.h"
#include "layers/water_ring_light.h"
#include "scene/scene_registries.h"

namespace lumen {
namespace {

// Saves layers to bytes, loads them back and checks that nothing stored is lost or altered. The
// version in a layer's HeadTag decides which fields its record holds, so it is set before writing
// and read back with the record. Variants supplies one filled layer per class and version to both
// the round trip test and the field test. Loading finds the class by name, so the registry must be
// filled before the first Read.
std::vector<uint8_t> Write(QV_2D_Light& layer) {
  QV_IOF_W out;
  {
    // The inner block ends the visitor's life before Take hands over the bytes.
    WriteVisitor w(out);
    VisitFixedRecord(w, "layer", layer);
  }
  return out.Take();
}

// Reads a record through the registry, by the class name it carries.
std::unique_ptr<QV_2D_Light> Read(const std::vector<uint8_t>& bytes) {
  QV_IOF_R in(bytes);
  ReadVisitor r(in);
  std::unique_ptr<QV_2D_Light> layer;
  // The layer's concrete type comes from the record, which is why callers cast the result before
  // they look at a class's own fields.
  VisitPolymorphic(r, "layer", LayerRegistry(), layer);
  return layer;
}

// Holds a function and not a layer, so each test gets its own untouched instance.
struct Variant {
  const char* name;
  int version;
  std::function<std::unique_ptr<QV_2D_Light>()> make;
};

// Takes the concrete type so that the builders can set fields first, then returns it as the base
// type the table needs. The version has to be in place before Write, which picks the fields by it.
template <class T>
std::unique_ptr<QV_2D_Light> WithVersion(std::unique_ptr<T> layer, int version) {
  layer->HeadTag().version = version;
  return layer;
}

std::vector<Variant> Variants() {
  // Values here and in the builders below are chosen to differ from the defaults, for example
  // brightness 70 against 15. A field that was dropped or left at its default can then be told
  // apart from one that was stored.
  auto flame = [](int version) {
    auto l = std::make_unique<QV_FlameLight>();
    l->fireOffset.SetValue(12);
    l->distortionOn.SetValue(0);
    l->strength.SetValue(40);
    l->fire.speed.SetValue(33);
    l->fire.brightness.SetValue(70);
    l->picture.Set({u"fireplace.jpg", 3});
    return WithVersion(std::move(l), version);
  };
  auto ball = [](int version) {
    auto l = std::make_unique<QV_GlassBallLight>();
    l->ballPosition.SetValue({-40, 25});
    l->ballSize.SetValue(80);
    l->gradientColor1.SetValue(0x00FF2010);
    l->animationMode.SetValue(2);
    l->shadowOn.SetValue(1);
    return WithVersion(std::move(l), version);
  };
  auto code = [](int version) {
    auto l = std::make_unique<QV_MatrixCodeLight>();
    l->cellSize.SetValue(12);
    l->headColor.SetValue(0x00C0FFC0);
    l->trailColor.SetValue(0x0000C000);
    l->transparency.SetValue(15);
    l->startMode.SetValue(1);
    return WithVersion(std::move(l), version);
  };
  auto under = [](int version, uint32_t storedSpeed) {
    auto l = std::make_unique<FakeUndervater>();
    l->underwater.amplitude.SetValue(70);
    // The effect holds half the number version 1 stores: 60 in the record is 30 here. Version 2
    // gets the same 30.
    l->underwater.speed.SetValue(storedSpeed >> 1);
    return WithVersion(std::move(l), version);
  };
  auto lake = [](int version) {
    auto l = std::make_unique<FakeLake2D>();
    l->lakeHeight.SetValue(10);
    l->tint.SetValue(0x00302010);
    l->reflectionDetail.SetValue(2);
    l->bumpName = u"lake bump";
    return WithVersion(std::move(l), version);
  };
  auto rings = [](int version) {
    auto l = std::make_unique<QV_WaterRingLight>();
    l->wholeScene.SetValue(1);
    l->damping.SetValue(70);
    l->dropRate.SetValue(45);
    return WithVersion(std::move(l), version);
  };
  // The order matters: RecordsReadTheFieldsTheirVersionStores picks entries 0, 1, 8 and 10 by
  // index, so a row inserted above them would hand it the wrong layer.
  return {{"QV_FlameLight", 2, [=] { return flame(2); }},
          {"QV_FlameLight", 1, [=] { return flame(1); }},
          {"QV_GlassBallLight", 1, [=] { return ball(1); }},
          {"QV_MatrixCodeLight", 2, [=] { return code(2); }},
          {"QV_MatrixCodeLight", 1, [=] { return code(1); }},
          {"FakeUndervater", 2, [=] { return under(2, 60); }},
          {"FakeUndervater", 1, [=] { return under(1, 60); }},
          {"FakeLake2D", 2, [=] { return lake(2); }},
          {"FakeLake2D", 1, [=] { return lake(1); }},
          {"QV_WaterRingLight", 2, [=] { return rings(2); }},
          {"QV_WaterRingLight", 1, [=] { return rings(1); }}};
}

class LayerDocuments : public ::testing::Test {
 protected:
  // Runs once, before the first test of the suite.
  static void SetUpTestSuite() { RegisterAllClasses(); }
};

TEST_F(LayerDocuments, EveryClassAndVersionRoundTripsByteForByte) {
  for (const Variant& variant : Variants()) {
    SCOPED_TRACE(std::string(variant.name) + " version " + std::to_string(variant.version));
    std::unique_ptr<QV_2D_Light> original = variant.make();
    const std::vector<uint8_t> bytes = Write(*original);
    std::unique_ptr<QV_2D_Light> read = Read(bytes);
    // Stops here on null, as the checks below dereference the layer.
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(ToUtf8(read->HeadTag().ClassName()), variant.name);
    EXPECT_EQ(read->HeadTag().version, variant.version);
    // Comparing bytes covers each stored field at once, but not the fields an old version leaves
    // out; the next test looks at those.
    EXPECT_EQ(Write(*read), bytes);
  }
}

TEST_F(LayerDocuments, RecordsReadTheFieldsTheirVersionStores) {
  std::vector<Variant> variants = Variants();
  // Flame 1: the fire's speed among the layer's fields, the fire's own record absent.
  auto flame1 = Read(Write(*variants[1].make()));
  auto* f = dynamic_cast<QV_FlameLight*>(flame1.get());
  // The pointer cast allows a plain test failure on a wrong class; the reference casts further
  // down throw instead.
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->fire.speed.Value(), 33u);
  EXPECT_EQ(f->fire.brightness.Value(), 15u);  // the default: not stored
  EXPECT_EQ(f->fireOffset.Value(), 12u);
  EXPECT_EQ(f->picture.Path(), u"fireplace.jpg");
  auto flame2 = Read(Write(*variants[0].make()));
  EXPECT_EQ(dynamic_cast<QV_FlameLight&>(*flame2).fire.brightness.Value(), 70u);
  // Code rain 1 has no glyph picture of its own.
  auto code1 = std::make_unique<QV_MatrixCodeLight>();
  code1->HeadTag().version = 1;
  code1->glyphPicture.Set({u"mine.png", 9});
  auto read = Read(Write(*code1));
  // 40 is the stamp a new layer starts with. The 9 set above was never written, so it can't come
  // back.
  EXPECT_EQ(dynamic_cast<QV_MatrixCodeLight&>(*read).glyphPicture.Stamp(), 40);
  // Underwater 1 stores twice the effect's speed.
  auto under = std::make_unique<FakeUndervater>();
  under->HeadTag().version = 1;
  under->underwater.speed.SetValue(20);
  auto under1 = Read(Write(*under));
  // Written as 40 and halved again on reading, so the round trip ends at 20.
  EXPECT_EQ(dynamic_cast<FakeUndervater&>(*under1).underwater.speed.Value(), 20u);
  // Lake 1 and water rings 1 keep their defaults but for the key and the whole-scene flag.
  auto lake1 = Read(Write(*variants[8].make()));
  // The builder set 10, but the record holds no lake height, so the default 25 remains.
  EXPECT_EQ(dynamic_cast<FakeLake2D&>(*lake1).lakeHeight.Value(), 25u);
  EXPECT_EQ(dynamic_cast<FakeLake2D&>(*lake1).bumpName, u"lake bump");
  auto rings1 = Read(Write(*variants[10].make()));
  // Likewise the default 50, not the builder's 70.
  EXPECT_EQ(dynamic_cast<QV_WaterRingLight&>(*rings1).damping.Value(), 50u);
  EXPECT_EQ(dynamic_cast<QV_WaterRingLight&>(*rings1).wholeScene.Value(), 1);
}

// Halving loses the lowest bit, so a record written from the effect's speed alone would come out
// as 60. The layer has to remember the stored number as well.
TEST_F(LayerDocuments, AnOddVersionOneUnderwaterSpeedIsWrittenBackAsStored) {
  // 61 halves to 30; the record still says 61 when written back.
  auto layer = std::make_unique<FakeUndervater>();
  layer->HeadTag().version = 1;
  layer->underwater.speed.SetValue(30);
  std::vector<uint8_t> bytes = Write(*layer);
  // The stored speed, 60, is the first value after the header: make it 61.
  const uint8_t sixty[4] = {60, 0, 0, 0};
  auto at = std::search(bytes.begin(), bytes.end(), sixty, sixty + 4);
  ASSERT_NE(at, bytes.end());
  *at = 61;
  auto read = Read(bytes);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(dynamic_cast<FakeUndervater&>(*read).underwater.speed.Value(), 30u);
  const std::vector<uint8_t> again = Write(*read);
  // Byte equality proves that the odd 61 came back and that nothing else in the record moved.
  EXPECT_EQ(again, bytes);
}

// A missing name would make every document that uses that layer unreadable, since loading goes
// through this lookup.
TEST_F(LayerDocuments, EveryLayerIsRegistered) {
  for (const char16_t* name : {u"QV_FlameLight", u"QV_GlassBallLight", u"QV_MatrixCodeLight", u"FakeUndervater",
                               u"FakeLake2D", u"QV_WaterRingLight"})
    EXPECT_NE(LayerRegistry().Find(name), nullptr) << ToUtf8(name);
}

}  // namespace
}  // namespace lumen
