// File links: their paths compare like the text they hold, whether written in
// the code or read from a document, and a link reads and writes back exactly.
#include "document/file_link.h"

#include <gtest/gtest.h>

#include <compare>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "document/stream_visitors.h"

namespace lumen {
namespace {

// Links in the stored form: each a group of the path string and the stamp.
std::vector<uint8_t> WriteLinks(std::vector<QV_ImageFileLink>& links) {
  QV_IOF_W out;
  WriteVisitor writer(out);
  for (auto& link : links) VisitParam(writer, "link", link);
  return out.Take();
}

std::vector<QV_ImageFileLink> ReadLinks(const std::vector<uint8_t>& bytes, size_t count) {
  std::vector<QV_ImageFileLink> links(count, QV_ImageFileLink{u"common_res.dll", 5});
  QV_IOF_R in(bytes);
  ReadVisitor reader(in);
  for (auto& link : links) VisitParam(reader, "link", link);
  EXPECT_EQ(in.Remaining(), 0u);
  return links;
}

TEST(LinkPath, ComparesAndOrdersLikeItsText) {
  // Paths from literals and from strings of the same text mix freely.
  const std::vector<qv_string> texts = {u"",
                                        u"a",
                                        u"b",
                                        u"ab",
                                        u"common_res.dll",
                                        u"common_res.dlm",
                                        u"C:\\Pictures\\a.jpg",
                                        u"c:\\pictures\\a.jpg",
                                        u"\u00e9t\u00e9.png"};
  const LinkPath literal = u"common_res.dll";
  for (const auto& a : texts) {
    for (const auto& b : texts) {
      SCOPED_TRACE(ToUtf8(a) + " / " + ToUtf8(b));
      const LinkPath pa(a), pb(b);
      EXPECT_EQ(pa == pb, a == b);
      EXPECT_EQ(pa <=> pb, a <=> b);
      EXPECT_EQ((LinkKey{pa, 3} < LinkKey{pb, 2}), a < b);  // the stamp only breaks ties
    }
    EXPECT_EQ(LinkPath(a) == literal, a == u"common_res.dll");
    EXPECT_TRUE(LinkPath(a) == a);
    EXPECT_EQ(LinkPath(a).View(), a);
  }
}

TEST(LinkPath, CopiesOutliveTheirOriginal) {
  std::map<LinkKey, int> table;
  {
    const LinkPath original(qv_string(u"C:\\Pictures\\lake.jpg"));
    LinkPath copy = original;
    LinkPath moved = std::move(copy);
    table[{moved, 7}] = 1;
    table[{u"common_res.dll", 7}] = 2;
    copy = original;  // a moved-from path takes a new value
    EXPECT_EQ(copy, original);
  }
  // Keys built anew from the text find the entries.
  EXPECT_EQ(table.at({qv_string(u"C:\\Pictures\\lake.jpg"), 7}), 1);
  EXPECT_EQ(table.at({qv_string(u"common_res.dll"), 7}), 2);
  EXPECT_EQ(table.count({qv_string(u"C:\\Pictures\\lake.jpg"), 8}), 0u);
  EXPECT_EQ(table.begin()->first.path, u"C:\\Pictures\\lake.jpg");  // 'C' sorts before 'c'
}

// Paths of the same length that end alike are read one after the other: each
// link keeps its own, whether it differs from the default or equals it.
TEST(FileLink, StoredPathsSurviveReadAndWriteBack) {
  const std::vector<LinkKey> keys = {
      {u"a\\x.png", 1},       {u"b\\x.png", 2},       {u"a\\x.png", 3}, {u"common_res.dll", 4},
      {u"common_res.dll", 5}, {u"Common_res.dll", 5}, {u"b\\y.png", 6}, {u"b\\x.png", 7},
  };
  std::vector<QV_ImageFileLink> links;
  for (const auto& key : keys) links.emplace_back(key.path, key.stamp);
  const std::vector<uint8_t> bytes = WriteLinks(links);

  std::vector<QV_ImageFileLink> read = ReadLinks(bytes, keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(read[i].Key(), keys[i]);
  }
  EXPECT_EQ(WriteLinks(read), bytes);
  // Links read from a second copy are equal keys and find the first ones in a table.
  std::set<LinkKey> first;
  for (const auto& link : read) first.insert(link.Key());
  for (const auto& link : ReadLinks(bytes, keys.size())) EXPECT_EQ(first.count(link.Key()), 1u);
}

// A stored zero length leaves the link's path as it was; a stored zero ends the path.
TEST(FileLink, EmptyAndCutStoredPaths) {
  QV_IOF_W out;
  out.WriteString(u"");
  out.WriteInt64(9);
  out.WriteString(qv_string(u"cut\0rest", 8));
  out.WriteInt64(10);
  std::vector<QV_ImageFileLink> read = ReadLinks(out.Take(), 2);
  EXPECT_EQ(read[0].Key(), (LinkKey{u"common_res.dll", 9}));
  EXPECT_EQ(read[1].Key(), (LinkKey{u"cut", 10}));
}

}  // namespace
}  // namespace lumen
