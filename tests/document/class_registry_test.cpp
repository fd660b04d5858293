// Stored class names to factories: exact lookup and the version handed down.
#include <gtest/gtest.h>

#include "document/class_registry.h"
#include "document/stream_visitors.h"

namespace lumen {
namespace {

struct Shape : QV_IOF_Item {
  SectionTag& HeadTag() override { return tag; }
  void Persist(FieldVisitor& v) override { v.Int("size", size); }
  SectionTag tag{u"Shape", 1};
  int32_t size = 0;
};
struct Circle : Shape {};

std::vector<uint8_t> Record(const std::u16string& name, int32_t version, int32_t size) {
  QV_IOF_W w;
  w.WriteString(name);
  w.WriteInt(version);
  w.WriteInt(size);
  return w.Take();
}

TEST(ClassRegistry, LookupIsExactAndTheVersionReachesTheObject) {
  ClassRegistry<Shape> registry;
  registry.Register<Circle>(u"Circle");
  struct Case {
    std::u16string name;
    bool found;
  };
  const Case cases[] = {{u"Circle", true}, {u"circle", false}, {u"Circle ", false}, {u"", false}};
  for (const auto& c : cases) {
    auto bytes = Record(c.name, 9, 42);
    QV_IOF_R in(bytes);
    ReadVisitor reader(in);
    std::unique_ptr<Shape> shape;
    if (!c.found) {
      EXPECT_THROW(VisitPolymorphic(reader, nullptr, registry, shape), LoadError);
      continue;
    }
    VisitPolymorphic(reader, nullptr, registry, shape);
    ASSERT_NE(dynamic_cast<Circle*>(shape.get()), nullptr);
    EXPECT_EQ(shape->tag.version, 9);
    EXPECT_EQ(shape->size, 42);
    EXPECT_EQ(in.Remaining(), 0u);
  }
}

TEST(ClassRegistry, RegisteringAgainReplacesTheFactory) {
  ClassRegistry<Shape> registry;
  registry.Register<Shape>(u"Thing");
  registry.Register<Circle>(u"Thing");
  auto bytes = Record(u"Thing", 1, 0);
  QV_IOF_R in(bytes);
  ReadVisitor reader(in);
  std::unique_ptr<Shape> shape;
  VisitPolymorphic(reader, nullptr, registry, shape);
  EXPECT_NE(dynamic_cast<Circle*>(shape.get()), nullptr);
  EXPECT_EQ(registry.Names().size(), 1u);
}

}  // namespace
}  // namespace lumen
