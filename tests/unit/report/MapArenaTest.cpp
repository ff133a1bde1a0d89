// The arena: pieces in order and aligned, handed out again after Release,
// and the heap once the block is used up.
#include "report/MapArena.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

namespace qrx {
namespace {

TEST(MapArenaTest, PiecesAreAlignedAndHandedOutAgainAfterRelease) {
  MapArena arena(1 << 20);
  char* first = static_cast<char*>(arena.Take(3, 1));
  ASSERT_NE(first, nullptr);
  void* aligned = arena.Take(64, 64);
  ASSERT_NE(aligned, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % 64, 0u);
  EXPECT_TRUE(arena.Owns(first));
  EXPECT_TRUE(arena.Owns(aligned));
  const size_t mark = arena.Mark();
  void* scratch = arena.Take(1000, 8);
  arena.Release(mark);
  EXPECT_EQ(arena.Take(1000, 8), scratch);
  EXPECT_EQ(arena.Take(size_t(2) << 20, 8), nullptr) << "more than the block holds";
  int onHeap = 0;
  EXPECT_FALSE(arena.Owns(&onHeap));
}

TEST(MapArenaTest, ArraysMoveToTheHeapWhenTheBlockIsUsedUp) {
  MapArena arena(4096);
  MapArray<uint32_t> small = ArrayIn<uint32_t>(&arena, 100, 7u);
  EXPECT_TRUE(arena.Owns(small.data()));
  // Growing past the block (rounded up to whole huge pages, 2 MiB) takes
  // heap memory; the values come along.
  MapArray<uint32_t> large = ArrayIn<uint32_t>(&arena, 10);
  std::iota(large.begin(), large.end(), 0u);
  large.resize(size_t(1) << 20, 5u);
  EXPECT_FALSE(arena.Owns(large.data()));
  for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(large[i], i);
  EXPECT_EQ(large.back(), 5u);
  // An array without an arena lives on the heap.
  MapArray<uint32_t> plain(3, 1u);
  EXPECT_EQ(plain.get_allocator().arena(), nullptr);
  EXPECT_EQ(small, MapArray<uint32_t>(100, 7u));
}

}  // namespace
}  // namespace qrx
