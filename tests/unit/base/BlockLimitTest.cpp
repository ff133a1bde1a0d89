// The BLOCK=LIMIT text of --memory-budget and --max-growth: what each form
// means, what is refused and why, and how a percentage becomes words.
#include "base/BlockLimit.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace qrx {
namespace {

// Feeds BLOCK=LIMIT texts to ParseBlockLimit and checks both the problem it returns and the
// BlockLimit it fills in. A table of these rows covers the accepted and refused forms; the later
// tests take parsed limits on to WordsFor, Names and BlockText. Those calls use the limit only
// after a parse has returned None. The defaults describe a refused text, so such a row needs just
// its text and its problem.
struct LimitCase {
  const char* text;
  LimitProblem problem;
  // Empty when the text has no page prefix, which differs from page 0: "0:PROG=99.5%" expects 0,
  // "DATA=0" expects no page.
  std::optional<int32_t> page = std::nullopt;
  const char* block = "";
  // An accepted row sets either words or percent and leaves the other empty, so the table also
  // checks that a parse does not fill in both.
  std::optional<uint32_t> words = std::nullopt;
  std::optional<double> percent = std::nullopt;
};

TEST(BlockLimit, ReadsEachFormAndRefusesTheRest) {
  const LimitCase cases[] = {
      {"DATA=1024", LimitProblem::None, std::nullopt, "DATA", 1024, std::nullopt},
      {"DATA=0x400", LimitProblem::None, std::nullopt, "DATA", 1024, std::nullopt},
      {"DATA=0X4Ff", LimitProblem::None, std::nullopt, "DATA", 0x4FF, std::nullopt},
      {"DATA=0", LimitProblem::None, std::nullopt, "DATA", 0, std::nullopt},
      {"DATA=4294967295", LimitProblem::None, std::nullopt, "DATA", 4294967295u, std::nullopt},
      {"1:DATA=90%", LimitProblem::None, 1, "DATA", std::nullopt, 90.0},
      {"0:PROG=99.5%", LimitProblem::None, 0, "PROG", std::nullopt, 99.5},
      {"DATA=100%", LimitProblem::None, std::nullopt, "DATA", std::nullopt, 100.0},
      {"DATA=0%", LimitProblem::None, std::nullopt, "DATA", std::nullopt, 0.0},
      // The name is everything before the first '=' after an optional page.
      {"my.block=3", LimitProblem::None, std::nullopt, "my.block", 3, std::nullopt},
      {"DATA", LimitProblem::NoBlock},
      {"=5", LimitProblem::NoBlock},
      {"1:=5", LimitProblem::NoBlock},
      {"x:DATA=5", LimitProblem::BadPage},
      {":DATA=5", LimitProblem::BadPage},
      {"1234567890:DATA=5", LimitProblem::BadPage},
      {"DATA=", LimitProblem::BadLimit},
      {"DATA=-1", LimitProblem::BadLimit},
      {"DATA=+1", LimitProblem::BadLimit},
      {"DATA=1e3", LimitProblem::BadLimit},
      {"DATA=0x", LimitProblem::BadLimit},
      {"DATA=0xG", LimitProblem::BadLimit},
      {"DATA=4294967296", LimitProblem::BadLimit},
      {"DATA=0x100000000", LimitProblem::BadLimit},
      {"DATA=%", LimitProblem::BadLimit},
      {"DATA=.5%", LimitProblem::BadLimit},
      {"DATA=5.%", LimitProblem::BadLimit},
      {"DATA=5%%", LimitProblem::BadLimit},
      {"DATA=100.01%", LimitProblem::PercentOver100},
      {"DATA=99999999999999999999%", LimitProblem::PercentOver100},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.text);
    BlockLimit limit;
    ASSERT_EQ(ParseBlockLimit(c.text, true, limit), c.problem);
    // A refused text is checked for its problem alone; what the parse leaves in the limit is not
    // compared.
    if (c.problem != LimitProblem::None) continue;
    EXPECT_EQ(limit.page, c.page);
    EXPECT_EQ(limit.block, c.block);
    EXPECT_EQ(limit.words, c.words);
    EXPECT_EQ(limit.percent, c.percent);
  }
}

TEST(BlockLimit, PercentageOnlyWhereAllowed) {
  BlockLimit limit;
  // PercentAllowed is the result for a well-formed percentage when the second argument is false.
  EXPECT_EQ(ParseBlockLimit("PROG=5%", false, limit), LimitProblem::PercentAllowed);
  EXPECT_EQ(ParseBlockLimit("PROG=5", false, limit), LimitProblem::None);
  // A malformed percentage says so even where none is taken.
  EXPECT_EQ(ParseBlockLimit("PROG=5.%", false, limit), LimitProblem::BadLimit);
}

TEST(BlockLimit, PercentageRoundsDownToWholeWords) {
  BlockLimit limit;
  ASSERT_EQ(ParseBlockLimit("DATA=90%", true, limit), LimitProblem::None);
  EXPECT_EQ(limit.WordsFor(1138), 1024u);  // 1024.2
  EXPECT_EQ(limit.WordsFor(1000), 900u);   // exactly 900, though 0.9 is not exact in binary
  EXPECT_EQ(limit.WordsFor(0), 0u);
  ASSERT_EQ(ParseBlockLimit("DATA=100%", true, limit), LimitProblem::None);
  EXPECT_EQ(limit.WordsFor(65535), 65535u);
  // The double nearest to 33.3 lies slightly below it, so cutting off the exact product with 1000
  // would give 332; the expected 333 follows the decimal text.
  ASSERT_EQ(ParseBlockLimit("DATA=33.3%", true, limit), LimitProblem::None);
  EXPECT_EQ(limit.WordsFor(1000), 333u);
  // A limit in words ignores the length.
  ASSERT_EQ(ParseBlockLimit("DATA=7", true, limit), LimitProblem::None);
  // The limit object last held 33.3%, so this also shows that the new parse replaced the
  // percentage. The 7 words are not cut to the length of 3.
  EXPECT_EQ(limit.WordsFor(3), 7u);
}

TEST(BlockLimit, NamesTheBlockOnItsPage) {
  BlockLimit any, paged;
  ASSERT_EQ(ParseBlockLimit("DATA=1", true, any), LimitProblem::None);
  ASSERT_EQ(ParseBlockLimit("1:DATA=1", true, paged), LimitProblem::None);
  // Without a page prefix the limit matches the block on either page tried here; with "1:" it
  // matches on page 1 and not on page 0.
  EXPECT_TRUE(any.Names(0, "DATA"));
  EXPECT_TRUE(any.Names(1, "DATA"));
  EXPECT_FALSE(any.Names(1, "data"));  // names compare as the command file compares them
  EXPECT_TRUE(paged.Names(1, "DATA"));
  EXPECT_FALSE(paged.Names(0, "DATA"));
  EXPECT_EQ(any.BlockText(), "DATA");
  EXPECT_EQ(paged.BlockText(), "1:DATA");
}

}  // namespace
}  // namespace qrx
