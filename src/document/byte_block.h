// Immutable byte ranges shared with the buffer they come from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

namespace lumen {

// A run of bytes that keeps its backing storage alive. Blocks read from a
// document point into the document's own buffer (no copy); blocks made by
// tools own a private vector.
class ByteBlock {
 public:
  ByteBlock() = default;
  ByteBlock(std::shared_ptr<const void> owner, const uint8_t* data, size_t size)
      : owner_(std::move(owner)), data_(size ? data : nullptr), size_(size) {}

  static ByteBlock Copy(std::span<const uint8_t> bytes) {
    if (bytes.empty()) return {};
    auto vec = std::make_shared<std::vector<uint8_t>>(bytes.begin(), bytes.end());
    const uint8_t* p = vec->data();
    return ByteBlock(std::move(vec), p, bytes.size());
  }
  static ByteBlock Adopt(std::vector<uint8_t> bytes) {
    if (bytes.empty()) return {};
    auto vec = std::make_shared<std::vector<uint8_t>>(std::move(bytes));
    const uint8_t* p = vec->data();
    size_t n = vec->size();
    return ByteBlock(std::move(vec), p, n);
  }

  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::span<const uint8_t> span() const { return {data_, size_}; }
  bool operator==(const ByteBlock& o) const {
    return size_ == o.size_ && (size_ == 0 || std::memcmp(data_, o.data_, size_) == 0);
  }

 private:
  std::shared_ptr<const void> owner_;
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace lumen
