// BinaryInsertionOrder against the plain algorithm it replaces: inserting
// into a vector at the place a binary search over the current list finds.
#include "report/InsertionOrder.h"

#include <gtest/gtest.h>

#include "base/Arena.h"

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

namespace qrx {
namespace {

std::vector<size_t> VectorInsertionOrder(size_t count, const InsertionComparator& compare) {
  std::vector<size_t> list;
  for (size_t x = 0; x < count; ++x) {
    size_t lo = 0;
    size_t hi = list.size();
    size_t position = 0;
    bool found = false;
    while (lo < hi) {
      size_t mid = (lo + hi) / 2;
      int order = compare(x, list[mid]);
      if (order < 0) {
        hi = mid;
      } else if (order > 0) {
        lo = mid + 1;
      } else {
        position = mid;
        found = true;
        break;
      }
    }
    if (!found) position = lo;
    list.insert(list.begin() + long(position), x);
  }
  return list;
}

std::vector<size_t> StableSortedOrder(const std::vector<int>& keys) {
  std::vector<size_t> order(keys.size());
  std::iota(order.begin(), order.end(), size_t(0));
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return keys[a] < keys[b]; });
  return order;
}

TEST(BinaryInsertionOrderTest, EqualsVectorInsertionOnRandomKeysWithManyDuplicates) {
  std::mt19937 random(20240304);
  const size_t sizes[] = {0, 1, 2, 3, 4, 5, 7, 8, 16, 33, 100, 257, 1000, 4097};
  const int keyRanges[] = {1, 2, 3, 5, 10, 1000000};
  size_t differsFromStableSort = 0;
  for (size_t size : sizes) {
    for (int range : keyRanges) {
      for (int round = 0; round < (size < 100 ? 40 : 3); ++round) {
        std::vector<int> keys(size);
        std::uniform_int_distribution<int> key(0, range - 1);
        for (int& k : keys) k = key(random);
        InsertionComparator compare = [&](size_t a, size_t b) { return keys[a] - keys[b]; };
        std::vector<size_t> expected = VectorInsertionOrder(size, compare);
        ASSERT_EQ(BinaryInsertionOrder(size, compare), expected)
            << "size " << size << ", key range " << range << ", round " << round;
        if (expected != StableSortedOrder(keys)) ++differsFromStableSort;
      }
    }
  }
  // The comparison above only proves something if ties really land out of
  // arrival order in many of these inputs.
  EXPECT_GT(differsFromStableSort, 100u);
}

TEST(BinaryInsertionOrderTest, KeysArrivingSortedReversedOrAllEqual) {
  for (size_t size : {2u, 9u, 64u, 1500u}) {
    std::vector<int> ascending(size), descending(size), equal(size, 7), sawtooth(size);
    for (size_t i = 0; i < size; ++i) {
      ascending[i] = int(i);
      descending[i] = int(size - i);
      sawtooth[i] = int(i % 4);
    }
    for (const std::vector<int>* keys : {&ascending, &descending, &equal, &sawtooth}) {
      InsertionComparator compare = [&](size_t a, size_t b) { return (*keys)[a] - (*keys)[b]; };
      EXPECT_EQ(BinaryInsertionOrder(size, compare), VectorInsertionOrder(size, compare)) << "size " << size;
    }
  }
}

// The order by ranks, worked out in `parts` parts in scratch room that is
// kept from one call to the next.
std::vector<size_t> OrderByRankIn(const std::vector<int>& keys, size_t parts, InsertionScratch& scratch) {
  int most = -1;
  for (int k : keys) most = std::max(most, k);
  const std::vector<uint32_t> rank(keys.begin(), keys.end());
  std::vector<uint32_t> order(keys.size());
  BinaryInsertionOrderByRank(rank, size_t(most + 1), scratch, order, parts);
  return std::vector<size_t>(order.begin(), order.end());
}

TEST(BinaryInsertionOrderTest, PartsOnThreadsGiveTheSameOrderAsOneThread) {
  // Stretches of the arrival order worked out apart must agree with the
  // insertion done in one go: runs of equal keys that straddle the stretches,
  // short runs and long ones (rebuilt and replayed), and every number of parts.
  std::mt19937 random(20240305);
  Arena arena(size_t(8) << 20);
  for (size_t parts : {1u, 2u, 3u, 4u}) {
    InsertionScratch scratch;
    scratch.Reserve(&arena, 5000, parts);
    for (size_t size : {0u, 1u, 2u, 5u, 40u, 777u, 5000u}) {
      for (int range : {1, 3, 40, 300, 5000}) {
        std::vector<int> keys(size);
        std::uniform_int_distribution<int> key(0, range - 1);
        for (int& k : keys) k = key(random);
        InsertionComparator compare = [&](size_t a, size_t b) { return keys[a] - keys[b]; };
        ASSERT_EQ(OrderByRankIn(keys, parts, scratch), VectorInsertionOrder(size, compare))
            << parts << " parts, size " << size << ", key range " << range;
      }
    }
    // A list larger than the room reserved, by rank and by element.
    std::vector<int> keys(30000);
    std::uniform_int_distribution<int> key(0, 9000);
    for (int& k : keys) k = key(random);
    InsertionComparator compare = [&](size_t a, size_t b) { return keys[a] - keys[b]; };
    EXPECT_EQ(OrderByRankIn(keys, parts, scratch), BinaryInsertionOrder(keys.size(), compare)) << parts;
  }
}

TEST(BinaryInsertionOrderTest, TiesFollowTheSearchNotArrival) {
  // All equal: the second goes before the first (mid 0), the third between
  // them (mid 1), the fourth again at mid 1.
  InsertionComparator equal = [](size_t, size_t) { return 0; };
  EXPECT_EQ(BinaryInsertionOrder(4, equal), (std::vector<size_t>{1, 3, 2, 0}));
  EXPECT_TRUE(BinaryInsertionOrder(0, equal).empty());
  EXPECT_EQ(BinaryInsertionOrder(1, equal), (std::vector<size_t>{0}));
}

}  // namespace
}  // namespace qrx
