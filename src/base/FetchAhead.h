// Fetching memory ahead of its use, for the loops that walk large arrays out
// of order.
#pragma once

namespace qrx {

// Asks the processor to bring the line at `at` into its caches. g++ 12 drops
// __builtin_prefetch in some inlined code (the name table's among it), so on
// x86-64 the instruction is given directly. It never faults, whatever the
// address.
inline void FetchAhead(const void* at) {
#if defined(__x86_64__)
  asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(at)));
#else
  __builtin_prefetch(at);
#endif
}

}  // namespace qrx
