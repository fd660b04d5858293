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
  // Names one unit short, one long or differing only in their last unit are other names; the
  // text ends at a stored zero, so what follows one is no part of the name.
  const Case cases[] = {{u"Circle", true},        {u"circle", false}, {u"Circle ", false}, {u"", false},
                        {u"Circl", false},        {u"CirclE", false}, {u"Circlf", false},  {u"Circles", false},
                        {u"Circl\u0165", false}, {std::u16string(u"Circle\0x", 8), true}};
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

// One reader goes through many records: the class name of each is looked up
// afresh, never taken over from the record before it, and an object keeps
// its own copy of a name that differs from its class's.
TEST(ClassRegistry, EachRecordOfAReaderIsLookedUpByItsOwnName) {
  ClassRegistry<Shape> registry;
  registry.Register<Circle>(u"Circle");
  registry.Register<Circle>(u"Round");
  struct Case {
    std::u16string second;   // the name of the record read after a "Round" one
    const char* refusal;     // null: it loads
  };
  const Case cases[] = {
      {u"Circle", nullptr},
      {std::u16string(u"Circle\0tail", 11), nullptr},  // a stored zero ends the name
      {u"", "unregistered class \"\""},
      {u"Circl", "unregistered class \"Circl\""},
      {u"Roun", "unregistered class \"Roun\""},
      {u"Rounded", "unregistered class \"Rounded\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.second));
    auto bytes = Record(u"Round", 3, 7);
    const auto second = Record(c.second, 5, 8);
    bytes.insert(bytes.end(), second.begin(), second.end());
    QV_IOF_R in(bytes);
    ReadVisitor reader(in);
    std::unique_ptr<Shape> first, next;
    VisitPolymorphic(reader, nullptr, registry, first);
    if (c.refusal) {
      try {
        VisitPolymorphic(reader, nullptr, registry, next);
        ADD_FAILURE() << "the second record loaded";
      } catch (const LoadError& e) {
        EXPECT_NE(e.Detail().find(c.refusal), std::string::npos) << e.Detail();
      }
    } else {
      VisitPolymorphic(reader, nullptr, registry, next);
      ASSERT_NE(next, nullptr);
      EXPECT_EQ(next->HeadTag().ClassName(), u"Circle");
      EXPECT_EQ(next->tag.version, 5);
      EXPECT_EQ(next->size, 8);
    }
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->HeadTag().ClassName(), u"Round");
    EXPECT_EQ(first->tag.version, 3);
    EXPECT_EQ(first->size, 7);
  }
}

// A name whose stored length runs past the data is refused, whatever came before.
TEST(ClassRegistry, ACutClassNameIsRefused) {
  ClassRegistry<Shape> registry;
  registry.Register<Circle>(u"Circle");
  auto bytes = Record(u"Circle", 1, 1);
  const auto second = Record(u"Circle", 1, 1);
  for (size_t cut = 1; cut < 4 + 2 * 6; ++cut) {
    auto cutBytes = bytes;
    cutBytes.insert(cutBytes.end(), second.begin(), second.begin() + static_cast<std::ptrdiff_t>(cut));
    QV_IOF_R in(cutBytes);
    ReadVisitor reader(in);
    std::unique_ptr<Shape> first, next;
    VisitPolymorphic(reader, nullptr, registry, first);
    EXPECT_THROW(VisitPolymorphic(reader, nullptr, registry, next), LoadError) << "cut at " << cut;
  }
}

// A stored name that differs from the class level's own is owned by the
// tag: copies keep their own, and going back to the literal drops it.
TEST(SectionTag, CopiesKeepTheirOwnStoredName) {
  auto stored = std::make_unique<SectionTag>(u"Circle", 2);
  stored->SetClassName(u"Round");
  SectionTag copy(*stored);
  SectionTag assigned(u"Other", 1);
  assigned = *stored;
  stored.reset();
  EXPECT_EQ(copy.ClassName(), u"Round");
  EXPECT_EQ(assigned.ClassName(), u"Round");
  EXPECT_EQ(assigned.version, 2);
  copy.SetClassName(u"Circle");
  EXPECT_EQ(copy.ClassName(), u"Circle");
  assigned = copy;
  EXPECT_EQ(assigned.ClassName(), u"Circle");
}

// Only a name of the very same units is the class level's own; any other,
// however close, is kept, and going back to the own name drops it.
TEST(SectionTag, OnlyTheSameUnitsAreTheClassLevelsOwnName) {
  const std::u16string_view cases[] = {u"Circl", u"Circles", u"CirclE", u"Circl\u0165", u"\u0143ircle", u"C"};
  for (std::u16string_view name : cases) {
    SectionTag tag(u"Circle", 1);
    tag.SetClassName(name);
    EXPECT_EQ(tag.ClassName(), name) << ToUtf8(name);
    const SectionTag copy(tag);
    EXPECT_EQ(copy.ClassName(), name) << ToUtf8(name);
    tag.SetClassName(u"Circle");
    EXPECT_EQ(tag.ClassName(), u"Circle") << ToUtf8(name);
    EXPECT_EQ(copy.ClassName(), name) << ToUtf8(name);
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
