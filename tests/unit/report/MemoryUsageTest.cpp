// How full each block is, and the table that says so.
#include <gtest/gtest.h>

#include <string>

#include "cmdfile/MemoryConfig.h"
#include "coff/ObjectModel.h"
#include "report/MemoryUsage.h"

namespace qrx {
namespace {

// Appends a block to the last page in ctx, and starts a new page when that page's number differs.
// Only the last page is looked at, so the blocks of one page must be added one after another;
// going back to an earlier number would make a second page of that number.
MemoryBlock& AddBlock(Ctx& ctx, int32_t page, const std::string& name, uint16_t origin, uint16_t length,
                      uint32_t nextFree) {
  if (ctx.memory->memoryPages.empty() || ctx.memory->memoryPages.back()->page != page)
    ctx.memory->memoryPages.push_back(std::make_unique<MemoryPage>(page));
  auto& blocks = ctx.memory->memoryPages.back()->blocks;
  blocks.push_back(std::make_unique<MemoryBlock>(origin, origin, length, name));
  // An absolute address, not a count, and wider than 16 bits so that 0x10000 can stand for a block
  // filled to the end of the address space.
  blocks.back()->nextFree = nextFree;
  return *blocks.back();
}

TEST(MemoryUsage, UsedCountsFromTheOriginToTheNextFreeAddress) {
  Ctx ctx;
  AddBlock(ctx, 0, "EMPTY", 0x0000, 0x0100, 0);       // nothing placed, even at origin 0
  AddBlock(ctx, 0, "ZERO", 0x0000, 0x0100, 0x0003);   // origin 0 and filled
  AddBlock(ctx, 0, "TOP", 0xFF00, 0x0100, 0x10000);   // full up to the end of the address space
  AddBlock(ctx, 1, "THIRD", 0x0300, 0x0003, 0x0301);  // 33.333... %
  AddBlock(ctx, 1, "TWOTHIRDS", 0x0400, 0x0003, 0x0402);

  const std::vector<BlockUsage> usage = ComputeMemoryUsage(ctx);
  // Fatal, because the loop below indexes the five expected rows by the size of the result.
  ASSERT_EQ(usage.size(), 5u);
  // Percentages are compared as already rounded to two places: 3 of 256 words is 1.171875,
  // expected as 1.17.
  const struct {
    uint32_t used, free;
    double percent;
  } expected[] = {{0, 256, 0.0}, {3, 253, 1.17}, {256, 0, 100.0}, {1, 2, 33.33}, {2, 1, 66.67}};
  for (size_t i = 0; i < usage.size(); ++i) {
    SCOPED_TRACE(usage[i].name);
    EXPECT_EQ(usage[i].used, expected[i].used);
    EXPECT_EQ(usage[i].free, expected[i].free);
    EXPECT_DOUBLE_EQ(usage[i].percent, expected[i].percent);
    EXPECT_FALSE(usage[i].overflow);
  }
  EXPECT_EQ(usage[3].page, 1);
}

TEST(MemoryUsage, OverflowShowsWhatTheSectionWouldNeed) {
  Ctx ctx;
  AddBlock(ctx, 0, "DATA", 0x0300, 0x0010, 0x0308);
  AddBlock(ctx, 1, "DATA", 0x0300, 0x0010, 0x0308);  // same name, other page: untouched
  ctx.outputFile = std::make_unique<ObjectFile>();
  // The order matters: the overflow record below names its section by index, counted from 0, so
  // .bss must come second.
  for (const char* name : {".text", ".bss"}) {
    ctx.outputFile->sections.push_back(std::make_unique<Section>());
    ctx.outputFile->sections.back()->name = name;
  }
  ctx.record.overflow = AllocationOverflow{1, "DATA", 0, 0x0308, 0x0011};  // .bss

  const std::vector<BlockUsage> usage = ComputeMemoryUsage(ctx);
  ASSERT_EQ(usage.size(), 2u);
  // The 0x11 words of the record replace the 8 that nextFree gives: 17 of 16 words is 106.25 %,
  // with free held at 0.
  EXPECT_EQ(usage[0].used, 0x11u);
  EXPECT_EQ(usage[0].free, 0u);
  EXPECT_DOUBLE_EQ(usage[0].percent, 106.25);
  ASSERT_TRUE(usage[0].overflow);
  EXPECT_FALSE(usage[1].overflow);
  EXPECT_EQ(usage[1].used, 8u);

  EXPECT_EQ(FormatMemoryUsage(usage),
            "MEMORY USAGE (in 16-bit words, not bytes)\n"
            "\n"
            "page  name      origin    length      used      free  used %\n"
            "----  ----      ------    ------      ----      ----  ------\n"
            "   0  DATA      0300          16        17         0 106.25%\n"
            "   1  DATA      0300          16         8         8  50.00%\n"
            "section .bss overflows DATA (page 0) by 1 word\n");
}

TEST(MemoryUsage, BlockOfNoLengthIsNotDividedBy) {
  Ctx ctx;
  // nextFree lies below the origin here, so a plain unsigned subtraction would wrap.
  AddBlock(ctx, 0, "NONE", 0x0100, 0, 0);
  const std::vector<BlockUsage> usage = ComputeMemoryUsage(ctx);
  ASSERT_EQ(usage.size(), 1u);
  // 0.0 / 0 would give NaN, which compares unequal to 0.0 and fails here.
  EXPECT_EQ(usage[0].percent, 0.0);
  EXPECT_EQ(usage[0].free, 0u);
}

}  // namespace
}  // namespace qrx
