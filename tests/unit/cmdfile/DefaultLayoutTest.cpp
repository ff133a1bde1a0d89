/*
 * Checks how SetUpDefaultLayout completes the memory pages and section rules once option and
 * command-file handling is over. The table calls it with an empty layout and compares the blocks,
 * rules and messages it leaves behind, with and without a requested layout. The single tests first
 * put pages, blocks or rules into the context, and show that a complete configuration is kept
 * while half of one ends in a fatal status. Context and configuration are shared by the call and
 * the describers, so anything prepared must be in place before the call and is read back after it.
 */
#include <gtest/gtest.h>

#include <string>

#include "CommandFileTestSupport.h"
#include "cmdfile/CommandFile.h"
#include "cmdfile/MemoryConfig.h"
#include "cmdfile/SectionRules.h"

namespace qrx {
namespace {

using test::CapturedContext;
using test::DescribeLayout;

// One call and its outcome. The start and len pair becomes block MLPS on page 0, the uvars pair
// becomes USER on page 1, and symbolStart appears as "sym" only where it differs from start.
struct LayoutCase {
  const char* title;
  bool layoutRequested;
  uint16_t start, len, uvarsStart, uvarsLen, symbolStart;
  const char* layout;
  const char* messages;
};

// A refused block costs one error plus one for each rule that names it: four for MLPS with length
// 0, three for USER. USER is refused since 0xFF00 + 0x101 is 0x10001, one past the 0x10000
// addresses of a page.
const LayoutCase kLayoutCases[] = {
    {"without -M the PROG and DATA layout", false, 0, 0, 0, 0, 0,
     "page 0: PROG@0x1000+0xefff\n"
     "page 1: DATA@0x0300+0xfcff\n"
     ".text > PROG page 0\n.data > PROG page 0\n.bss > DATA page 1\n",
     ""},
    {"-M without -N: the symbol origin is the start", true, 0x100, 0x800, 0x300, 0x100, 0x100,
     "page 0: MLPS@0x0100+0x0800\n"
     "page 1: USER@0x0300+0x0100\n"
     "MLP > MLPS page 0\n.text > MLPS page 0\n.data > MLPS page 0\n.bss > USER page 1\nUSERVARS > USER page 1\n",
     ""},
    {"-M with -N above the start", true, 0x100, 0x800, 0x300, 0x100, 0x4000,
     "page 0: MLPS@0x0100+0x0800(sym 0x4000)\n"
     "page 1: USER@0x0300+0x0100\n"
     "MLP > MLPS page 0\n.text > MLPS page 0\n.data > MLPS page 0\n.bss > USER page 1\nUSERVARS > USER page 1\n",
     ""},
    {"-M with -N below the start: a negative offset", true, 0x100, 0x800, 0x300, 0x100, 0x80,
     "page 0: MLPS@0x0100+0x0800(sym 0x0080)\n"
     "page 1: USER@0x0300+0x0100\n"
     "MLP > MLPS page 0\n.text > MLPS page 0\n.data > MLPS page 0\n.bss > USER page 1\nUSERVARS > USER page 1\n",
     ""},
    {"-M blocks may share addresses across the pages", true, 0, 0x1000, 0, 0x1000, 0,
     "page 0: MLPS@0x0000+0x1000\n"
     "page 1: USER@0x0000+0x1000\n"
     "MLP > MLPS page 0\n.text > MLPS page 0\n.data > MLPS page 0\n.bss > USER page 1\nUSERVARS > USER page 1\n",
     ""},
    {"a refused -M block takes its rules with it", true, 0x100, 0, 0x300, 0x100, 0x100,
     "page 0:\n"
     "page 1: USER@0x0300+0x0100\n"
     ".bss > USER page 1\nUSERVARS > USER page 1\n",
     ">>error, line 1: Invalid length of block MLPS in page 0\n"
     ">>error, line 1: Undefined memory block MLPS in page 0\n"
     ">>error, line 1: Undefined memory block MLPS in page 0\n"
     ">>error, line 1: Undefined memory block MLPS in page 0\n"},
    {"a -M block past the top of memory", true, 0x100, 0x800, 0xFF00, 0x101, 0x100,
     "page 0: MLPS@0x0100+0x0800\n"
     "page 1:\n"
     "MLP > MLPS page 0\n.text > MLPS page 0\n.data > MLPS page 0\n",
     ">>error, line 1: Invalid length of block USER in page 1\n"
     ">>error, line 1: Undefined memory block USER in page 1\n"
     ">>error, line 1: Undefined memory block USER in page 1\n"},
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.title; }

class SetUpDefaultLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

// The status is Ok even for the rows whose blocks are refused; those errors show up only in the
// messages and the count.
TEST_P(SetUpDefaultLayoutTest, BuildsTheLayout) {
  const LayoutCase& c = GetParam();
  CapturedContext captured;
  LayoutContext& ctx = captured.ctx;
  captured.config.warnUnplacedSections = true;  // -w: the built-in layouts turn it off
  EXPECT_EQ(SetUpDefaultLayout(ctx, captured.config, c.layoutRequested, c.start, c.len, c.uvarsStart, c.uvarsLen,
                               c.symbolStart),
            Status::Ok);
  const std::string messages = captured.Messages();
  EXPECT_EQ(DescribeLayout(ctx), c.layout);
  EXPECT_EQ(messages, c.messages);
  // Every expected message is one line and one counted error, so the number of newlines must equal
  // the error count.
  size_t lines = 0;
  for (char ch : messages) lines += ch == '\n';
  EXPECT_EQ(ctx.diag.errors(), int32_t(lines));
  EXPECT_FALSE(captured.config.warnUnplacedSections);
}

INSTANTIATE_TEST_SUITE_P(Table, SetUpDefaultLayoutTest, ::testing::ValuesIn(kLayoutCases),
                         [](const ::testing::TestParamInfo<LayoutCase>& info) {
                           // No index is added here, so titles must stay distinct after
                           // punctuation turns into underscores.
                           std::string name;
                           for (const char* p = info.param.title; *p; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

// Shares its suite name with the parameterised fixture without clashing, because the table's tests
// are registered under the prefix "Table/".
TEST(SetUpDefaultLayoutTest, CommandFileConfigurationStandsAsItIs) {
  CapturedContext captured;
  LayoutContext& ctx = captured.ctx;
  captured.config.warnUnplacedSections = true;
  // Page, block, rule, in that order: the block goes into the selected page, and a rule naming an
  // unknown block is reported as an error.
  SelectPage(ctx, 1);
  DefineMemoryBlock(ctx, "RAM", 0, 0x100, 0);
  DefineSectionRule(ctx, ".bss", "RAM", -1);
  const std::string before = DescribeLayout(ctx);
  // -M is ignored once the command file has given both directives.
  EXPECT_EQ(SetUpDefaultLayout(ctx, captured.config, true, 0x100, 0x800, 0x300, 0x100, 0x100), Status::Ok);
  EXPECT_EQ(DescribeLayout(ctx), before);
  // Still on, since no built-in layout was applied to turn it off.
  EXPECT_TRUE(captured.config.warnUnplacedSections);
  EXPECT_EQ(captured.Messages(), "");
}

TEST(SetUpDefaultLayoutTest, MemoryWithoutSections) {
  CapturedContext captured;
  LayoutContext& ctx = captured.ctx;
  SelectPage(ctx, 0);  // a page alone is a memory configuration
  EXPECT_EQ(SetUpDefaultLayout(ctx, captured.config, false, 0, 0, 0, 0, 0), Status::NoSectionRules);
  EXPECT_EQ(captured.Messages(), ">>fatal error : Section allocation not specified\n");
  EXPECT_EQ(ctx.diag.errors(), 1);
  EXPECT_EQ(DescribeLayout(ctx), "page 0:\n");
}

TEST(SetUpDefaultLayoutTest, SectionsWithoutMemory) {
  CapturedContext captured;
  LayoutContext& ctx = captured.ctx;
  // Added to the list directly, as no block PROG exists for the rule to refer to and an extra
  // message would spoil the comparison below.
  ctx.memory->rules.push_back(std::make_unique<SectionRule>(".text", "PROG", -1));
  EXPECT_EQ(SetUpDefaultLayout(ctx, captured.config, false, 0, 0, 0, 0, 0), Status::NoMemoryConfiguration);
  EXPECT_EQ(captured.Messages(), ">>fatal error : Section allocation without memory definition\n");
  EXPECT_EQ(ctx.diag.errors(), 1);
  // The failure must not leave default pages behind.
  EXPECT_TRUE(ctx.memory->memoryPages.empty());
}

}  // namespace
}  // namespace qrx
