// The context owns records of the layers above it without knowing their
// types: each must be made once, destroyed exactly once, and by the function
// its creator handed over.
#include "base/Owned.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace qrx {
namespace {

// Stands for a type of a higher layer: it counts its lives.
struct Counted {
  explicit Counted(int* alive) : alive(alive) { ++*alive; }
  Counted() = default;
  virtual ~Counted() {
    if (alive) --*alive;
  }
  int* alive = nullptr;
  std::vector<int> items;
};

struct DerivedCounted : Counted {
  DerivedCounted(int* alive, int* derivedAlive) : Counted(alive), derivedAlive(derivedAlive) { ++*derivedAlive; }
  ~DerivedCounted() override { --*derivedAlive; }
  int* derivedAlive;
};

TEST(OwnedTest, TakesOverFromUniquePtrAndDestroysOnce) {
  int alive = 0;
  int derivedAlive = 0;
  {
    std::vector<Owned<Counted>> files;
    files.push_back(std::make_unique<Counted>(&alive));
    // A derived record is destroyed as a whole through the base pointer.
    files.push_back(std::make_unique<DerivedCounted>(&alive, &derivedAlive));
    Owned<Counted> single;
    EXPECT_EQ(single, nullptr);
    single = std::make_unique<Counted>(&alive);
    EXPECT_EQ(alive, 3);
    single.reset();
    EXPECT_EQ(alive, 2);
  }
  EXPECT_EQ(alive, 0);
  EXPECT_EQ(derivedAlive, 0);
}

TEST(OwnedTest, SlotIsMadeOnFirstUseAndFreshAfterReset) {
  LayerSlot<Counted> slot;
  slot->items.push_back(7);
  Counted* first = &*slot;
  // Every later use reaches the same value.
  EXPECT_EQ(slot->items.size(), 1u);
  EXPECT_EQ(&slot.Get(), first);
  slot.Reset();
  EXPECT_TRUE(slot->items.empty());
}

TEST(OwnedTest, SlotHoldingAListReadsLikeTheList) {
  LayerSlot<std::vector<int>> list;
  list->push_back(3);
  list->push_back(4);
  int sum = 0;
  for (int value : list) sum += value;
  EXPECT_EQ(sum, 7);
  EXPECT_EQ(list[1], 4);
}

}  // namespace
}  // namespace qrx
