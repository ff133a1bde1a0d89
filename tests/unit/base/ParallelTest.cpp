// Work shared out over threads and work beside the caller: every part runs
// once, the first on the caller's thread; a result or an exception comes back
// through get(); and where no thread can be started, the caller does it all.
#include "base/Parallel.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "TestProcess.h"

namespace qrx {
namespace {

TEST(ParallelTest, UsableCoresAreTheCoresThisProcessMayRunOn) {
  cpu_set_t set;
  CPU_ZERO(&set);
  ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
  ASSERT_GT(CPU_COUNT(&set), 0);
  EXPECT_EQ(UsableCores(), size_t(CPU_COUNT(&set)));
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

TEST(ParallelTest, EveryPartRunsOnceAndTheFirstOnTheCallersThread) {
  for (size_t count : {0u, 1u, 2u, 7u}) {
    SCOPED_TRACE(count);
    PartsRun parts;
    ParallelFor(count, [&parts](size_t part) { parts.Run(part); });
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

TEST(ParallelTest, EachPartOfEveryRoundRunsOnAThreadOfItsOwnAndIsWaitedFor) {
  for (size_t count : {1u, 2u, 4u}) {
    for (int round = 0; round < 50; ++round) {
      std::vector<std::atomic<int>> calls(count);
      std::mutex mutex;
      std::set<std::thread::id> threads;
      ParallelFor(count, [&](size_t part) {
        ASSERT_LT(part, count);
        // A slow part: ParallelFor must still wait for it.
        if (part + 1 == count && round % 10 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ++calls[part];
        std::lock_guard<std::mutex> lock(mutex);
        threads.insert(std::this_thread::get_id());
      });
      for (size_t part = 0; part < count; ++part)
        EXPECT_EQ(calls[part].load(), 1) << "part " << part << " of round " << round;
      EXPECT_EQ(threads.size(), count) << "a thread could not be had";
      EXPECT_EQ(threads.count(std::this_thread::get_id()), 1u) << "part 0 runs on the caller's thread";
    }
  }
}

TEST(ParallelTest, GetGivesTheResultOrRethrowsWhatTheWorkThrew) {
  Beside<std::string> work([] { return std::string("done"); });
  ASSERT_TRUE(work.valid());
  EXPECT_EQ(work.get(), "done");
  Beside<int> failing([]() -> int { throw std::runtime_error("no"); });
  EXPECT_THROW(failing.get(), std::runtime_error);
  Beside<int> none;
  EXPECT_FALSE(none.valid());
}

TEST(ParallelTest, WorkWaitsForTheStagesReachedAndStopsWhenTheCallerGivesUp) {
  for (bool giveUp : {false, true}) {
    Progress progress;
    Beside<int> work([&progress] {
      if (!progress.WaitFor(1)) return -1;
      if (!progress.WaitFor(2)) return 1;
      return 2;
    });
    progress.Reach(1);
    if (giveUp)
      progress.GiveUp();
    else
      progress.Reach(2);
    EXPECT_EQ(work.get(), giveUp ? 1 : 2);
    // Once the caller gives up, a stage reached stays reached and one not
    // reached never comes.
    progress.GiveUp();
    EXPECT_TRUE(progress.WaitFor(1));
    EXPECT_EQ(progress.WaitFor(2), !giveUp);
    EXPECT_FALSE(progress.WaitFor(3));
  }
}

// Where no thread can be started, the caller does every part itself, the
// first one first, and work beside it runs in get(), on its thread.
TEST(ParallelTest, WorkWithoutAThreadRunsOnTheCallersThread) {
  if (!test::BeginAddressLimitTest()) return;
  const size_t inUse = test::AddressSpaceInUse();
  ASSERT_GT(inUse, 0u);
  const pid_t pid = fork();
  if (pid == 0) {
    // Too little room for a thread's stack.
    if (!test::LimitAddressSpace(inUse + (1u << 20))) _exit(99);
    try {
      std::thread probe([] {});
      probe.join();
      _exit(2);  // threads still start: the limit proves nothing here
    } catch (const std::system_error&) {
    }
    PartsRun parts;
    parts.runs.reserve(8);
    ParallelFor(4, [&parts](size_t part) { parts.Run(part); });
    if (parts.runs.size() != 4) _exit(3);
    for (size_t i = 0; i < 4; ++i) {
      if (parts.runs[i].first != i || parts.runs[i].second != std::this_thread::get_id()) _exit(4);
    }
    bool ran = false;
    Beside<std::thread::id> work([&ran] {
      ran = true;
      return std::this_thread::get_id();
    });
    if (ran) _exit(5);  // left to get(), not run at once
    if (work.get() != std::this_thread::get_id() || !ran) _exit(6);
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
