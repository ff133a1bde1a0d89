#include "report/InsertionOrder.h"

#include <algorithm>
#include <cstdint>
#include <numeric>

#include "base/Parallel.h"

// How the insertion is replayed without moving elements.
//
// Every insertion keeps the list sorted: an element goes either next to an
// equal one or between a smaller and a greater one. So at the moment element
// i arrives, the list of i elements consists of `less` elements that are
// smaller than it, then the elements equal to it, up to index `lessEqual`,
// then the greater ones. Comparing with the element at mid therefore only
// depends on where mid lies against these two bounds, and the binary search
// can be replayed on the two counts alone, without looking at the list.
//
// The counts come from a Fenwick tree over the elements' key ranks (one
// stable sort ranks the keys up front). That gives each element the index at
// which it was inserted. The final order follows offline: walking the
// insertions backwards, element i takes the free slot that has exactly its
// insertion index of free slots before it, since every later insertion put
// its element in front of or behind it without disturbing the order of the
// earlier ones.
//
// Only elements with equal keys need any of this: the finished list holds
// the keys in rank order, so each run of equal keys has its place from the
// counts of smaller keys alone, and the replay runs inside each run, on the
// element's offset from the start of its run at the time it arrived.

namespace qrx {

namespace {

// Counts over 0 .. size - 1, with prefix sums and a search for the k-th
// unit, kept in `tree` (which it sizes).
class FenwickTree {
 public:
  FenwickTree(ArenaArray<int32_t>& tree, size_t size) : tree_(tree) { tree_.assign(size + 1, 0); }

  // Every position starts with a count of one.
  void FillWithOnes() {
    for (size_t i = 1; i < tree_.size(); ++i) tree_[i] = int32_t(i & (~i + 1));
  }

  void Add(size_t position, int32_t delta) {
    for (size_t i = position + 1; i < tree_.size(); i += i & (~i + 1)) tree_[i] += delta;
  }

  // Sum of the counts at positions 0 .. end - 1.
  size_t PrefixSum(size_t end) const {
    int64_t sum = 0;
    for (size_t i = end; i > 0; i -= i & (~i + 1)) sum += tree_[i];
    return size_t(sum);
  }

  // The position at which the prefix sum first exceeds k (k counted from 0);
  // k must be below the total.
  size_t FindUnit(size_t k) const {
    size_t position = 0;
    size_t step = 1;
    while (step * 2 < tree_.size()) step *= 2;
    int64_t remaining = int64_t(k);
    for (; step > 0; step /= 2) {
      size_t next = position + step;
      if (next < tree_.size() && tree_[next] <= remaining) {
        position = next;
        remaining -= tree_[next];
      }
    }
    // The largest 1-based index whose prefix sum is at most k is `position`;
    // the unit sought is the next one, which is `position` counted from 0.
    return position;
  }

 private:
  // Counts of elements, which a 32-bit rank bounds.
  ArenaArray<int32_t>& tree_;
};

// Rank of each element's key among the distinct keys, from 0.
std::vector<uint32_t> RankKeys(size_t count, const InsertionComparator& compare, size_t& rankCount) {
  std::vector<size_t> sorted(count);
  std::iota(sorted.begin(), sorted.end(), size_t(0));
  std::stable_sort(sorted.begin(), sorted.end(), [&](size_t a, size_t b) { return compare(a, b) < 0; });
  std::vector<uint32_t> rank(count);
  uint32_t current = 0;
  for (size_t k = 0; k < count; ++k) {
    if (k > 0 && compare(sorted[k - 1], sorted[k]) < 0) ++current;
    rank[sorted[k]] = current;
  }
  rankCount = count == 0 ? 0 : current + 1;
  return rank;
}

// Runs up to this long are rebuilt by inserting rather than replayed.
constexpr size_t kShortRun = 32;

// Where the search for a new element ends, over the list as the element
// found it: `size` elements, of which the first `less` hold smaller keys and
// the next `equal` ones (at least one) equal keys, so the search ends on its
// first probe that lands among the equal ones.
uint32_t SearchPosition(uint32_t size, uint32_t less, uint32_t equal) {
  uint32_t lo = 0;
  uint32_t hi = size;
  for (;;) {
    const uint32_t mid = lo + (hi - lo) / 2;
    if (mid < less)
      lo = mid + 1;
    else if (mid < less + equal)
      return mid;
    else
      hi = mid;
  }
}

}  // namespace

void InsertionScratch::Reserve(Arena* arena, size_t count, size_t parts) {
  // The arrays by element are filled now, which takes their pages. The
  // tables by rank are taken from the arena when the ranks are known: a list
  // often has far fewer distinct keys than elements.
  offset = ArrayIn<uint32_t>(arena, count);
  members = ArrayIn<uint32_t>(arena, count);
  runStart = ArrayIn<uint32_t>(arena, 0);
  part.resize(std::max<size_t>(parts, 1));
  for (Part& p : part) {
    p.before = ArrayIn<uint32_t>(arena, 0);
    p.lessBefore = ArrayIn<uint32_t>(arena, 0);
    p.seen = ArrayIn<uint32_t>(arena, 0);
    p.tree = ArrayIn<int32_t>(arena, 0);
    p.run = ArrayIn<uint32_t>(arena, 0);
  }
}

std::vector<size_t> BinaryInsertionOrder(size_t count, const InsertionComparator& compare) {
  size_t rankCount = 0;
  const std::vector<uint32_t> rank = RankKeys(count, compare, rankCount);
  const std::vector<uint32_t> order = BinaryInsertionOrderByRank(rank, rankCount);
  return std::vector<size_t>(order.begin(), order.end());
}

std::vector<uint32_t> BinaryInsertionOrderByRank(const std::vector<uint32_t>& rank, size_t rankCount) {
  InsertionScratch scratch;
  std::vector<uint32_t> order(rank.size());
  BinaryInsertionOrderByRank(rank, rankCount, scratch, order, 1);
  return order;
}

// The elements are taken in stretches of their arrival order, one for each
// part. What an element's search needs from the stretches
// before its own, the number of smaller keys and of equal ones that arrived
// there, comes from their counts by rank, so the stretches need not wait for
// each other.
void BinaryInsertionOrderByRank(std::span<const uint32_t> rank, size_t rankCount, InsertionScratch& scratch,
                                std::span<uint32_t> order, size_t parts) {
  const size_t count = rank.size();
  parts = std::max<size_t>(parts, 1);
  scratch.part.resize(std::max(parts, scratch.part.size()));
  auto from = [&](size_t k) { return count * k / parts; };

  // The finished list holds the keys in rank order; only the order inside a
  // run of equal keys needs the replay. Each run starts where the smaller
  // keys end. Every stretch counts its keys by rank.
  ArenaArray<uint32_t>& runStart = scratch.runStart;
  runStart.assign(rankCount + 1, 0);
  for (size_t k = 0; k < parts; ++k) {
    InsertionScratch::Part& p = scratch.part[k];
    p.before.assign(rankCount, 0);
    for (size_t i = from(k); i < from(k + 1); ++i) ++p.before[rank[i]];
  }
  bool ties = false;
  size_t longestRun = 0;
  for (size_t r = 0; r < rankCount; ++r) {
    // The counts become those of the stretches before each.
    uint32_t equal = 0;
    for (size_t k = 0; k < parts; ++k) {
      uint32_t& before = scratch.part[k].before[r];
      const uint32_t own = before;
      before = equal;
      equal += own;
    }
    runStart[r + 1] = runStart[r] + equal;
    ties = ties || equal > 1;
    longestRun = std::max<size_t>(longestRun, equal);
  }
  if (!ties) {
    for (size_t i = 0; i < count; ++i) order[runStart[rank[i]]] = uint32_t(i);
    return;
  }
  for (size_t k = 0; k < parts; ++k) {
    InsertionScratch::Part& p = scratch.part[k];
    p.lessBefore.resize(rankCount);
    uint32_t less = 0;
    for (size_t r = 0; r < rankCount; ++r) {
      p.lessBefore[r] = less;
      less += p.before[r];
    }
    p.seen.assign(rankCount, 0);
    // What the parts below use, had here, where running out of memory can
    // still be reported.
    p.tree.reserve(std::max(rankCount, longestRun) + 1);
    p.run.reserve(kShortRun);
  }

  // Where inside its run each element was inserted: the search's position
  // less the smaller keys before it. The members of each run are collected
  // in arrival order. The first of a run goes in at the start of it, and so
  // does the second: a search over a list that holds one equal key ends on
  // that key.
  ArenaArray<uint32_t>& offset = scratch.offset;
  ArenaArray<uint32_t>& members = scratch.members;
  offset.resize(count);
  members.resize(count);
  ParallelFor(parts, [&](size_t k) {
    InsertionScratch::Part& p = scratch.part[k];
    FenwickTree seen(p.tree, rankCount);
    for (size_t i = from(k); i < from(k + 1); ++i) {
      const uint32_t r = rank[i];
      const uint32_t ownEqual = p.seen[r];
      const uint32_t equal = p.before[r] + ownEqual;
      offset[i] = 0;
      if (equal > 1) {
        const uint32_t less = uint32_t(p.lessBefore[r] + seen.PrefixSum(r));
        offset[i] = SearchPosition(uint32_t(i), less, equal) - less;
      }
      members[runStart[r] + equal] = uint32_t(i);
      seen.Add(r, 1);
      p.seen[r] = ownEqual + 1;
    }
  });

  // Replay each run backwards into its slots: an element takes the free slot
  // with exactly its insertion offset of free slots before it, since every
  // later insertion went in front of or behind it without reordering the
  // earlier ones. Each part replays the runs that start in its stretch of
  // the finished list.
  ParallelFor(parts, [&](size_t k) {
    InsertionScratch::Part& p = scratch.part[k];
    const auto firstRun = [&](size_t part) {
      return size_t(std::lower_bound(runStart.begin(), runStart.begin() + long(rankCount), uint32_t(from(part))) -
                    runStart.begin());
    };
    const size_t end = k + 1 == parts ? rankCount : firstRun(k + 1);
    for (size_t r = firstRun(k); r < end; ++r) {
      const size_t start = runStart[r];
      const size_t length = runStart[r + 1] - start;
      if (length == 1) order[start] = members[start];
      if (length <= 1) continue;
      if (length <= kShortRun) {
        // A short run is cheaper to rebuild by inserting than to replay.
        p.run.clear();
        for (size_t e = 0; e < length; ++e) {
          const uint32_t element = members[start + e];
          p.run.insert(p.run.begin() + long(offset[element]), element);
        }
        std::copy(p.run.begin(), p.run.end(), order.begin() + long(start));
        continue;
      }
      FenwickTree freeSlots(p.tree, length);
      freeSlots.FillWithOnes();
      for (size_t e = length; e-- > 0;) {
        const uint32_t element = members[start + e];
        const size_t slot = freeSlots.FindUnit(offset[element]);
        order[start + slot] = element;
        freeSlots.Add(slot, -1);
      }
    }
  });
}

}  // namespace qrx
