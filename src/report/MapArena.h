// One block of memory for the large tables of a map, handed out in order.
#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace qrx {

// A large map needs thousands of fresh pages, and taking them one at a time
// costs more than the work done in them. The arena takes one block instead,
// in huge pages where the system grants them, and hands out pieces of it
// from the front. Nothing is given back piece by
// piece: Release hands out again everything taken since Mark, for tables
// that are done with.
class MapArena {
 public:
  // Throws std::bad_alloc when the block cannot be had.
  explicit MapArena(size_t bytes);
  MapArena(const MapArena&) = delete;
  MapArena& operator=(const MapArena&) = delete;
  ~MapArena();

  // `bytes` aligned to `alignment`, or null when the block is used up.
  void* Take(size_t bytes, size_t alignment);
  bool Owns(const void* p) const { return p >= base_ && p < base_ + size_; }
  size_t Mark() const { return used_; }
  void Release(size_t mark) { used_ = mark; }

 private:
  std::byte* base_ = nullptr;
  size_t size_ = 0;
  size_t used_ = 0;
  void* mapped_ = nullptr;  // what munmap takes back
  size_t mappedSize_ = 0;
};

// Takes memory from an arena, and from the heap once the arena is used up
// (or without one). Elements made without a value are left as they are, not
// zeroed: the tables are filled before they are read, and zeroing them would
// only run through memory for nothing.
template <typename T>
class ArenaAllocator {
 public:
  using value_type = T;
  using propagate_on_container_move_assignment = std::true_type;
  using propagate_on_container_swap = std::true_type;
  using is_always_equal = std::false_type;

  ArenaAllocator() = default;
  explicit ArenaAllocator(MapArena* arena) : arena_(arena) {}
  template <typename U>
  ArenaAllocator(const ArenaAllocator<U>& other) : arena_(other.arena()) {}  // NOLINT: rebinding

  T* allocate(size_t n) {
    if (arena_)
      if (void* p = arena_->Take(n * sizeof(T), alignof(T))) return static_cast<T*>(p);
    return std::allocator<T>().allocate(n);
  }
  void deallocate(T* p, size_t n) {
    if (arena_ && arena_->Owns(p)) return;
    std::allocator<T>().deallocate(p, n);
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    if constexpr (sizeof...(Args) == 0)
      ::new (static_cast<void*>(p)) U;
    else
      ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  MapArena* arena() const { return arena_; }
  template <typename U>
  bool operator==(const ArenaAllocator<U>& other) const {
    return arena_ == other.arena();
  }

 private:
  MapArena* arena_ = nullptr;
};

template <typename T>
using MapArray = std::vector<T, ArenaAllocator<T>>;

// An array of `count` elements in `arena`, left unset.
template <typename T>
MapArray<T> ArrayIn(MapArena* arena, size_t count) {
  return MapArray<T>(count, ArenaAllocator<T>(arena));
}

// An array of `count` values `value` in `arena`.
template <typename T>
MapArray<T> ArrayIn(MapArena* arena, size_t count, const T& value) {
  return MapArray<T>(count, value, ArenaAllocator<T>(arena));
}

}  // namespace qrx
