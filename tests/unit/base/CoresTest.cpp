// Threads kept off the core of the thread that starts them, and work shared
// out over threads.
#include "base/Cores.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "TestProcess.h"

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

// Which thread ran each part, in the order the parts ran.
struct PartsRun {
  std::mutex mutex;
  std::vector<std::pair<size_t, std::thread::id>> runs;
  void Run(size_t part) {
    std::lock_guard<std::mutex> lock(mutex);
    runs.emplace_back(part, std::this_thread::get_id());
  }
};

TEST(CoresTest, EveryPartRunsOnceAndTheFirstOnTheCallersThread) {
  for (size_t count : {0u, 1u, 2u, 7u}) {
    SCOPED_TRACE(count);
    PartsRun parts;
    RunOnThreads(count, [&parts](size_t part) { parts.Run(part); });
    ASSERT_EQ(parts.runs.size(), count);
    std::vector<int> times(count, 0);
    for (const auto& [part, thread] : parts.runs) {
      ASSERT_LT(part, count);
      ++times[part];
      EXPECT_EQ(thread == std::this_thread::get_id(), part == 0) << part;
    }
    for (size_t part = 0; part < count; ++part) EXPECT_EQ(times[part], 1) << part;
  }
}

// Where no thread can be started, the caller does every part itself, the
// first one first.
TEST(CoresTest, PartsWithoutAThreadRunOnTheCallersThread) {
  if (test::kAddressSanitizer) GTEST_SKIP() << "the address sanitizer needs more address space than the test leaves";
  // The limit set below must bind: see InFreshProcess.
  if (!test::InFreshProcess()) return;
  const size_t inUse = test::AddressSpaceInUse();
  ASSERT_GT(inUse, 0u);
  const pid_t pid = fork();
  if (pid == 0) {
    // Too little room for a thread's stack.
    struct rlimit limit = {inUse + (1u << 20), inUse + (1u << 20)};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(99);
    try {
      std::thread probe([] {});
      probe.join();
      _exit(2);  // threads still start: the limit proves nothing here
    } catch (const std::system_error&) {
    }
    PartsRun parts;
    parts.runs.reserve(8);
    RunOnThreads(4, [&parts](size_t part) { parts.Run(part); });
    if (parts.runs.size() != 4) _exit(3);
    for (size_t i = 0; i < 4; ++i) {
      if (parts.runs[i].first != i || parts.runs[i].second != std::this_thread::get_id()) _exit(4);
    }
    _exit(0);
  }
  ASSERT_GT(pid, 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "threads still start under the limit";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace qrx
