/*
 * Checks the rules that send a section to a memory block. Each table case first builds the same
 * two pages with one block each, then defines its rules one by one through DefineSectionRule and
 * compares the layout text, the messages and the error count. The blocks must exist before the
 * rules, because a rule is resolved against them when it is defined. A separate test covers a
 * block that only a later page holds.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CommandFileTestSupport.h"
#include "cmdfile/MemoryConfig.h"
#include "cmdfile/SectionRules.h"

namespace qrx {
namespace {

using test::CapturedContext;
using test::DescribeLayout;

struct Rule {
  const char* section;
  const char* block;
  // -1 means that no page was given: the block is then looked for in all pages, and the layout
  // prints "-".
  int32_t page;
};

// A refused rule shows up twice, as a message and as a line absent from rulesAfter. "longname1"
// and "longname2" both shrink to the 8 characters "longname", so the second one is the duplicate.
struct RuleCase {
  const char* title;
  std::vector<Rule> rules;
  const char* rulesAfter;  // the rule lines of DescribeLayout
  const char* messages;
};

// Every case runs against PROG in page 0 and DATA in page 1, with rule i
// defined at line i + 1.
const RuleCase kRuleCases[] = {
    {"rules are kept in the order of definition",
     {{".text", "PROG", 0}, {".bss", "DATA", 1}, {".data", "PROG", -1}},
     ".text > PROG page 0\n.bss > DATA page 1\n.data > PROG page -\n",
     ""},
    {"a second rule for a section is a duplicate",
     {{".text", "PROG", 0}, {".text", "DATA", 1}},
     ".text > PROG page 0\n",
     ">>error, line 2: Duplicate section .text\n"},
    {"section names are compared with their letter case",
     {{".text", "PROG", 0}, {".TEXT", "PROG", 0}},
     ".text > PROG page 0\n.TEXT > PROG page 0\n",
     ""},
    {"long names are cut to 8 and then compared; the message shows the name as given",
     {{"longname1", "PROG", -1}, {"longname2", "PROG", -1}},
     "longname > PROG page -\n",
     ">>error, line 2: Duplicate section longname2\n"},
    {"a block of another page is undefined in the page given",
     {{".data", "DATA", 0}},
     "",
     ">>error, line 1: Undefined memory block DATA in page 0\n"},
    {"a page that does not exist",
     {{".data", "DATA", 7}},
     "",
     ">>error, line 1: Undefined memory block DATA in page 7\n"},
    {"without a page any page may hold the block", {{".data", "DATA", -1}}, ".data > DATA page -\n", ""},
    {"a block in no page", {{".data", "NONE", -1}}, "", ">>error, line 1: Undefined memory block NONE\n"},
    {"block names are compared with their letter case",
     {{".data", "prog", -1}},
     "",
     ">>error, line 1: Undefined memory block prog\n"},
    {"an undefined block is reported before a duplicate",
     {{".text", "PROG", 0}, {".text", "NONE", 0}},
     ".text > PROG page 0\n",
     ">>error, line 2: Undefined memory block NONE in page 0\n"},
    {"empty names are refused, the section name first",
     {{"", "", 0}, {".text", "", 0}},
     "",
     ">>error, line 1: Invalid section name\n>>error, line 2: Invalid memory block name\n"},
};

void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.title; }

class DefineSectionRuleTest : public ::testing::TestWithParam<RuleCase> {};

TEST_P(DefineSectionRuleTest, RulesAndMessages) {
  const RuleCase& c = GetParam();
  CapturedContext captured;
  LayoutContext& ctx = captured.ctx;
  SelectPage(ctx, 0);
  DefineMemoryBlock(ctx, "PROG", 0x1000, 0x100, 0);
  SelectPage(ctx, 1);
  DefineMemoryBlock(ctx, "DATA", 0x300, 0x100, 0);
  // Taken before the first rule, so the comparison below also proves that defining rules leaves
  // pages and blocks as they were.
  const std::string blocks = DescribeLayout(ctx);
  for (size_t i = 0; i < c.rules.size(); ++i) {
    // Rule i reports as line i + 1; the setup above prints nothing, or its text would break the
    // comparison of messages.
    ctx.commandFileLine = int32_t(i + 1);
    DefineSectionRule(ctx, c.rules[i].section, c.rules[i].block, c.rules[i].page);
  }
  const std::string messages = captured.Messages();
  EXPECT_EQ(DescribeLayout(ctx), blocks + c.rulesAfter);
  EXPECT_EQ(messages, c.messages);
  size_t lines = 0;
  for (char ch : messages) lines += ch == '\n';
  EXPECT_EQ(ctx.diag.errors(), int32_t(lines));
}

INSTANTIATE_TEST_SUITE_P(Table, DefineSectionRuleTest, ::testing::ValuesIn(kRuleCases),
                         [](const ::testing::TestParamInfo<RuleCase>& info) {
                           // Titles become test names, so they must stay unique once everything
                           // but letters and digits is an underscore.
                           std::string name;
                           for (const char* p = info.param.title; *p; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

TEST(DefineSectionRuleTest, ResolvesNoPageWhereverTheBlockIs) {
  // The block exists only in the second page of the list.
  CapturedContext captured;
  LayoutContext& ctx = captured.ctx;
  // Page 4 stays empty and comes first in the list, so a search that stopped at the first page
  // would miss the block.
  SelectPage(ctx, 4);
  SelectPage(ctx, 2);
  DefineMemoryBlock(ctx, "LATE", 0, 1, 0);
  DefineSectionRule(ctx, "x", "LATE", -1);
  EXPECT_EQ(captured.Messages(), "");
  ASSERT_EQ(ctx.memory->rules.size(), 1u);
  // The rule keeps the -1 it was given; it is not replaced by 2, the page where the block was
  // found.
  EXPECT_EQ(ctx.memory->rules[0]->page, -1);
}

}  // namespace
}  // namespace qrx
