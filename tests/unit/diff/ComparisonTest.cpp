// How qrxdiff pairs two links: blocks by page and name, sections by name,
// files by file and section, globals by name with letter case ignored; and
// which rows a reader sees, in which order.
#include "diff/Comparison.h"

#include <gtest/gtest.h>

#include "diff/DiffTables.h"

namespace qrx {
namespace {

LinkFigures Link(std::vector<BlockFigures> blocks, std::vector<GlobalFigures> globals = {},
                 std::vector<SectionFigures> sections = {}, std::vector<FileWords> files = {}) {
  LinkFigures link;
  link.blocks = std::move(blocks);
  link.globals = std::move(globals);
  link.sections = std::move(sections);
  link.files = std::move(files);
  return link;
}

TEST(Comparison, PairsBlocksByPageAndName) {
  const LinkFigures before = Link({{0, "RAM", 100, 10, 90, 10.0}, {1, "RAM", 100, 5, 95, 5.0}, {1, "OLD", 10, 1, 9, 10}});
  const LinkFigures after = Link({{1, "RAM", 100, 7, 93, 7.0}, {0, "RAM", 100, 10, 90, 10.0}, {1, "NEW", 8, 8, 0, 100}});
  const Comparison c = CompareLinks(before, after);
  ASSERT_EQ(c.blocks.size(), 4u);
  // The new link's order, then what only the old link had.
  EXPECT_EQ(c.blocks[0].page, 1);
  EXPECT_EQ(c.blocks[0].delta, 2);
  EXPECT_EQ(c.blocks[1].delta, 0);
  EXPECT_EQ(c.blocks[2].name, "NEW");
  EXPECT_FALSE(c.blocks[2].oldUsed.has_value());
  EXPECT_EQ(c.blocks[2].delta, 8);
  EXPECT_EQ(c.blocks[3].name, "OLD");
  EXPECT_FALSE(c.blocks[3].newPercent.has_value());
  EXPECT_EQ(c.blocks[3].delta, -1);
  // A name on two pages is told apart by its page.
  EXPECT_EQ(BlockLabel(c, c.blocks[0]), "1:RAM");
  EXPECT_EQ(BlockLabel(c, c.blocks[2]), "NEW");
  EXPECT_EQ(SummaryLine(c), "1:RAM +2 words (+2.0 %), 0:RAM unchanged, NEW added (8 words used), OLD removed");

  BlockLimit all, page1;
  ASSERT_EQ(ParseBlockLimit("RAM=1", false, all), LimitProblem::None);
  ASSERT_EQ(ParseBlockLimit("1:RAM=2", false, page1), LimitProblem::None);
  const std::vector<GrowthCheck> checks = CheckGrowth(c, {all, page1});
  EXPECT_EQ(checks[0].blocks.size(), 2u);
  EXPECT_EQ(checks[0].growth, 2);
  EXPECT_FALSE(checks[0].held);
  EXPECT_EQ(checks[1].blocks.size(), 1u);
  EXPECT_TRUE(checks[1].held);
}

TEST(Comparison, GlobalsIgnoreLetterCase) {
  const LinkFigures before = Link({}, {{"SetSpeed", 0x100D, ".text", 1}, {"gone", 0x300, ".bss", 1}});
  const LinkFigures after = Link({}, {{"SETSPEED", 0x100F, ".text", 3}, {"fresh", 0x301, ".bss", 2}});
  const Comparison c = CompareLinks(before, after);
  ASSERT_EQ(c.moved.size(), 1u);
  EXPECT_EQ(c.moved[0].name, "SETSPEED");
  ASSERT_EQ(c.resized.size(), 1u);
  EXPECT_EQ(c.resized[0].delta, 2);
  ASSERT_EQ(c.added.size(), 1u);
  EXPECT_EQ(c.added[0].name, "fresh");
  ASSERT_EQ(c.removed.size(), 1u);
  EXPECT_EQ(c.removed[0].name, "gone");
}

TEST(Comparison, TablesShowTheLargestChangeFirstAndHideSmallOnes) {
  const LinkFigures before = Link({}, {}, {{".a", 0, 0x1000, "PROG", 10}, {".b", 0, 0x100A, "PROG", 4},
                                           {".c", 0, 0x100E, "PROG", 2}, {".d", 0, 0x1010, "PROG", 1}});
  const LinkFigures after = Link({}, {}, {{".a", 0, 0x1000, "PROG", 11}, {".b", 0, 0x100B, "PROG", 9},
                                          {".c", 0, 0x1014, "PROG", 2}, {".d", 1, 0x0300, "DATA", 1}});
  const Comparison c = CompareLinks(before, after);
  auto names = [](const DiffTable& table) {
    std::vector<std::string> names;
    for (const auto& row : table.rows) names.push_back(row[0].text);
    return names;
  };
  // .c only moved, by 6 words; .d moved to another block, which always shows.
  const DiffTable sections = BuildTables(c, DiffView())[1];
  EXPECT_EQ(names(sections), (std::vector<std::string>{".d", ".c", ".b", ".a"}));
  DiffView view;
  view.threshold = 5;
  const DiffTable shown = BuildTables(c, view)[1];
  EXPECT_EQ(names(shown), (std::vector<std::string>{".d", ".c", ".b"}));
  EXPECT_EQ(shown.hidden, 1u);
  // The total counts every row, shown or not.
  EXPECT_EQ(shown.total[4].text, "+6");
}

}  // namespace
}  // namespace qrx
