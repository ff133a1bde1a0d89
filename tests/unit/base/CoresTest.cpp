// Threads kept off the core of the thread that starts them.
#include "base/Cores.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <thread>

namespace qrx {
namespace {

int AllowedCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
}

TEST(CoresTest, AThreadKeptOffTheCallersCoreMayUseEveryOtherOne) {
  const int allowed = AllowedCores();
  ASSERT_GT(allowed, 0);
  EXPECT_EQ(UsableCores(), size_t(allowed));
  std::atomic<bool> moved{false};
  std::atomic<int> seen{0};
  std::thread thread([&] {
    while (!moved) std::this_thread::yield();
    seen = AllowedCores();
  });
  KeepOffCallersCore(thread);
  moved = true;
  thread.join();
  // On a single core there is nowhere else to go.
  EXPECT_EQ(seen.load(), allowed > 1 ? allowed - 1 : allowed);
}

}  // namespace
}  // namespace qrx
