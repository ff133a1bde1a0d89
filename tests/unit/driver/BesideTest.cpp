// Work beside the phases: its result or its exception comes back through
// get(), and it waits for the stages the link reaches or gives up on.
#include "driver/Beside.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>

namespace qrx {
namespace {

TEST(BesideTest, GetGivesTheResultOrRethrowsWhatTheWorkThrew) {
  Beside<std::string> work([] { return std::string("done"); });
  ASSERT_TRUE(work.valid());
  EXPECT_EQ(work.get(), "done");
  Beside<int> failing([]() -> int { throw std::runtime_error("no"); });
  EXPECT_THROW(failing.get(), std::runtime_error);
  Beside<int> none;
  EXPECT_FALSE(none.valid());
}

TEST(BesideTest, WorkWaitsForTheStagesReachedAndStopsWhenTheLinkGivesUp) {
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
    // Once the link gives up, a stage reached stays reached and one not
    // reached never comes.
    progress.GiveUp();
    EXPECT_TRUE(progress.WaitFor(1));
    EXPECT_EQ(progress.WaitFor(2), !giveUp);
    EXPECT_FALSE(progress.WaitFor(3));
  }
}

}  // namespace
}  // namespace qrx
