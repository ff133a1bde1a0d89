// Memory handed out in order from large blocks and given back all at once.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace qrx {

// A link makes millions of small records that all live until it ends, and a
// large map needs thousands of fresh pages for its tables; taking either one
// piece at a time costs more than the work done in them. An arena takes
// memory in blocks and hands out pieces of them from the front; nothing is
// given back piece by piece, and no destructor runs.
//
// Made with a size, the arena takes one block of that size at once, in huge
// pages where the system grants them, and Take returns null once it is used
// up (ArenaArray then goes to the heap). Made without one, it starts empty,
// and Make adds a block whenever the last one is full.
class Arena {
 public:
  Arena() = default;
  // Throws std::bad_alloc when the block cannot be had.
  explicit Arena(size_t bytes);
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  ~Arena() { Clear(); }

  // `bytes` aligned to `alignment` (at most 64) in the last block, or null
  // when they do not fit there.
  void* Take(size_t bytes, size_t alignment);
  // A new T, in a new block when the last one is full; it stays where it is
  // until the arena is cleared.
  template <typename T, typename... Args>
  T* Make(Args&&... args) {
    static_assert(std::is_trivially_destructible_v<T>, "an arena runs no destructors");
    void* p = Take(sizeof(T), alignof(T));
    if (p == nullptr) {
      AddBlock(std::max(kGrowth, sizeof(T) + alignof(T)));
      p = Take(sizeof(T), alignof(T));
    }
    return ::new (p) T(std::forward<Args>(args)...);
  }

  bool Owns(const void* p) const;
  // Release(Mark()) hands out again everything taken from the last block
  // since the mark, for tables that are done with; no block may be added
  // between the two.
  size_t Mark() const { return used_; }
  void Release(size_t mark) { used_ = mark; }
  // Gives every block back.
  void Clear();

 private:
  // The blocks that Make adds.
  static constexpr size_t kGrowth = size_t(128) << 10;

  struct Block {
    std::byte* base = nullptr;
    size_t size = 0;
    void* mapped = nullptr;  // what munmap takes back; null for a block from the heap
    size_t mappedSize = 0;
  };
  void AddBlock(size_t bytes);

  std::vector<Block> blocks_;
  size_t used_ = 0;  // of the last block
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
  explicit ArenaAllocator(Arena* arena) : arena_(arena) {}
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
  Arena* arena() const { return arena_; }
  template <typename U>
  bool operator==(const ArenaAllocator<U>& other) const {
    return arena_ == other.arena();
  }

 private:
  Arena* arena_ = nullptr;
};

template <typename T>
using ArenaArray = std::vector<T, ArenaAllocator<T>>;

// An array of `count` elements in `arena`, left unset.
template <typename T>
ArenaArray<T> ArrayIn(Arena* arena, size_t count) {
  return ArenaArray<T>(count, ArenaAllocator<T>(arena));
}

// An array of `count` values `value` in `arena`.
template <typename T>
ArenaArray<T> ArrayIn(Arena* arena, size_t count, const T& value) {
  return ArenaArray<T>(count, value, ArenaAllocator<T>(arena));
}

}  // namespace qrx
