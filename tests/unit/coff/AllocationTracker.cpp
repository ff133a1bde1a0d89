// Replaces the global allocation functions of the coff test binary. Kept in a
// file of its own so that no test code sees both the allocation and the
// release inlined.
#include "AllocationTracker.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<bool> gTracking{false};
std::atomic<size_t> gLargest{0};
// Bytes allocated and not yet released since tracking started, and their
// highest value. Blocks released during tracking that were allocated before
// it can take the count below zero, which only lowers the figure.
std::atomic<long long> gLive{0};
std::atomic<long long> gPeak{0};
// The size from which the next request fails; 0 when none is to fail.
std::atomic<size_t> gFailFrom{0};

void Released(void* p) {
  if (p && gTracking.load(std::memory_order_relaxed)) gLive -= (long long)malloc_usable_size(p);
}
}  // namespace

void* operator new(size_t n) {
  if (size_t from = gFailFrom.load(std::memory_order_relaxed);
      from != 0 && n >= from && gFailFrom.compare_exchange_strong(from, 0)) {
    throw std::bad_alloc();
  }
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  if (gTracking.load(std::memory_order_relaxed)) {
    if (n > gLargest.load(std::memory_order_relaxed)) gLargest = n;
    long long live = gLive += (long long)malloc_usable_size(p);
    if (live > gPeak.load(std::memory_order_relaxed)) gPeak = live;
  }
  return p;
}
void operator delete(void* p) noexcept {
  Released(p);
  std::free(p);
}
void operator delete(void* p, size_t) noexcept {
  Released(p);
  std::free(p);
}

namespace qrx::test {

void StartTrackingAllocations() {
  gLargest = 0;
  gLive = 0;
  gPeak = 0;
  gTracking = true;
}

size_t PeakLiveBytes() { return size_t(gPeak.load()); }

void FailNextAllocationFrom(size_t bytes) { gFailFrom = bytes; }

size_t StopTrackingAllocations() {
  gTracking = false;
  return gLargest;
}

}  // namespace qrx::test
