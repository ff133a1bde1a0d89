// How many threads the link may usefully run at once, and where they run.
#pragma once

#include <cstddef>
#include <functional>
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

// Calls part(0) .. part(count - 1) and returns once all have returned:
// part(0) on the calling thread, every other on a thread of its own. A part
// whose thread cannot be started runs on the calling thread after part(0):
// the work is the same, only slower. A part must not throw.
void RunOnThreads(size_t count, const std::function<void(size_t)>& part);

}  // namespace qrx
