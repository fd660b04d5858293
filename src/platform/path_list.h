// Many file paths in one buffer, in a chosen order. A folder of 10 000
// photographs is a handful of allocations instead of tens of thousands (a
// std::filesystem::path splits itself into components when made, each its
// own allocation), so listing, copying and ending a large show cost little.
#pragma once

#include <cstddef>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace lumen {

class PathList {
 public:
  PathList() = default;
  PathList(std::initializer_list<std::string_view> paths);

  void Add(std::string_view path);
  // `prefix` and `name` joined, without a separate string for the whole.
  void Add(std::string_view prefix, std::string_view name);

  size_t size() const { return starts_.size(); }
  bool empty() const { return starts_.empty(); }
  // The path at `index` as its bytes (the view ends in a stored NUL, so
  // data() may go to the system as it is).
  std::string_view View(size_t index) const;
  std::filesystem::path operator[](size_t index) const { return std::filesystem::path(View(index)); }
  std::vector<std::filesystem::path> Paths() const;

  // Byte order of the paths (the same on every machine and locale).
  void Sort();
  void Swap(size_t a, size_t b) { std::swap(starts_[a], starts_[b]); }

 private:
  std::string bytes_;           // each path followed by a NUL
  std::vector<size_t> starts_;  // where each path begins in bytes_, in list order
};

}  // namespace lumen
