/*
 * Checks how memory blocks are placed into pages, at two levels. A table of step sequences is
 * played through SelectPage and DefineMemoryBlock on a new context for each case, and the
 * resulting layout text, the messages and the error count are compared with the table. The
 * MemoryPage tests go below that and call CheckBlock and InsertBlock directly, so they see the
 * verdict and the position instead of a message. The last test looks at the page list and the
 * current page alone.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "CommandFileTestSupport.h"
#include "cmdfile/MemoryConfig.h"

namespace qrx {
namespace {

using test::CapturedContext;
using test::DescribeLayout;

// Must differ from the page numbers in the tables, because the step loop compares with it to
// decide whether to select a page at all.
constexpr int32_t kKeepPage = INT32_MIN;

// One step of a definition sequence: select `page` (unless kKeepPage), then
// define the block (unless `name` is null). Step i runs at line i + 1, so a
// message shows which step printed it.
struct Step {
  // Selecting a page is itself visible in the layout: a step whose block is refused still leaves
  // an empty line such as "page 1:" behind.
  int32_t page;
  const char* name;
  int32_t origin = 0;
  int32_t length = 0;
  int32_t symbolOffset = 0;
};

// Both texts describe the state after the last step. A refused block must therefore be missing
// from the layout as well as named in the messages.
struct DefineCase {
  const char* title;
  std::vector<Step> steps;
  const char* layout;
  const char* messages;
};

// Ranges are half open: A at 0 with length 0x100 covers 0..0xFF, so a block at 0x100 touches it
// and one at 0xFF shares a word. In the 16-bit case 65537 becomes 1 and 0x10002 becomes 2, while
// 65536 becomes 0 and is refused as an empty length. In the symbol case 0xFFF0 + 0x20 is 0x10010,
// which wraps to 0x0010, and 0x100 - 0x80 gives 0x0080.
const DefineCase kDefineCases[] = {
    {"blocks that only touch are both accepted",
     {{0, "A", 0, 0x100}, {kKeepPage, "B", 0x100, 0x100}},
     "page 0: A@0x0000+0x0100 B@0x0100+0x0100\n",
     ""},
    {"one shared word is an overlap in the current page",
     {{0, "A", 0, 0x100}, {kKeepPage, "B", 0xFF, 0x10}},
     "page 0: A@0x0000+0x0100\n",
     ">>error, line 2: Block B overlaps with other defined block in page 0\n"},
    {"a new block covering an old one overlaps",
     {{3, "A", 0x10, 0x10}, {kKeepPage, "B", 0, 0x100}},
     "page 3: A@0x0010+0x0010\n",
     ">>error, line 2: Block B overlaps with other defined block in page 3\n"},
    {"a new block inside an old one overlaps",
     {{0, "A", 0, 0x100}, {kKeepPage, "B", 0x10, 0x10}},
     "page 0: A@0x0000+0x0100\n",
     ">>error, line 2: Block B overlaps with other defined block in page 0\n"},
    {"a block may end exactly at 0x10000", {{0, "TOP", 0xFF00, 0x100}}, "page 0: TOP@0xff00+0x0100\n", ""},
    {"one word past 0x10000 is a bad length",
     {{0, "TOP", 0xFF00, 0x101}},
     "page 0:\n",
     ">>error, line 1: Invalid length of block TOP in page 0\n"},
    {"length 0 is a bad length",
     {{1, "Z", 0x10, 0}},
     "page 1:\n",
     ">>error, line 1: Invalid length of block Z in page 1\n"},
    {"origin and length keep their low 16 bits",
     {{0, "W", 65537, 0x10002}, {kKeepPage, "V", 0x100, 65536}},
     "page 0: W@0x0001+0x0002\n",
     ">>error, line 2: Invalid length of block V in page 0\n"},
    {"blocks defined in descending order are kept ascending",
     {{0, "C", 0x200, 0x10}, {kKeepPage, "B", 0x100, 0x10}, {kKeepPage, "A", 0, 0x10}},
     "page 0: A@0x0000+0x0010 B@0x0100+0x0010 C@0x0200+0x0010\n",
     ""},
    {"a block between two others goes between them",
     {{0, "A", 0, 0x10}, {kKeepPage, "C", 0x200, 0x10}, {kKeepPage, "B", 0x100, 0x10}},
     "page 0: A@0x0000+0x0010 B@0x0100+0x0010 C@0x0200+0x0010\n",
     ""},
    {"a name used in another page names the page that holds it",
     {{0, "A", 0, 0x10}, {1, "A", 0x100, 0x10}},
     "page 0: A@0x0000+0x0010\npage 1:\n",
     ">>error, line 2: Block name A overlap in page 0\n"},
    {"a name used in the same page",
     {{0, "A", 0, 0x10}, {kKeepPage, "A", 0x100, 0x10}},
     "page 0: A@0x0000+0x0010\n",
     ">>error, line 2: Block name A overlap in page 0\n"},
    {"the name is checked before the length",
     {{0, "A", 0, 0x10}, {kKeepPage, "A", 0x100, 0}},
     "page 0: A@0x0000+0x0010\n",
     ">>error, line 2: Block name A overlap in page 0\n"},
    {"the length is checked before overlaps",
     {{0, "A", 0, 0x100}, {kKeepPage, "B", 0x50, 0}},
     "page 0: A@0x0000+0x0100\n",
     ">>error, line 2: Invalid length of block B in page 0\n"},
    {"blocks of different pages may share addresses",
     {{0, "P", 0, 0x100}, {1, "D", 0, 0x100}},
     "page 0: P@0x0000+0x0100\npage 1: D@0x0000+0x0100\n",
     ""},
    {"names are compared with their letter case",
     {{0, "prog", 0, 0x10}, {1, "PROG", 0, 0x10}},
     "page 0: prog@0x0000+0x0010\npage 1: PROG@0x0000+0x0010\n",
     ""},
    {"an empty name is refused", {{0, "", 0, 0x10}}, "page 0:\n", ">>error, line 1: Invalid memory block name\n"},
    {"a block before any page selection goes into a new page 1",
     {{kKeepPage, "EARLY", 0, 0x10}, {0, "LATER", 0, 0x10}},
     "page 1: EARLY@0x0000+0x0010\npage 0: LATER@0x0000+0x0010\n",
     ""},
    {"pages are listed in the order of first selection",
     {{1, nullptr}, {0, nullptr}, {1, "X", 0, 1}},
     "page 1: X@0x0000+0x0001\npage 0:\n",
     ""},
    {"the symbol origin is the origin plus the offset, modulo 0x10000",
     {{0, "NEG", 0x100, 0x10, -0x80}, {kKeepPage, "WRAP", 0xFFF0, 0x10, 0x20}, {kKeepPage, "UP", 0x200, 1, 0x3F00}},
     "page 0: NEG@0x0100+0x0010(sym 0x0080) UP@0x0200+0x0001(sym 0x4100) WRAP@0xfff0+0x0010(sym 0x0010)\n",
     ""},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DefineCase; otherwise a failure prints the parameter as raw bytes.
void PrintTo(const DefineCase& c, std::ostream* os) { *os << c.title; }

class DefineMemoryBlockTest : public ::testing::TestWithParam<DefineCase> {};

TEST_P(DefineMemoryBlockTest, LayoutAndMessages) {
  const DefineCase& c = GetParam();
  CapturedContext captured;
  LayoutContext& ctx = captured.ctx;
  for (size_t i = 0; i < c.steps.size(); ++i) {
    const Step& step = c.steps[i];
    ctx.commandFileLine = int32_t(i + 1);
    // When the first step keeps the page, nothing has been selected yet, and DefineMemoryBlock has
    // to provide page 1 by itself.
    if (step.page != kKeepPage) SelectPage(ctx, step.page);
    // Only a null name skips the definition. An empty name is a valid pointer and goes through,
    // which the case about refusing it relies on.
    if (step.name) DefineMemoryBlock(ctx, step.name, step.origin, step.length, step.symbolOffset);
  }
  std::string messages = captured.Messages();
  EXPECT_EQ(DescribeLayout(ctx), c.layout);
  EXPECT_EQ(messages, c.messages);
  // Every message is an error, and every error is counted once.
  size_t lines = 0;
  // Adds 1 for each newline, so the count is right only while every message takes exactly one
  // line.
  for (char ch : messages) lines += ch == '\n';
  EXPECT_EQ(ctx.diag.errors(), int32_t(lines));
  EXPECT_EQ(ctx.diag.warnings(), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, DefineMemoryBlockTest, ::testing::ValuesIn(kDefineCases),
                         [](const ::testing::TestParamInfo<DefineCase>& info) {
                           // GoogleTest accepts only letters, digits and underscores here and
                           // wants unique names. "length 0 is a bad length" becomes
                           // "length_0_is_a_bad_length"; two titles that differ only in
                           // punctuation would collide.
                           std::string name;
                           for (const char* p = info.param.title; *p; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

// Fills a page with A at 0x100..0x1FF and B at 0x300..0x3FF.
void AddTwoBlocks(MemoryPage& page) {
  // Pushed straight into the vector, past CheckBlock and InsertBlock, so the ascending order of
  // origins is kept by hand here. The indexes expected below depend on it.
  page.blocks.push_back(std::make_unique<MemoryBlock>(0x100, 0x100, 0x100, "A"));
  page.blocks.push_back(std::make_unique<MemoryBlock>(0x300, 0x300, 0x100, "B"));
}

struct BlockCase {
  const char* name;
  uint16_t origin;
  uint16_t length;
  BlockCheck check;
  int index;  // where an accepted block lands
};

TEST(MemoryPageTest, CheckAndInsertAgainstTwoBlocks) {
  // The blocks are examined in order and the first that objects gives the verdict, which the last
  // two cases pin down from both sides. The index is -1 for a refused block and is not read then.
  const BlockCase cases[] = {
      {"C", 0x200, 0x100, BlockCheck::Acceptable, 1},  // fills the gap exactly: touches both
      {"C", 0x000, 0x100, BlockCheck::Acceptable, 0},  // ends where A begins
      {"C", 0x400, 0x10, BlockCheck::Acceptable, 2},   // after the last block
      {"C", 0xFFFF, 1, BlockCheck::Acceptable, 2},     // the very last word
      {"C", 0xFFFF, 2, BlockCheck::BadLength, -1},     // one word past the top
      {"C", 0x000, 0, BlockCheck::BadLength, -1},      // empty
      {"C", 0x1FF, 2, BlockCheck::Overlap, -1},        // last word of A
      {"C", 0x0, 0x101, BlockCheck::Overlap, -1},      // first word of A; contains A's origin
      {"C", 0x250, 0x100, BlockCheck::Overlap, -1},    // runs into B; contains B's origin
      {"C", 0x100, 1, BlockCheck::Overlap, -1},        // A's origin
      {"A", 0x500, 1, BlockCheck::NameTaken, -1},      // A's name
      {"B", 0x150, 1, BlockCheck::Overlap, -1},        // inside A, B's name: the first block decides
      {"A", 0x350, 1, BlockCheck::NameTaken, -1},      // inside B, A's name
  };
  for (const BlockCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " 0x" << std::hex << c.origin << "+0x" << c.length);
    // A new page for each case, because an accepted block stays in the page and would change the
    // verdict of the next case.
    MemoryPage page(0);
    AddTwoBlocks(page);
    // A wrong verdict ends the whole test, so no block is inserted that the check should have
    // refused.
    ASSERT_EQ(page.CheckBlock(c.name, c.origin, c.length), c.check);
    if (c.check != BlockCheck::Acceptable) continue;
    const size_t index = page.InsertBlock(std::make_unique<MemoryBlock>(c.origin, c.origin, c.length, c.name));
    EXPECT_EQ(int(index), c.index);
    ASSERT_EQ(page.blocks.size(), 3u);
    EXPECT_EQ(page.blocks[index]->name, c.name);
    // Strictly ascending, so equal origins would fail too.
    for (size_t i = 1; i < page.blocks.size(); ++i) EXPECT_LT(page.blocks[i - 1]->origin, page.blocks[i]->origin);
  }
}

TEST(MemoryPageTest, InsertIntoEmptyPage) {
  MemoryPage page(5);
  EXPECT_EQ(page.InsertBlock(std::make_unique<MemoryBlock>(0x40, 0x40, 1, "ONLY")), 0u);
  ASSERT_EQ(page.blocks.size(), 1u);
  EXPECT_EQ(page.FindBlock("ONLY"), 0);
  // FindBlock gives a position, with -1 for no match, and it tells letter case apart.
  EXPECT_EQ(page.FindBlock("only"), -1);
}

TEST(SelectPageTest, SelectingAgainCreatesNoSecondPage) {
  CapturedContext captured;
  LayoutContext& ctx = captured.ctx;
  EXPECT_EQ(FindPage(*ctx.memory, 1), nullptr);
  SelectPage(ctx, 1);
  SelectPage(ctx, 0);
  SelectPage(ctx, 1);
  ASSERT_EQ(ctx.memory->memoryPages.size(), 2u);
  EXPECT_EQ(ctx.memory->currentPage, 1);
  // Position follows the first selection, not the page number: page 1 sits at index 0, and
  // selecting it again neither moves nor doubles it.
  EXPECT_EQ(FindPage(*ctx.memory, 1), ctx.memory->memoryPages[0].get());
  EXPECT_EQ(FindPage(*ctx.memory, 0), ctx.memory->memoryPages[1].get());
  EXPECT_EQ(FindPage(*ctx.memory, 2), nullptr);
}

}  // namespace
}  // namespace qrx
