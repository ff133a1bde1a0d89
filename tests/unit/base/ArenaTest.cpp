// The arena: pieces in order and aligned, handed out again after Release,
// the heap once a block of a given size is used up, and records that stay
// where they were made while blocks are added.
#include "base/Arena.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

namespace qrx {
namespace {

TEST(ArenaTest, PiecesAreAlignedAndHandedOutAgainAfterRelease) {
  Arena arena(1 << 20);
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

TEST(ArenaTest, ArraysMoveToTheHeapWhenTheBlockIsUsedUp) {
  Arena arena(4096);
  ArenaArray<uint32_t> small = ArrayIn<uint32_t>(&arena, 100, 7u);
  EXPECT_TRUE(arena.Owns(small.data()));
  // Growing past the block (rounded up to whole huge pages, 2 MiB) takes
  // heap memory; the values come along.
  ArenaArray<uint32_t> large = ArrayIn<uint32_t>(&arena, 10);
  std::iota(large.begin(), large.end(), 0u);
  large.resize(size_t(1) << 20, 5u);
  EXPECT_FALSE(arena.Owns(large.data()));
  for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(large[i], i);
  EXPECT_EQ(large.back(), 5u);
  // An array without an arena lives on the heap.
  ArenaArray<uint32_t> plain(3, 1u);
  EXPECT_EQ(plain.get_allocator().arena(), nullptr);
  EXPECT_EQ(small, ArenaArray<uint32_t>(100, 7u));
}

TEST(ArenaTest, RecordsStayWhereTheyWereMadeAsBlocksAreAdded) {
  struct Record {
    const void* self;
    uint64_t value;
    uint8_t tag;
  };
  Arena arena;
  EXPECT_EQ(arena.Take(8, 8), nullptr) << "no block yet";
  std::vector<Record*> made;
  // Enough records for several blocks.
  for (uint64_t i = 0; i < 50000; ++i) {
    Record* record = arena.Make<Record>(nullptr, i, uint8_t(i));
    record->self = record;
    ASSERT_EQ(reinterpret_cast<uintptr_t>(record) % alignof(Record), 0u);
    made.push_back(record);
  }
  for (uint64_t i = 0; i < made.size(); ++i) {
    ASSERT_EQ(made[i]->self, made[i]);
    ASSERT_EQ(made[i]->value, i);
    ASSERT_EQ(made[i]->tag, uint8_t(i));
    ASSERT_TRUE(arena.Owns(made[i]));
  }
  // Cleared, it holds nothing and starts again.
  arena.Clear();
  EXPECT_FALSE(arena.Owns(made.front()));
  EXPECT_EQ(arena.Make<Record>(nullptr, 7u, uint8_t(1))->value, 7u);
}

}  // namespace
}  // namespace qrx
