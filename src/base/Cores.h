// How many threads the link may usefully run at once, and where they run.
#pragma once

#include <cstddef>
#include <thread>

namespace qrx {

// The cores this process may run on (at least one).
size_t UsableCores();

// Keeps `thread` off the core that the calling thread runs on, when the
// calling thread may run on another. A new thread tends to start on the core
// of the thread that made it, even with other cores idle, and the two then
// take turns on that core for as long as both are busy: work beside would
// slow the work it is beside by as much as it takes.
void KeepOffCallersCore(std::thread& thread);

}  // namespace qrx
