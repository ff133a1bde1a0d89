// Replaces the global allocation functions of the coff test binary. Kept in a
// file of its own so that no test code sees both the allocation and the
// release inlined.
#include "AllocationTracker.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<bool> gTracking{false};
std::atomic<size_t> gLargest{0};
}  // namespace

void* operator new(size_t n) {
  if (gTracking.load(std::memory_order_relaxed) && n > gLargest.load(std::memory_order_relaxed)) gLargest = n;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace qrx::test {

void StartTrackingAllocations() {
  gLargest = 0;
  gTracking = true;
}

size_t StopTrackingAllocations() {
  gTracking = false;
  return gLargest;
}

}  // namespace qrx::test
