#include "map/InsertionOrder.h"

#include <algorithm>
#include <numeric>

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

// Counts over 0 .. size - 1, with prefix sums and a search for the k-th unit.
class FenwickTree {
 public:
  explicit FenwickTree(size_t size) : tree_(size + 1, 0) {}

  // Every position starts with a count of one.
  void FillWithOnes() {
    for (size_t i = 1; i < tree_.size(); ++i) tree_[i] = i & (~i + 1);
  }

  void Add(size_t position, long delta) {
    for (size_t i = position + 1; i < tree_.size(); i += i & (~i + 1)) tree_[i] += delta;
  }

  // Sum of the counts at positions 0 .. end - 1.
  size_t PrefixSum(size_t end) const {
    long sum = 0;
    for (size_t i = end; i > 0; i -= i & (~i + 1)) sum += tree_[i];
    return size_t(sum);
  }

  // The position at which the prefix sum first exceeds k (k counted from 0);
  // k must be below the total.
  size_t FindUnit(size_t k) const {
    size_t position = 0;
    size_t step = 1;
    while (step * 2 < tree_.size()) step *= 2;
    long remaining = long(k);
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
  std::vector<long> tree_;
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

// The binary search over a sorted list of `size` elements whose indices
// below `less` hold smaller keys and from `lessEqual` on greater keys.
size_t SearchPosition(size_t size, size_t less, size_t lessEqual) {
  size_t lo = 0;
  size_t hi = size;
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    if (mid < less) {
      lo = mid + 1;
    } else if (mid >= lessEqual) {
      hi = mid;
    } else {
      return mid;
    }
  }
  return lo;
}

}  // namespace

std::vector<size_t> BinaryInsertionOrder(size_t count, const InsertionComparator& compare) {
  size_t rankCount = 0;
  const std::vector<uint32_t> rank = RankKeys(count, compare, rankCount);
  return BinaryInsertionOrderByRank(rank, rankCount);
}

std::vector<size_t> BinaryInsertionOrderByRank(const std::vector<uint32_t>& rank, size_t rankCount) {
  const size_t count = rank.size();
  // The finished list holds the keys in rank order; only the order inside a
  // run of equal keys needs the replay. Each run starts where the smaller
  // keys end.
  std::vector<uint32_t> runStart(rankCount + 1, 0);
  for (uint32_t r : rank) ++runStart[r + 1];
  bool ties = false;
  for (size_t r = 0; r < rankCount; ++r) {
    ties = ties || runStart[r + 1] > 1;
    runStart[r + 1] += runStart[r];
  }
  std::vector<size_t> order(count);
  if (!ties) {
    for (size_t i = 0; i < count; ++i) order[runStart[rank[i]]] = i;
    return order;
  }

  // Where inside its run each element was inserted: the search's position
  // less the smaller keys before it. The members of each run are collected
  // in arrival order.
  std::vector<size_t> offset(count, 0);
  std::vector<size_t> members(count);
  std::vector<uint32_t> seenWithRank(rankCount, 0);
  FenwickTree seen(rankCount);
  for (size_t i = 0; i < count; ++i) {
    const uint32_t r = rank[i];
    const uint32_t runLength = runStart[r + 1] - runStart[r];
    if (runLength > 1) {
      const size_t less = seen.PrefixSum(r);
      offset[i] = SearchPosition(i, less, less + seenWithRank[r]) - less;
    }
    members[runStart[r] + seenWithRank[r]] = i;
    seen.Add(r, 1);
    ++seenWithRank[r];
  }

  // Replay each run backwards into its slots: an element takes the free slot
  // with exactly its insertion offset of free slots before it, since every
  // later insertion went in front of or behind it without reordering the
  // earlier ones.
  constexpr size_t kShortRun = 32;
  std::vector<size_t> run;
  for (size_t r = 0; r < rankCount; ++r) {
    const size_t start = runStart[r];
    const size_t length = runStart[r + 1] - start;
    if (length == 1) order[start] = members[start];
    if (length <= 1) continue;
    if (length <= kShortRun) {
      // A short run is cheaper to rebuild by inserting than to replay.
      run.clear();
      for (size_t k = 0; k < length; ++k) {
        const size_t element = members[start + k];
        run.insert(run.begin() + long(offset[element]), element);
      }
      std::copy(run.begin(), run.end(), order.begin() + long(start));
      continue;
    }
    FenwickTree freeSlots(length);
    freeSlots.FillWithOnes();
    for (size_t k = length; k-- > 0;) {
      const size_t element = members[start + k];
      const size_t slot = freeSlots.FindUnit(offset[element]);
      order[start + slot] = element;
      freeSlots.Add(slot, -1);
    }
  }
  return order;
}

}  // namespace qrx
