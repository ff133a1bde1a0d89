#include "base/Cores.h"

#include <pthread.h>
#include <sched.h>

#include <vector>

namespace qrx {

size_t UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int count = CPU_COUNT(&set);
  return count > 0 ? size_t(count) : 1;
}

void KeepOffCallersCore(std::thread& thread) {
  const int core = sched_getcpu();
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  // The calling thread's own set: a thread kept off one core keeps the
  // threads it starts off that core too.
  if (core < 0 || core >= CPU_SETSIZE || sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
  if (!CPU_ISSET(core, &allowed) || CPU_COUNT(&allowed) < 2) return;
  CPU_CLR(core, &allowed);
  // A thread that cannot be moved runs where it is, only slower.
  (void)pthread_setaffinity_np(thread.native_handle(), sizeof allowed, &allowed);
}

void RunOnThreads(size_t count, const std::function<void(size_t)>& part) {
  std::vector<std::thread> threads;
  size_t started = 1;
  try {
    if (count > 1) threads.reserve(count - 1);
    for (; started < count; ++started) threads.emplace_back(part, started);
  } catch (...) {
    // No more threads to be had: the calling thread takes the parts left.
  }
  if (count > 0) part(0);
  for (size_t rest = started; rest < count; ++rest) part(rest);
  for (std::thread& thread : threads) thread.join();
}

}  // namespace qrx
