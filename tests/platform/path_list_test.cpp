#include "platform/path_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumen {
namespace {

std::vector<std::string> Texts(const PathList& list) {
  std::vector<std::string> texts;
  for (size_t i = 0; i < list.size(); ++i) texts.emplace_back(list.View(i));
  return texts;
}

// Byte order of whole paths, as std::string orders them: a separator sorts
// before letters, a prefix before what extends it, and UTF-8 bytes above
// 0x7F after ASCII (compared as unsigned, never as signed chars).
TEST(PathList, SortsByTheBytesOfWholePaths) {
  PathList list{"b", "ab", "a/b", "\xC3\xA9t\xC3\xA9.jpg", "a", "Z", "z", "a b"};
  list.Sort();
  EXPECT_EQ(Texts(list), (std::vector<std::string>{"Z", "a", "a b", "a/b", "ab", "b", "z", "\xC3\xA9t\xC3\xA9.jpg"}));
}

TEST(PathList, KeepsEachPathWholeThroughSwapsAndJoins) {
  PathList list;
  list.Add("/photos/", "one.jpg");
  list.Add("/photos/two.png");
  list.Add("", "three.webp");
  list.Swap(0, 2);
  EXPECT_EQ(Texts(list), (std::vector<std::string>{"three.webp", "/photos/two.png", "/photos/one.jpg"}));
  // The view of each path ends where the path does, with a NUL stored after it.
  EXPECT_EQ(list.View(1).data()[list.View(1).size()], '\0');
  EXPECT_EQ(list[2].filename(), "one.jpg");
  EXPECT_EQ(list.Paths(), (std::vector<std::filesystem::path>{"three.webp", "/photos/two.png", "/photos/one.jpg"}));
  // A copy owns its own bytes.
  PathList copy = list;
  list.Add("/later.bmp");
  EXPECT_EQ(copy.size(), 3u);
  EXPECT_EQ(copy.View(0), "three.webp");
}

}  // namespace
}  // namespace lumen
