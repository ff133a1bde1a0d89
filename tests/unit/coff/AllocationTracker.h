// Records the largest single allocation made while tracking is on, so that a
// test can show that a damaged file is refused before anything is allocated
// for the counts it claims, and the most bytes held at once.
#pragma once

#include <cstddef>

namespace qrx::test {

void StartTrackingAllocations();
// Stops tracking; returns the largest request seen since the start.
size_t StopTrackingAllocations();
// The most bytes that were allocated at one time during the last tracking.
size_t PeakLiveBytes();
// Makes the next request of at least `bytes` bytes, on any thread, fail with
// std::bad_alloc, once, as if the memory had run out there.
void FailNextAllocationFrom(size_t bytes);

}  // namespace qrx::test
