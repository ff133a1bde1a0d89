/*
 * Runs numbered parts on threads, the first on the caller's own, and lets threads wait on a stage
 * number guarded by a mutex.
 */
#include "base/Parallel.h"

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

void ParallelFor(size_t count, const std::function<void(size_t)>& part) {
  if (count == 0) return;
  std::vector<Beside<void>> others;
  others.reserve(count - 1);
  // `k` is copied because the loop changes it; `part` can be a reference since each thread is
  // joined before returning.
  for (size_t k = 1; k < count; ++k) others.emplace_back([&part, k] { part(k); });
  part(0);
  // In order: the parts that found no thread run here now.
  for (Beside<void>& other : others) other.get();
}

void Progress::Reach(int stage) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stage > reached_) reached_ = stage;
  }
  changed_.notify_all();
}

void Progress::GiveUp() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    givenUp_ = true;
  }
  changed_.notify_all();
}

bool Progress::WaitFor(int stage) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return reached_ >= stage || givenUp_; });
  // A stage reached before GiveUp still counts: at 2, WaitFor(2) gives true and WaitFor(3) false.
  return reached_ >= stage;
}

}  // namespace qrx
