#include "report/InsertionOrder.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <numeric>

#include "report/Crew.h"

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
  FenwickTree(MapArray<int32_t>& tree, size_t size) : tree_(tree) { tree_.assign(size + 1, 0); }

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
  MapArray<int32_t>& tree_;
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

// The searches of several elements, each over the list as its element found
// it: `element` elements, of which those below `less` hold smaller keys and
// the next `equal` ones equal keys; the search ends on the first of its
// probes that lands among the equal ones. The searches run side by side,
// probe for probe and without branches, so that none waits for the last
// probe's outcome of another: the outcomes cannot be foretold, and a
// mispredicted branch costs as much as several probes.
struct SearchBatch {
  static constexpr size_t kLanes = 8;

  void Add(uint32_t size, uint32_t lessKeys, uint32_t equalKeys) {
    element[this->size] = size;
    less[this->size] = lessKeys;
    end[this->size] = lessKeys + equalKeys;
    ++this->size;
  }

  // Sets found[lane]; the elements arrive in order, so the last lane's list
  // is the longest.
  void Run() {
    uint32_t lo[kLanes];
    uint32_t hi[kLanes];
    for (size_t lane = 0; lane < kLanes; ++lane) {
      // Lanes not in use repeat the last search.
      const size_t from = lane < size ? lane : size - 1;
      lo[lane] = 0;
      hi[lane] = element[from];
      less[lane] = less[from];
      end[lane] = end[from];
      found[lane] = kNone;
    }
    for (uint32_t probes = uint32_t(std::bit_width(hi[size - 1])) + 1; probes > 0; --probes) {
      for (size_t lane = 0; lane < kLanes; ++lane) {
        const uint32_t mid = lo[lane] + (hi[lane] - lo[lane]) / 2;
        const uint32_t right = 0u - uint32_t(mid < less[lane]);
        const uint32_t hit =
            0u - (uint32_t(mid >= less[lane]) & uint32_t(mid < end[lane]) & uint32_t(found[lane] == kNone));
        found[lane] = (hit & mid) | (~hit & found[lane]);
        lo[lane] = (right & (mid + 1)) | (~right & lo[lane]);
        hi[lane] = (right & hi[lane]) | (~right & mid);
      }
    }
  }

  static constexpr uint32_t kNone = UINT32_MAX;
  size_t size = 0;
  uint32_t element[kLanes];
  uint32_t less[kLanes];
  uint32_t end[kLanes];
  uint32_t found[kLanes];
};

}  // namespace

void InsertionScratch::Reserve(MapArena* arena, size_t count, size_t parts) {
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
  BinaryInsertionOrderByRank(rank, rankCount, scratch, order, nullptr);
  return order;
}

// The elements are taken in stretches of their arrival order, one for each
// thread of the crew. What an element's search needs from the stretches
// before its own, the number of smaller keys and of equal ones that arrived
// there, comes from their counts by rank, so the stretches need not wait for
// each other.
void BinaryInsertionOrderByRank(std::span<const uint32_t> rank, size_t rankCount, InsertionScratch& scratch,
                                std::span<uint32_t> order, Crew* crew) {
  const size_t count = rank.size();
  const size_t parts = crew ? crew->size() : 1;
  const auto runParts = [crew](const std::function<void(size_t)>& part) {
    if (crew)
      crew->Run(part);
    else
      part(0);
  };
  scratch.part.resize(std::max(parts, scratch.part.size()));
  auto from = [&](size_t k) { return count * k / parts; };

  // The finished list holds the keys in rank order; only the order inside a
  // run of equal keys needs the replay. Each run starts where the smaller
  // keys end. Every stretch counts its keys by rank.
  MapArray<uint32_t>& runStart = scratch.runStart;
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
  MapArray<uint32_t>& offset = scratch.offset;
  MapArray<uint32_t>& members = scratch.members;
  offset.resize(count);
  members.resize(count);
  runParts([&](size_t k) {
    InsertionScratch::Part& p = scratch.part[k];
    FenwickTree seen(p.tree, rankCount);
    SearchBatch searches;
    const auto search = [&] {
      searches.Run();
      for (size_t lane = 0; lane < searches.size; ++lane)
        offset[searches.element[lane]] = searches.found[lane] - searches.less[lane];
      searches.size = 0;
    };
    for (size_t i = from(k); i < from(k + 1); ++i) {
      const uint32_t r = rank[i];
      const uint32_t ownEqual = p.seen[r];
      const uint32_t equal = p.before[r] + ownEqual;
      offset[i] = 0;
      if (equal > 1) {
        searches.Add(uint32_t(i), uint32_t(p.lessBefore[r] + seen.PrefixSum(r)), equal);
        if (searches.size == SearchBatch::kLanes) search();
      }
      members[runStart[r] + equal] = uint32_t(i);
      seen.Add(r, 1);
      p.seen[r] = ownEqual + 1;
    }
    if (searches.size > 0) search();
  });

  // Replay each run backwards into its slots: an element takes the free slot
  // with exactly its insertion offset of free slots before it, since every
  // later insertion went in front of or behind it without reordering the
  // earlier ones. Each part replays the runs that start in its stretch of
  // the finished list.
  runParts([&](size_t k) {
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
