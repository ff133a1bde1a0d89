// The crew: every part of every round runs once, each on a thread of its
// own, and Run returns only when all have.
#include "report/Crew.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace qrx {
namespace {

TEST(CrewTest, EachPartRunsOnceARoundOnAThreadOfItsOwn) {
  for (size_t helpers : {0u, 1u, 3u}) {
    Crew crew(helpers);
    ASSERT_EQ(crew.size(), helpers + 1) << "a thread could not be had";
    for (int round = 0; round < 50; ++round) {
      std::vector<std::atomic<int>> calls(crew.size());
      std::mutex mutex;
      std::set<std::thread::id> threads;
      crew.Run([&](size_t part) {
        ASSERT_LT(part, crew.size());
        ++calls[part];
        // A slow part: Run must still wait for it.
        if (part + 1 == crew.size() && round % 10 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::lock_guard<std::mutex> lock(mutex);
        threads.insert(std::this_thread::get_id());
      });
      for (size_t part = 0; part < crew.size(); ++part)
        EXPECT_EQ(calls[part].load(), 1) << "part " << part << " of round " << round;
      EXPECT_EQ(threads.size(), crew.size());
      EXPECT_EQ(threads.count(std::this_thread::get_id()), 1u) << "part 0 runs on the caller's thread";
    }
  }
}

TEST(CrewTest, ACrewThatNeverWorkedStopsCleanly) {
  Crew crew(2);
  EXPECT_EQ(crew.size(), 3u);
}

}  // namespace
}  // namespace qrx
