// One block store for the records a document load creates: slides, layers
// and their parameters are carved out of a few large chunks instead of one
// heap block each, and go back as those chunks when the last object made in
// the store is gone.
#pragma once

#include <cstddef>
#include <memory>
#include <memory_resource>

namespace lumen {

class ObjectArena {
 public:
  // `firstChunkBytes` sizes the first chunk; later ones grow geometrically.
  explicit ObjectArena(size_t firstChunkBytes = 64 * 1024) : resource_(firstChunkBytes) {}
  ObjectArena(const ObjectArena&) = delete;
  ObjectArena& operator=(const ObjectArena&) = delete;

  std::pmr::memory_resource* Resource() { return &resource_; }

 private:
  // Not synchronised: a document is read on one thread; freeing is a no-op.
  std::pmr::monotonic_buffer_resource resource_;
};

// Allocates in an arena and keeps it alive: a shared object made with it
// holds its arena through its control block, so a record that outlives its
// document (a live layer, a copied slide) still has its memory.
template <class T>
class ArenaAllocator {
 public:
  using value_type = T;

  explicit ArenaAllocator(std::shared_ptr<ObjectArena> arena) : arena_(std::move(arena)) {}
  template <class U>
  ArenaAllocator(const ArenaAllocator<U>& other) : arena_(other.Arena()) {}

  T* allocate(size_t n) { return static_cast<T*>(arena_->Resource()->allocate(n * sizeof(T), alignof(T))); }
  void deallocate(T*, size_t) {}  // the arena's chunks go back all at once

  const std::shared_ptr<ObjectArena>& Arena() const { return arena_; }
  template <class U>
  bool operator==(const ArenaAllocator<U>& other) const {
    return arena_ == other.Arena();
  }

 private:
  std::shared_ptr<ObjectArena> arena_;
};

}  // namespace lumen
