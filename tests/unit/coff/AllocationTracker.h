// Records the largest single allocation made while tracking is on, so that a
// test can show that a damaged file is refused before anything is allocated
// for the counts it claims.
#pragma once

#include <cstddef>

namespace qrx::test {

void StartTrackingAllocations();
// Stops tracking; returns the largest request seen since the start.
size_t StopTrackingAllocations();

}  // namespace qrx::test
