// Placing output sections in memory blocks.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "CapturedOutput.h"
#include "cmdfile/SectionRules.h"
#include "link/Allocation.h"
#include "link/Ctx.h"
#include "link/Relocation.h"

namespace qrx {
namespace {

// Builds the memory pages, rules and output sections directly in the context, so that no command
// file or object file has to be read. A test adds blocks, rules and sections, calls
// AllocateSections, and then looks at addresses, free pointers and messages.
class AllocationTest : public ::testing::Test {
 protected:
  void SetUp() override { ctx.outputFile = std::make_unique<ObjectFile>(); }
  std::string Output() { return console_.Text(); }

  // A block in `page`, the page appended to the page list when new. Blocks
  // go in as given; the tests give them in ascending order.
  MemoryBlock& AddBlock(int32_t page, const std::string& name, uint16_t origin, uint16_t length) {
    return AddBlock(page, name, origin, length, origin);
  }
  // Origin is where the words are placed, and symbolOrigin is where symbols and relocations count
  // from. The short form above passes the origin for both, so run and load addresses agree there.
  MemoryBlock& AddBlock(int32_t page, const std::string& name, uint16_t origin, uint16_t length,
                        uint16_t symbolOrigin) {
    MemoryPage* blocks = nullptr;
    for (auto& p : ctx.memory->memoryPages) {
      if (p->page == page) blocks = p.get();
    }
    if (blocks == nullptr) {
      // Pages stand in the order of their first use, not by number. The search for a block by a
      // rule without a page depends on that order.
      ctx.memory->memoryPages.push_back(std::make_unique<MemoryPage>(page));
      blocks = ctx.memory->memoryPages.back().get();
    }
    blocks->blocks.push_back(std::make_unique<MemoryBlock>(origin, symbolOrigin, length, name));
    // The block lives on the heap behind a unique_ptr, so the reference stays good when later
    // calls make the lists grow.
    return *blocks->blocks.back();
  }
  // A page of -1 stands for a rule that names no page.
  void AddRule(const std::string& section, const std::string& block, int32_t page = -1) {
    ctx.memory->rules.push_back(std::make_unique<SectionRule>(section, block, page));
  }
  // A merged output section of `size` words, counted from 0.
  Section& AddSection(const std::string& name, uint32_t flags, uint32_t size) {
    auto section = std::make_unique<Section>();
    section->name = name;
    section->flags = uint16_t(flags);
    section->size = size;
    section->data.assign(size, 0);
    ctx.outputFile->sections.push_back(std::move(section));
    return *ctx.outputFile->sections.back();
  }
  // A relocation entry of `output` where merging leaves it: in an input
  // section merged into it, here a part of its own.
  Relocation& AddEntry(Section& output, int32_t vaddr, int32_t symndx, uint16_t type) {
    input_.sections.push_back(std::make_unique<Section>());
    Section& part = *input_.sections.back();
    // The piece records the output section's size as it is now, so the section must have its final
    // size before an entry is added.
    output.pieces.push_back({false, &input_, &part, 0, output.size, 0});
    // Each part holds exactly one entry, so the returned reference is not invalidated by a later
    // call.
    Relocation& entry = part.relocations.emplace_back();
    entry.r_vaddr = vaddr;
    entry.r_symndx = symndx;
    entry.r_type = type;
    return entry;
  }
  // The section lists the symbol by plain pointer while the output file owns it, so the pointer
  // has to be taken before the move empties `symbol`. Placement moves the symbol with the section
  // that lists it.
  FileSymbol& AddSymbol(Section& section, int32_t value) {
    auto symbol = std::make_unique<FileSymbol>();
    symbol->entry.n_value = value;
    symbol->entry.n_scnum = 1;
    section.symbols.push_back(symbol.get());
    return *ctx.outputFile->AddOwnedSymbol(std::move(symbol));
  }
  Section& OutputSectionAt(size_t i) { return *ctx.outputFile->sections.at(i); }

  // Declared before ctx, which is built from it; members are initialised in the order of their
  // declaration.
  Config config;

  Ctx ctx{config};

 private:
  test::CapturedOutput console_{ctx};
  ObjectFile input_;  // holds the input sections of AddEntry
};

// The rule for .data comes first, so .data takes 0x1000 although .text is the first output
// section. Its 0x20 words put .text at 0x1020, the symbol at offset 5 moves to 0x1025, and after
// 0x10 more words the block is free from 0x1030.
TEST_F(AllocationTest, RulesFillABlockFromItsOriginInRuleOrder) {
  MemoryBlock& prog = AddBlock(0, "PROG", 0x1000, 0x0100);
  AddRule(".data", "PROG", 0);
  AddRule(".text", "PROG", 0);
  Section& text = AddSection(".text", STYP_TEXT, 0x10);
  Section& data = AddSection(".data", STYP_DATA, 0x20);
  FileSymbol& symbol = AddSymbol(text, 5);

  EXPECT_EQ(AllocateSections(ctx), Status::Ok);
  EXPECT_EQ(data.runAddress, 0x1000);
  EXPECT_EQ(data.loadAddress, 0x1000);
  EXPECT_EQ(text.runAddress, 0x1020);
  EXPECT_EQ(text.loadAddress, 0x1020);
  EXPECT_EQ(symbol.entry.n_value, 0x1025);
  EXPECT_EQ(uint16_t(symbol.entry.n_value), 0x1025);
  EXPECT_EQ(prog.nextFree, 0x1030u);
  EXPECT_EQ(text.page, 0);
  EXPECT_EQ(Output(), "");
}

// The start is rounded up to a multiple of 0x80, so 0x1001 gives 0x1080 and 0x1080 stays. Rounding
// 0xFF81 would give 0x10000, which a 16-bit address cannot hold, and the start is then 0xFFFF.
TEST_F(AllocationTest, PageAlignedSectionStartsOnTheNextPage) {
  const struct {
    uint32_t nextFree;
    uint32_t start;
  } cases[] = {{0x1001, 0x1080}, {0x1080, 0x1080}, {0xFF81, 0xFFFF}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.nextFree);
    ObjectFile output;
    MemoryBlock block(0x1000, 0x1000, 0xF000, "B");
    block.nextFree = c.nextFree;
    auto section = std::make_unique<Section>();
    section->name = "S";
    section->flags = 0x0220;
    section->size = 1;
    section->data.assign(1, 0);
    output.sections.push_back(std::move(section));

    // Called directly, without rules or a page list: the block is passed in, and the final 1 has
    // to come back as the section's page.
    EXPECT_EQ(PlaceSection(ctx, output, "S", block, 1), Status::Ok);
    EXPECT_EQ(output.sections[0]->runAddress, c.start);
    EXPECT_EQ(block.nextFree, c.start + 1);
    EXPECT_EQ(output.sections[0]->page, 1);
  }
}

// A nextFree of 0 lies below the origin and means an unused block, where placement starts at the
// origin. The free pointer is wider than 16 bits because a block ending at the top of memory is
// full at 0x10000, which would otherwise wrap to 0. In the last case 0x2001 is aligned to 0x2080,
// the end of the block, so even an empty section needs 0x80 + 1 = 0x81 words.
TEST_F(AllocationTest, FitTestAtTheEndOfTheBlock) {
  struct Case {
    const char* what;
    uint16_t origin, length;
    uint32_t nextFree;
    uint32_t flags, size;
    bool fits;
    uint32_t needed;  // what the overflow record says the section needs
  };
  // A section that does not fit needs the words up to its end, and an empty
  // one a word to start in.
  const Case cases[] = {
      {"exact fit", 0x2000, 0x10, 0, STYP_TEXT, 0x10, true, 0},
      {"one word more", 0x2000, 0x10, 0, STYP_TEXT, 0x11, false, 0x11},
      {"size 0 with one free word", 0x2000, 0x10, 0x200F, STYP_TEXT, 0, true, 0},
      {"size 0 in a full block", 0x2000, 0x10, 0x2010, STYP_TEXT, 0, false, 0x11},
      {"full block ending at 0x10000", 0xFF00, 0x100, 0x10000, STYP_TEXT, 0, false, 0x101},
      {"full block ending at 0x10000, aligned", 0xFF00, 0x100, 0x10000, STYP_TEXT | 0x0100, 0, false, 0x101},
      {"aligned start past the end", 0x2000, 0x80, 0x2001, STYP_TEXT | 0x0100, 0, false, 0x81},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Ctx link;
    // Each case has a fresh context but writes to the fixture's captured output, so the messages
    // of all cases can be compared together after the loop.
    link.diag.out = ctx.diag.out;
    link.outputFile = std::make_unique<ObjectFile>();
    auto page = std::make_unique<MemoryPage>(0);
    page->blocks.push_back(std::make_unique<MemoryBlock>(c.origin, c.origin, c.length, "PROG"));
    MemoryBlock& block = *page->blocks.back();
    block.nextFree = c.nextFree;
    link.memory->memoryPages.push_back(std::move(page));
    link.memory->rules.push_back(std::make_unique<SectionRule>(".text", "PROG", 0));
    auto section = std::make_unique<Section>();
    section->name = ".text";
    section->flags = uint16_t(c.flags);
    section->size = c.size;
    section->data.assign(c.size, 0);
    link.outputFile->sections.push_back(std::move(section));

    EXPECT_EQ(AllocateSections(link), c.fits ? Status::Ok : Status::SectionDoesNotFit);
    EXPECT_EQ(link.diag.errors(), c.fits ? 0 : 1);
    if (c.fits) {
      EXPECT_EQ(block.nextFree, uint32_t(link.outputFile->sections[0]->runAddress) + c.size);
      EXPECT_FALSE(link.record.overflow);
      ASSERT_EQ(link.record.placed.size(), 1u);
      EXPECT_EQ(link.record.placed[0].section, 0u);
      EXPECT_EQ(link.record.placed[0].block, "PROG");
    } else {
      // A section that does not fit changes nothing: the free pointer and the run address stay as
      // they were, and only the overflow record tells what was tried.
      EXPECT_EQ(block.nextFree, c.nextFree);
      EXPECT_EQ(link.outputFile->sections[0]->runAddress, 0);
      ASSERT_TRUE(link.record.overflow);
      EXPECT_EQ(link.outputFile->sections[link.record.overflow->section]->name, ".text");
      EXPECT_EQ(link.record.overflow->block, "PROG");
      EXPECT_EQ(link.record.overflow->needed, c.needed);
      EXPECT_TRUE(link.record.placed.empty());
    }
  }
  EXPECT_EQ(Output(),
            ">>fatal error: unable to allocate section .text in PROG\n"
            ">>fatal error: unable to allocate section .text in PROG\n"
            ">>fatal error: unable to allocate section .text in PROG\n"
            ">>fatal error: unable to allocate section .text in PROG\n"
            ">>fatal error: unable to allocate section .text in PROG\n");
}

// Five words cannot go into the four of SMALL. The section b would fit in BIG, but its rule comes
// later and is not carried out, so BIG's free pointer keeps its initial 0 and does not even move
// to the origin.
TEST_F(AllocationTest, FirstFailingRuleStopsThePhase) {
  AddBlock(0, "SMALL", 0x0000, 0x0004);
  MemoryBlock& big = AddBlock(0, "BIG", 0x1000, 0x1000);
  AddRule("a", "SMALL");
  AddRule("b", "BIG");
  AddSection("a", STYP_TEXT, 5);
  Section& b = AddSection("b", STYP_TEXT, 1);

  EXPECT_EQ(AllocateSections(ctx), Status::SectionDoesNotFit);
  EXPECT_EQ(Output(), ">>fatal error: unable to allocate section a in SMALL\n");
  EXPECT_EQ(b.runAddress, 0);
  EXPECT_EQ(big.nextFree, 0u);
}

// The sections made for .text, .data and .bss are appended in rule order, so code and vars keep
// positions 0 and 1. An empty section uses no words, which is why vars starts at 0x0200 just like
// the .data before it. After the 8 words of vars, .bss stands at 0x0208.
TEST_F(AllocationTest, RuleWithoutAnInputSectionCreatesAnEmptyOne) {
  MemoryBlock& prog = AddBlock(0, "PROG", 0x0400, 0x0100, 0x8400);
  MemoryBlock& data = AddBlock(1, "DATA", 0x0200, 0x0100);
  AddRule(".text", "PROG");
  AddRule("code", "PROG");
  AddRule(".data", "DATA");
  AddRule("vars", "DATA");
  AddRule(".bss", "DATA");
  Section& code = AddSection("code", STYP_TEXT, 0x10);
  Section& vars = AddSection("vars", STYP_BSS, 0x08);

  EXPECT_EQ(AllocateSections(ctx), Status::Ok);
  ASSERT_EQ(ctx.outputFile->sections.size(), 5u);
  struct Expected {
    const char* name;
    uint32_t flags;
    uint16_t run, load;
    uint8_t page;
  };
  const Expected expected[] = {
      {"code", STYP_TEXT, 0x0400, 0x8400, 0},  // starts where the empty .text is
      {"vars", STYP_BSS, 0x0200, 0x0200, 1},   {".text", STYP_TEXT, 0x0400, 0x8400, 0},
      {".data", STYP_DATA, 0x0200, 0x0200, 1}, {".bss", STYP_BSS, 0x0208, 0x0208, 1},
  };
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(expected[i].name);
    const Section& s = OutputSectionAt(i);
    EXPECT_EQ(s.name, expected[i].name);
    EXPECT_EQ(s.flags, expected[i].flags);
    EXPECT_EQ(s.runAddress, expected[i].run);
    EXPECT_EQ(s.loadAddress, expected[i].load);
    EXPECT_EQ(s.page, expected[i].page);
    if (s.size == 0) {
      EXPECT_TRUE(s.data.empty());
    }
  }
  EXPECT_EQ(&code, &OutputSectionAt(0));
  EXPECT_EQ(&vars, &OutputSectionAt(1));
  EXPECT_EQ(prog.nextFree, 0x0410u);
  EXPECT_EQ(data.nextFree, 0x0208u);
}

// Page 1 is added first, so the .bss rule, which names no page, finds the RAM at 0x0300 there. The
// .cinit rule names page 0 and gets the other block called RAM, at 0x0100.
TEST_F(AllocationTest, RuleWithoutPageTakesTheFirstPageHoldingTheBlock) {
  AddBlock(1, "RAM", 0x0300, 0x0100);
  AddBlock(0, "RAM", 0x0100, 0x0100);
  AddBlock(0, "PROG", 0x1000, 0x0100);
  AddRule(".text", "PROG");
  AddRule(".bss", "RAM");
  AddRule(".cinit", "RAM", 0);
  Section& text = AddSection(".text", STYP_TEXT, 4);
  Section& bss = AddSection(".bss", STYP_BSS, 4);
  Section& cinit = AddSection(".cinit", STYP_DATA, 4);

  EXPECT_EQ(AllocateSections(ctx), Status::Ok);
  EXPECT_EQ(text.runAddress, 0x1000);
  EXPECT_EQ(text.page, 0);
  EXPECT_EQ(bss.runAddress, 0x0300);
  EXPECT_EQ(bss.page, 1);
  EXPECT_EQ(cinit.runAddress, 0x0100);
  EXPECT_EQ(cinit.page, 0);
}

TEST_F(AllocationTest, UnruledDataAndBssFollowTheTextAndBssRules) {
  AddBlock(0, "PROG", 0x1000, 0x1000);
  AddBlock(1, "DATA", 0x0200, 0x0100);
  AddBlock(1, "MORE", 0x0400, 0x0100);
  AddRule(".text", "PROG");
  AddRule(".bss", "DATA", 1);
  AddRule(".data", "MORE");
  config.warnUnplacedSections = true;
  Section& mydata = AddSection("mydata", STYP_DATA, 3);
  Section& text = AddSection(".text", STYP_TEXT, 0x10);
  Section& mybss = AddSection("mybss", STYP_BSS, 2);
  Section& aligned = AddSection("table", STYP_DATA | 0x0100, 1);
  Section& both = AddSection("mixed", STYP_DATA | STYP_BSS, 1);
  Section& bss = AddSection(".bss", STYP_BSS, 5);

  EXPECT_EQ(AllocateSections(ctx), Status::Ok);
  EXPECT_EQ(text.runAddress, 0x1000);
  EXPECT_EQ(mydata.runAddress, 0x1010);  // after the rules' sections, not in .data's block
  EXPECT_EQ(mydata.page, 0);
  EXPECT_EQ(aligned.runAddress, 0x1080);
  EXPECT_EQ(both.runAddress, 0x1081);  // data wins over bss
  EXPECT_EQ(bss.runAddress, 0x0200);
  EXPECT_EQ(mybss.runAddress, 0x0205);
  EXPECT_EQ(mybss.page, 1);
  EXPECT_EQ(Output(),
            ">>warning: creating output section \"mydata\" without SECTIONS directive\n"
            ">>warning: creating output section \"mybss\" without SECTIONS directive\n"
            ">>warning: creating output section \"table\" without SECTIONS directive\n"
            ">>warning: creating output section \"mixed\" without SECTIONS directive\n");
  EXPECT_EQ(ctx.diag.warnings(), 4);
  EXPECT_EQ(ctx.diag.errors(), 0);
}

// Only data and bss sections have a block to fall back on, the one of the .text or the .bss rule.
// A text section or one without a type bit is refused even when a .text rule exists.
TEST_F(AllocationTest, UnruledSectionWithoutATargetHasNoAddress) {
  struct Case {
    const char* what;
    uint32_t flags;
    bool textRule;
  };
  const Case cases[] = {
      {"text type", STYP_TEXT, true},
      {"no type bit", 0x0000, true},
      {"data without a .text rule", STYP_DATA, false},
      {"bss without a .bss rule", STYP_BSS, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Ctx link;
    link.diag.out = ctx.diag.out;
    link.outputFile = std::make_unique<ObjectFile>();
    link.memory->memoryPages.push_back(std::make_unique<MemoryPage>(0));
    link.memory->memoryPages[0]->blocks.push_back(std::make_unique<MemoryBlock>(0, 0, 0x100, "PROG"));
    link.memory->rules.push_back(std::make_unique<SectionRule>(c.textRule ? ".text" : "main", "PROG", -1));
    auto section = std::make_unique<Section>();
    section->name = "orphan";
    section->flags = uint16_t(c.flags);
    link.outputFile->sections.push_back(std::move(section));
    // In the case without a .text rule this section has no target either, so the single counted
    // error shows that the phase ends at the first section without an address.
    auto later = std::make_unique<Section>();
    later->name = "later";
    later->flags = STYP_DATA;
    link.outputFile->sections.push_back(std::move(later));

    EXPECT_EQ(AllocateSections(link), Status::NoAddress);
    EXPECT_EQ(link.diag.errors(), 1);
    EXPECT_EQ(link.memory->memoryPages[0]->blocks[0]->nextFree, 0u);
  }
  std::string expected;
  for (int i = 0; i < 4; ++i) expected += ">>fatal : no address specified for section \"orphan\"\n";
  EXPECT_EQ(Output(), expected);
}

// The status is the only sign of the refusal: no message is printed and no error is counted. The
// second half reaches the same result through the whole phase, with an unnamed bss section that no
// rule covers.
TEST_F(AllocationTest, EmptyNameIsRefusedSilently) {
  MemoryBlock& block = AddBlock(0, "PROG", 0x1000, 0x100);
  EXPECT_EQ(AllocateSection(ctx, "", &block, 0), Status::UnnamedSection);
  EXPECT_EQ(Output(), "");
  EXPECT_EQ(ctx.diag.errors(), 0);

  AddBlock(1, "DATA", 0x0000, 0x100);
  AddRule(".bss", "DATA");
  AddSection("", STYP_BSS, 1);
  EXPECT_EQ(AllocateSections(ctx), Status::UnnamedSection);
  EXPECT_EQ(ctx.diag.errors(), 0);
}

TEST_F(AllocationTest, SymbolAddressesCountFromTheSymbolOrigin) {
  // The MLPS block of the -M layout with -N: code runs at 0x0100 but is
  // linked as if it stood at 0x8000.
  AddBlock(0, "MLPS", 0x0100, 0x0400, 0x8000);
  AddRule(".text", "MLPS");
  AddRule("more", "MLPS");
  Section& text = AddSection(".text", STYP_TEXT, 0x10);
  text.data[1] = 0x0002;
  // An entry with symbol index -1 has no symbol and is relocated by its own section's symbol
  // address: the word 0x0002 becomes 0x8002, and the entry's offset 1 becomes 0x8001.
  const Relocation& local = AddEntry(text, 1, -1, R_RELWORD);
  Section& more = AddSection("more", STYP_TEXT, 4);
  FileSymbol& target = AddSymbol(more, 3);
  // Refers to the symbol just added, the last in the output file's table. Its offset 3 becomes
  // 0x8010 + 3 = 0x8013, and the word 0x0001 then becomes 0x8014.
  const Relocation& external = AddEntry(more, 2, int32_t(ctx.outputFile->symbols.size() - 1), R_RELWORD);
  more.data[2] = 0x0001;

  EXPECT_EQ(AllocateSections(ctx), Status::Ok);
  EXPECT_EQ(text.runAddress, 0x0100);
  EXPECT_EQ(text.loadAddress, 0x8000);
  EXPECT_EQ(text.data[1], 0x8002);
  EXPECT_EQ(local.r_vaddr, 0x8001);
  EXPECT_EQ(more.runAddress, 0x0110);
  EXPECT_EQ(more.loadAddress, 0x8010);
  EXPECT_EQ(target.entry.n_value, 0x8013);
  // The symbol-relative pass finds the word through the symbol address.
  EXPECT_EQ(external.r_vaddr, 0x8012);
  EXPECT_EQ(more.data[2], 0x8014);
  EXPECT_EQ(Output(), "");
}

// Adding the section's address 0x1000 cannot give a value that fits in 8 bits, so the word is left
// as it was. The message gives the offset within the section, not the placed address. The phase
// still returns Ok and places b, so a caller has to look at the error count as well as the status.
TEST_F(AllocationTest, RangeErrorDuringPlacementIsCountedAndPlacementGoesOn) {
  AddBlock(0, "PROG", 0x1000, 0x100);
  AddRule("a", "PROG");
  AddRule("b", "PROG");
  Section& a = AddSection("a", STYP_TEXT, 2);
  a.data = {0x00F0, 0x0000};
  AddEntry(a, 0, -1, R_RELBYTE);
  Section& b = AddSection("b", STYP_TEXT, 1);

  EXPECT_EQ(AllocateSections(ctx), Status::Ok);
  EXPECT_EQ(Output(), ">>error: 8-bit relocation out of range at 0x0000h in section a\n");
  EXPECT_EQ(ctx.diag.errors(), 1);
  EXPECT_EQ(a.data[0], 0x00F0);
  EXPECT_EQ(a.runAddress, 0x1000);
  EXPECT_EQ(b.runAddress, 0x1002);
}

// An entry that names a missing symbol is graver than a value out of range: the status becomes
// RelocationError instead of Ok. The output file has no symbols at all here, so index 5 cannot be
// found.
TEST_F(AllocationTest, SymbolRelativePassStatusEndsThePhase) {
  AddBlock(0, "PROG", 0x1000, 0x100);
  AddRule(".text", "PROG");
  Section& text = AddSection(".text", STYP_TEXT, 1);
  AddEntry(text, 0, 5, R_RELWORD);  // no such symbol

  EXPECT_EQ(AllocateSections(ctx), Status::RelocationError);
  EXPECT_EQ(Output(), ">>error: relocation symbol index 5 out of range in section .text\n");
}

// Case, a missing letter and a trailing blank each make a different name. Only the rules are
// consulted, so the context needs no output file.
TEST(AllocationRules, HasSectionRuleComparesExactly) {
  Config config;
  Ctx ctx{config};
  ctx.memory->rules.push_back(std::make_unique<SectionRule>(".text", "PROG", -1));
  EXPECT_TRUE(HasSectionRule(ctx, ".text"));
  EXPECT_FALSE(HasSectionRule(ctx, ".TEXT"));
  EXPECT_FALSE(HasSectionRule(ctx, ".tex"));
  EXPECT_FALSE(HasSectionRule(ctx, ".text "));
}

}  // namespace
}  // namespace qrx
