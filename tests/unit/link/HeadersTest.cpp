// The optional header and the entry point of the output.
#include <gtest/gtest.h>

#include <string>

#include "KeptNames.h"
#include "coff/ObjectModel.h"
#include "link/Ctx.h"
#include "link/LinkerSymbols.h"
#include "link/OutputHeaders.h"

namespace qrx {
namespace {

// The fixture builds the link state by hand: definitions go straight into the context's symbol
// table and sections straight into the output file, so the header code runs without symbol
// collection or merging before it.
class HeadersTest : public ::testing::Test {
 protected:
  void SetUp() override { ctx.outputFile = std::make_unique<ObjectFile>(); }

  // Appends to the definitions list directly, so one name can be added twice and the list order is
  // the order of the calls. With `aux` set the entry still lands in the list under its name, so a
  // search has to look at more than the name to pass over it.
  FileSymbol& AddDefinition(const std::string& name, int32_t value, bool aux = false) {
    auto symbol = std::make_unique<FileSymbol>();
    symbol->name = keep(name);
    symbol->entry.n_value = value;
    symbol->entry.n_scnum = 1;
    symbol->isAux = aux;
    symbol->kind = aux ? EntryKind::None : EntryKind::Definition;
    FileSymbol* raw = owner.AddOwnedSymbol(std::move(symbol));
    ctx.symbols->definitions.push_back(NewSymbol(ctx, raw, SymbolState::Defined, &owner, 0));
    return *raw;
  }
  // The reference stays valid when more sections are added: the list holds pointers, and growing
  // it does not move the sections themselves.
  Section& AddSection(const std::string& name, uint16_t flags, uint16_t run, uint32_t size) {
    auto section = std::make_unique<Section>();
    section->name = name;
    section->flags = flags;
    section->runAddress = section->loadAddress = run;
    section->size = size;
    ctx.outputFile->sections.push_back(std::move(section));
    return *ctx.outputFile->sections.back();
  }

  // Declared first and so destroyed last: the names outlive the entries in `owner` and `ctx` that
  // use them.
  test::KeptNames keep;
  ObjectFile owner;  // the input file the symbols come from
  // The context refers to this object instead of copying it, so a test may change a setting after
  // `ctx` is built.
  Config config;
  Ctx ctx{config};
};

TEST_F(HeadersTest, EntryPointIsTheFirstExactlyNamedGlobalDefinition) {
  AddDefinition("main", 0x9999, /*aux=*/true);  // an auxiliary entry is never the entry
  AddDefinition("main", 0x2234);
  AddDefinition("Main", 0x5555);
  AddDefinition("big", 0x00012345);
  AddDefinition("main", 0x7777);
  auto reference = std::make_unique<FileSymbol>();
  reference->name = "ref";
  reference->entry.n_value = 0x1111;
  ctx.symbols->references.push_back(
      NewSymbol(ctx, owner.AddOwnedSymbol(std::move(reference)), SymbolState::Undefined, &owner, 0));

  // Case counts here: "MAIN" finds nothing although "main" and "Main" both exist. "main" gives
  // 0x2234, not the later 0x7777.
  const struct {
    const char* name;
    int32_t entry;
  } cases[] = {
      {"", 0},          {"main", 0x2234}, {"MAIN", 0},
      {"Main", 0x5555}, {"mai", 0},       {" \t\n\v\f\rmain \r\n", 0x2234},
      {"main\xA0", 0},                                          // bytes from 0x7F up are never white space
      {"\x85main", 0},  {"main\x7F", 0},  {"big", 0x00012345},  // all 32 bits of the value
      {"ref", 0},                                               // referenced only
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    config.entrySymbolName = c.name;
    // A stale value, so that the rows expecting 0 prove that a failed search writes 0 and does not
    // leave the old entry point.
    ctx.outputFile->optHeader.entry = 0x4444;
    SetEntryPoint(ctx);
    EXPECT_EQ(ctx.outputFile->optHeader.entry, c.entry);
  }
}

TEST_F(HeadersTest, OptionalHeaderSumsSizesAndFindsLowestStarts) {
  Section& high = AddSection("t1", STYP_TEXT, 0x2000, 0x10);
  high.loadAddress = 0x8000;
  AddSection("t2", STYP_TEXT | 0x0100, 0x1000, 0x20);
  AddSection("dt", STYP_DATA | STYP_TEXT, 0x3000, 5);  // counts as data
  AddSection("b", STYP_BSS, 0x0010, 7);                // no start address for bss
  AddSection("none", 0x0100, 0x0000, 9);               // no type: nothing
  AddSection("empty", STYP_DATA, 0x0300, 0);           // made by a rule: still a start
  AddSection("d2", STYP_DATA, 0x0400, 2);
  AddDefinition("start", 0x1005);
  config.entrySymbolName = "start";

  FillOptionalHeader(ctx);
  const OptionalHeader& opt = ctx.outputFile->optHeader;
  EXPECT_EQ(opt.magic, 0x0108);
  EXPECT_EQ(opt.vstamp, 0x0294);
  // Nothing here calls SetEntryPoint, so filling the header also has to resolve the entry symbol.
  EXPECT_EQ(opt.entry, 0x1005);
  // t1 and t2 give 0x10 + 0x20; the extra 0x0100 flag of t2 does not stop it counting as text, and
  // dt is left out.
  EXPECT_EQ(opt.tsize, 0x30);
  // 5 + 0 + 2, from dt, empty and d2.
  EXPECT_EQ(opt.dsize, 7);
  EXPECT_EQ(opt.bsize, 7);
  EXPECT_EQ(opt.text_start, 0x1000);
  EXPECT_EQ(opt.data_start, 0x0300);
}

TEST_F(HeadersTest, StartsAreZeroWithoutSuchSections) {
  // Leftovers from an earlier fill: each must be overwritten, even where no section contributes.
  ctx.outputFile->optHeader.text_start = 0x7777;
  ctx.outputFile->optHeader.data_start = 0x7777;
  ctx.outputFile->optHeader.bsize = 0x7777;
  AddSection("b", STYP_BSS, 0x0500, 3);
  FillOptionalHeader(ctx);
  EXPECT_EQ(ctx.outputFile->optHeader.text_start, 0);
  EXPECT_EQ(ctx.outputFile->optHeader.data_start, 0);
  EXPECT_EQ(ctx.outputFile->optHeader.bsize, 3);
  EXPECT_EQ(ctx.outputFile->optHeader.entry, 0);

  AddSection("t1", STYP_TEXT, 0x0100, 1);
  // Address 0 is a valid lowest start and looks the same as having no text at all, so tsize 1 + 1
  // = 2 is what shows that both sections were seen.
  AddSection("t0", STYP_TEXT, 0x0000, 1);
  FillOptionalHeader(ctx);
  EXPECT_EQ(ctx.outputFile->optHeader.text_start, 0);
  EXPECT_EQ(ctx.outputFile->optHeader.tsize, 2);
}

}  // namespace
}  // namespace qrx
