// The order that a list reaches when its elements are inserted one at a time,
// each at the place a binary search over the list built so far finds for it.
//
// The search, for a new element x and a list of n elements: lo = 0, hi = n;
// while lo < hi, mid = (lo + hi) / 2 and x is compared with the element at
// mid: smaller, hi = mid; greater, lo = mid + 1; equal, x goes at mid and the
// search ends. Without an equal element x goes at lo. x is inserted before
// the element at its place.
//
// The list is always sorted, but among equal keys the search decides the
// order, and the map file prints that order. Inserting into a vector gives
// it in O(n^2); BinaryInsertionOrder gives exactly the same result in
// O(n log n).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "base/Arena.h"

namespace qrx {

// Compares the elements with arrival indices a and b: < 0, 0 or > 0. It must
// be a consistent ordering (a total preorder), as every key comparison is.
using InsertionComparator = std::function<int(size_t a, size_t b)>;

// Inserts the elements 0 .. count - 1 in that order, as described above, and
// returns their arrival indices in the order of the finished list.
std::vector<size_t> BinaryInsertionOrder(size_t count, const InsertionComparator& compare);

// The same, for elements whose keys are given as ranks: element i's key is
// rank[i], and keys compare as their ranks do. Every rank is below rankCount.
// The indices are 32 bits wide, as the ranks are: half the memory of a large
// list's order.
std::vector<uint32_t> BinaryInsertionOrderByRank(const std::vector<uint32_t>& rank, size_t rankCount);

// The memory that BinaryInsertionOrderByRank works in. Fresh pages are slow
// to take: a large order is quicker in room had ahead with Reserve, at a
// time when speed matters less.
struct InsertionScratch {
  // Room in `arena` for `count` elements worked out in `parts` parts.
  void Reserve(Arena* arena, size_t count, size_t parts);

  // What each part of the elements works in.
  struct Part {
    ArenaArray<uint32_t> before;      // by rank: equal keys in the parts before
    ArenaArray<uint32_t> lessBefore;  // by rank: smaller keys in the parts before
    ArenaArray<uint32_t> seen;        // by rank: equal keys in the part so far
    ArenaArray<int32_t> tree;
    ArenaArray<uint32_t> run;
  };
  ArenaArray<uint32_t> runStart;
  ArenaArray<uint32_t> offset;
  ArenaArray<uint32_t> members;
  std::vector<Part> part;
};

// The same, in `scratch`, into `order`, which holds as many indices as
// there are ranks. The elements are taken in `parts` parts of their arrival
// order, each on a thread of its own (see ParallelFor); the result does not
// depend on their number.
void BinaryInsertionOrderByRank(std::span<const uint32_t> rank, size_t rankCount, InsertionScratch& scratch,
                                std::span<uint32_t> order, size_t parts);

}  // namespace qrx
