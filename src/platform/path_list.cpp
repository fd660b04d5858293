#include "platform/path_list.h"

#include <algorithm>
#include <cstring>

namespace lumen {

PathList::PathList(std::initializer_list<std::string_view> paths) {
  for (std::string_view path : paths) Add(path);
}

void PathList::Add(std::string_view path) { Add(path, {}); }

void PathList::Add(std::string_view prefix, std::string_view name) {
  starts_.push_back(bytes_.size());
  bytes_.append(prefix).append(name).push_back('\0');
}

std::string_view PathList::View(size_t index) const {
  const char* path = bytes_.data() + starts_[index];
  return std::string_view(path, std::char_traits<char>::length(path));
}

std::vector<std::filesystem::path> PathList::Paths() const {
  std::vector<std::filesystem::path> paths;
  paths.reserve(size());
  for (size_t i = 0; i < size(); ++i) paths.emplace_back(View(i));
  return paths;
}

void PathList::Sort() {
  // Each path ends in a NUL that no path holds, and strcmp compares bytes
  // as unsigned: the order std::string gives the same paths. The paths of a
  // folder show share their folder's prefix, so the comparisons start after
  // what every path has in common.
  const char* base = bytes_.data();
  const std::string_view first = starts_.empty() ? std::string_view() : View(0);
  size_t common = first.size();
  for (size_t i = 1; i < starts_.size() && common > 0; ++i) {
    const std::string_view path = View(i);
    common = std::mismatch(first.begin(), first.begin() + common, path.begin(), path.end()).first - first.begin();
  }
  std::sort(starts_.begin(), starts_.end(),
            [base, common](size_t a, size_t b) { return std::strcmp(base + a + common, base + b + common) < 0; });
}

}  // namespace lumen
