// Merging input sections into output sections.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "CapturedOutput.h"
#include "link/Ctx.h"
#include "link/SectionMerging.h"

namespace qrx {
namespace {

// The result has to fit 16 bits: 0xFF81 would round up to 0x10000, so it is held at 0xFFFF, which
// is not a multiple of 128. 0xFF80 is the last boundary that can be returned.
TEST(MergingAlignUpToPage, RoundsUpToMultiplesOf128) {
  const struct {
    uint16_t count, expected;
  } cases[] = {
      {0x0000, 0x0000}, {0x0001, 0x0080}, {0x007F, 0x0080}, {0x0080, 0x0080},
      {0x0081, 0x0100}, {0xFF80, 0xFF80}, {0xFF81, 0xFFFF}, {0xFFFF, 0xFFFF},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AlignUpToPage(c.count), c.expected) << "count " << std::hex << c.count;
  }
}

// Holds a context whose input files the tests fill by hand, with the diagnostics captured as text.
// Most tests run MergeSections as a whole and then look at the output section's words, its pieces
// and the input entries that were moved.
class MergingTest : public ::testing::Test {
 protected:
  std::string Output() { return console_.Text(); }

  // Files are held by pointer, so the reference stays good when more files are added.
  ObjectFile& AddFile(const std::string& name) {
    ctx.inputFiles.push_back(std::make_unique<ObjectFile>());
    ctx.inputFiles.back()->fileName = name;
    return *ctx.inputFiles.back();
  }
  // An input section whose words count up from `firstWord`.
  static Section& AddSection(ObjectFile& file, const std::string& name, uint32_t flags, uint32_t size,
                             uint16_t firstWord = 0x0100) {
    auto section = std::make_unique<Section>();
    section->name = name;
    section->flags = flags;
    section->size = size;
    // Gives each input its own run of values: size 3 from 0xA000 is 0xA000, 0xA001, 0xA002. A word
    // in the output then tells which input, and which place in it, it came from.
    for (uint32_t i = 0; i < size; ++i) section->data.push_back(uint16_t(firstWord + i));
    file.sections.push_back(std::move(section));
    return *file.sections.back();
  }
  // A main entry in `section`, which must be one of `file`'s.
  static FileSymbol& AddSymbol(ObjectFile& file, Section& section, int32_t value) {
    auto symbol = std::make_unique<FileSymbol>();
    symbol->entry.n_value = value;
    for (size_t i = 0; i < file.sections.size(); ++i) {
      // Section numbers in an entry count from 1, so the section at position 0 gets number 1.
      if (file.sections[i].get() == &section) symbol->entry.n_scnum = int16_t(i + 1);
    }
    return *file.AddOwnedSymbol(std::move(symbol));
  }
  Section& OutSection(size_t i) { return *ctx.outputFile->sections.at(i); }
  // The relocation entries an output section works on, with the files they
  // index.
  static std::vector<std::pair<Relocation*, const ObjectFile*>> Entries(Section& section) {
    // Keeps the addresses of the entries and not copies, so that a test can check that they are
    // the input section's own records.
    std::vector<std::pair<Relocation*, const ObjectFile*>> entries;
    ForEachRelocation(section, [&](Relocation& entry, const ObjectFile* file) {
      entries.emplace_back(&entry, file);
      return true;
    });
    return entries;
  }

  // Must be declared before `ctx`, which is built from it and reads later changes to it, such as a
  // fill value set inside a test.
  Config config;

  Ctx ctx{config};

 private:
  // Declared last, so it is destroyed while the context it was built with still exists.
  test::CapturedOutput console_{ctx};
};

// An output file is created even when there is nothing to put in it, so code that runs later can
// use the pointer.
TEST_F(MergingTest, NoInputFilesGivesAnEmptyOutput) {
  EXPECT_EQ(MergeSections(ctx), Status::Ok);
  ASSERT_NE(ctx.outputFile, nullptr);
  EXPECT_TRUE(ctx.outputFile->sections.empty());
}

// The aligned .text is merged before any .data, yet .data stays first: the order comes from where
// a name first appears in the inputs, not from when its words are merged. Names that differ in
// case make separate sections.
TEST_F(MergingTest, OutputSectionsInOrderOfFirstNameExactCase) {
  ObjectFile& a = AddFile("a.obj");
  AddSection(a, ".data", STYP_DATA, 1);
  AddSection(a, ".text", STYP_TEXT | 0x0100, 1);  // aligned, merged in the first pass
  ObjectFile& b = AddFile("b.obj");
  AddSection(b, ".TEXT", STYP_TEXT, 1);
  AddSection(b, ".data", STYP_DATA, 2);

  EXPECT_EQ(MergeSections(ctx), Status::Ok);
  ASSERT_EQ(ctx.outputFile->sections.size(), 3u);
  EXPECT_EQ(OutSection(0).name, ".data");
  EXPECT_EQ(OutSection(1).name, ".text");
  EXPECT_EQ(OutSection(2).name, ".TEXT");
  EXPECT_EQ(OutSection(0).size, 3u);
  // Looking up a known name returns the existing section; the count below stays at 3 because none
  // was added.
  EXPECT_EQ(FindOrAddOutputSection(ctx, ".data"), &OutSection(0));
  EXPECT_EQ(ctx.outputFile->sections.size(), 3u);
}

// The two words of b.obj go in at 0 although a.obj comes first in the link, and the three plain
// words follow at 2. So the plain symbol moves from 1 to 1 + 2 = 3, while the aligned one stays at
// 1.
TEST_F(MergingTest, PageAlignedPartsComeFirstWhateverTheFileOrder) {
  ObjectFile& a = AddFile("a.obj");
  Section& plain = AddSection(a, "X", 0x0020, 3, 0xA000);
  FileSymbol& plainSymbol = AddSymbol(a, plain, 1);
  ObjectFile& b = AddFile("b.obj");
  Section& aligned = AddSection(b, "X", 0x0720, 2, 0xB000);
  FileSymbol& alignedSymbol = AddSymbol(b, aligned, 1);

  EXPECT_EQ(MergeSections(ctx), Status::Ok);
  Section& x = OutSection(0);
  EXPECT_EQ(x.data, (std::vector<uint16_t>{0xB000, 0xB001, 0xA000, 0xA001, 0xA002}));
  // The flags are those of the part merged first, alignment bits included.
  EXPECT_EQ(x.flags, 0x0720u);
  EXPECT_EQ(x.size, 5u);
  EXPECT_EQ(alignedSymbol.entry.n_value, 1);
  EXPECT_EQ(plainSymbol.entry.n_value, 3);
  EXPECT_EQ(uint16_t(plainSymbol.entry.n_value), 3);
  EXPECT_EQ(Output(), "");
}

// Only main entries move with their sections: the bytes of an auxiliary
// entry where a section number would be are fields of their own.
TEST_F(MergingTest, AuxiliaryEntriesDoNotMoveWithTheSection) {
  ObjectFile& a = AddFile("a.obj");
  AddSection(a, "X", 0x0020, 3, 0xA000);
  ObjectFile& b = AddFile("b.obj");
  Section& second = AddSection(b, "X", 0x0020, 2, 0xB000);
  FileSymbol& main = AddSymbol(b, second, 1);
  FileSymbol& aux = AddSymbol(b, second, 1);
  // Set after AddSymbol has given the entry the same section number and value as `main`, so this
  // mark alone is what keeps it from moving.
  aux.isAux = true;

  EXPECT_EQ(MergeSections(ctx), Status::Ok);
  EXPECT_EQ(OutSection(0).pieces.at(1).offset, 3u);
  // The section landed at offset 3, behind the three words of a.obj: 1 + 3 = 4.
  EXPECT_EQ(main.entry.n_value, 4);
  EXPECT_EQ(aux.entry.n_value, 1);
}

// The first part ends at 0x81 and the next page starts at 0x100, so 0x7F = 127 fill words go
// between them. The total is 0x81 + 0x7F + 2 = 0x102 words, and a symbol at 0 in the second part
// ends up at 0x100.
TEST_F(MergingTest, PageAlignedPartsStartOnPagesWithFillWords) {
  config.fillValue = 0xABCD;
  ObjectFile& a = AddFile("a.obj");
  AddSection(a, "X", 0x0120, 0x81, 0x0000);  // empty output: no fill before it
  ObjectFile& b = AddFile("b.obj");
  Section& second = AddSection(b, "X", 0x0220, 2, 0xB000);
  FileSymbol& symbol = AddSymbol(b, second, 0);

  EXPECT_EQ(MergeSections(ctx), Status::Ok);
  Section& x = OutSection(0);
  ASSERT_EQ(x.data.size(), 0x102u);
  EXPECT_EQ(x.data[0], 0x0000);
  EXPECT_EQ(x.data[0x80], 0x0080);
  // ASSERT leaves the test at the first wrong word, where EXPECT could report all 127.
  for (size_t i = 0x81; i < 0x100; ++i) ASSERT_EQ(x.data[i], 0xABCD) << i;  // 127 fill words
  EXPECT_EQ(x.data[0x100], 0xB000);
  EXPECT_EQ(x.size, 0x102u);
  EXPECT_EQ(symbol.entry.n_value, 0x100);

  // The parts as the section allocation map lists them.
  ASSERT_EQ(x.pieces.size(), 3u);
  const SectionPiece& first = x.pieces[0];
  EXPECT_EQ(std::tie(first.gap, first.file, first.section, first.offset, first.length),
            std::make_tuple(false, &a, a.sections[0].get(), 0u, 0x81u));
  // Fill is a piece of its own with no file and no section, so code that walks the pieces must
  // test `gap` before it follows those pointers.
  const SectionPiece& gap = x.pieces[1];
  EXPECT_EQ(std::tie(gap.gap, gap.file, gap.section, gap.offset, gap.length, gap.fill),
            std::make_tuple(true, nullptr, nullptr, 0x81u, 127u, uint16_t(0xABCD)));
  const SectionPiece& last = x.pieces[2];
  EXPECT_EQ(std::tie(last.gap, last.file, last.section, last.offset, last.length),
            std::make_tuple(false, &b, &second, 0x100u, 2u));
}

TEST_F(MergingTest, FillStopsAtTheTopOfTheAddressSpace) {
  ObjectFile& a = AddFile("a.obj");
  Section& first = AddSection(a, "X", 0x0100, 1, 0xA000);
  FileSymbol& firstSymbol = AddSymbol(a, first, 0);
  Section& second = AddSection(a, "X", 0x0100, 1, 0xB000);
  FileSymbol& secondSymbol = AddSymbol(a, second, 0);
  Section& third = AddSection(a, "X", 0x0100, 1, 0xC000);
  Section* x = FindOrAddOutputSection(ctx, "X");
  // Brings the output section close to the top without a huge input. The data and the size are set
  // together because merging appends to one and works out offsets from the other.
  x->data.assign(0xFF90, 0x1111);
  x->size = 0xFF90;
  x->flags = 0x0100;

  // At 0xFF90 the next page would start at 0x10000: fill to 0xFFFF only.
  EXPECT_EQ(MergeSection(ctx, first, a, *x, true), Status::Ok);
  // 0xFFFF - 0xFF90 = 0x6F fill words and then the one word of `first`, which therefore does not
  // start on a page.
  EXPECT_EQ(x->size, 0x10000u);
  ASSERT_EQ(x->data.size(), 0x10000u);
  EXPECT_EQ(x->data[0xFF8F], 0x1111);
  EXPECT_EQ(x->data[0xFF90], 0x0000);  // fill value 0
  EXPECT_EQ(x->data[0xFFFE], 0x0000);
  EXPECT_EQ(x->data[0xFFFF], 0xA000);
  EXPECT_EQ(x->pieces.back().offset, 0xFFFFu);

  // At 0x10000 nothing is filled.
  EXPECT_EQ(MergeSection(ctx, second, a, *x, true), Status::Ok);
  // Just the word of `second` is added: sizes and offsets are kept in more than 16 bits and go on
  // counting past the address space.
  EXPECT_EQ(x->size, 0x10001u);
  ASSERT_EQ(x->data.size(), 0x10001u);
  EXPECT_EQ(x->data[0x10000], 0xB000);
  EXPECT_EQ(x->pieces.back().offset, 0x10000u);

  // Past 0x10000 the low 16 bits would ask for a page boundary: still none.
  EXPECT_EQ(MergeSection(ctx, third, a, *x, true), Status::Ok);
  // Cut to 16 bits, the old size 0x10001 would be 1 and call for 127 words of fill; the size grows
  // by one instead.
  EXPECT_EQ(x->size, 0x10002u);
  ASSERT_EQ(x->data.size(), 0x10002u);
  EXPECT_EQ(x->data[0x10001], 0xC000);

  // The entries move with their sections, past 16 bits as well.
  MoveSymbolsWithSections(ctx);
  EXPECT_EQ(firstSymbol.entry.n_value, 0xFFFF);
  EXPECT_EQ(secondSymbol.entry.n_value, 0x10000);
  // Cut to 16 bits the value would read as address 0, which is why the full value has to be kept.
  EXPECT_EQ(uint16_t(secondSymbol.entry.n_value), 0x0000);
}

// Zero flags in the output accept whatever comes next, but a part with zero flags is refused once
// the output has a type. In the last row b.obj is merged first and sets 0x0420; the plain 0x0020
// then agrees, since the two differ in an alignment bit alone.
TEST_F(MergingTest, FlagsConflictOnlyAfterTheFirstNonZeroFlags) {
  struct Case {
    uint32_t first, second;
    bool conflict;
    uint32_t outputFlags;
  };
  const Case cases[] = {
      {0x0000, 0x0020, false, 0x0020},
      {0x0020, 0x0000, true, 0x0020},
      {0x0020, 0x0040, true, 0x0020},
      {0x0020, 0x0420, false, 0x0420},  // aligned parts go first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.first << " then " << c.second);
    // A new context for each row, because an output section keeps the flags it was given. The rows
    // share one output stream, so the messages can be compared together at the end.
    Ctx link;
    link.diag.out = ctx.diag.out;
    for (uint32_t flags : {c.first, c.second}) {
      link.inputFiles.push_back(std::make_unique<ObjectFile>());
      link.inputFiles.back()->fileName = link.inputFiles.size() == 1 ? "a.obj" : "b.obj";
      AddSection(*link.inputFiles.back(), "X", flags, 1);
    }
    EXPECT_EQ(MergeSections(link), c.conflict ? Status::SectionConflict : Status::Ok);
    EXPECT_EQ(link.diag.errors(), c.conflict ? 1 : 0);
    EXPECT_EQ(link.outputFile->sections[0]->flags, c.outputFlags);
    // A refused part adds no words, so the size stays at the one word of the accepted part.
    EXPECT_EQ(link.outputFile->sections[0]->size, c.conflict ? 1u : 2u);
  }
  // Whether the aligned part or the plain one arrives later, the conflicting
  // one is named.
  EXPECT_EQ(Output(),
            ">> file b.obj, section X : conflicts with previous section definition\n"
            ">> file b.obj, section X : conflicts with previous section definition\n");
}

TEST_F(MergingTest, ConflictingSectionIsLeftOutAndMergingGoesOn) {
  ObjectFile& a = AddFile("a.obj");
  AddSection(a, ".text", STYP_TEXT, 2, 0xA000);
  ObjectFile& b = AddFile("b.obj");
  Section& bad = AddSection(b, ".text", STYP_DATA, 2, 0xB000);
  FileSymbol& badSymbol = AddSymbol(b, bad, 1);
  // Gives the refused section something that merging would change: placed at offset 2, its word
  // 0xB000 would become 0xB002 and its r_vaddr 2.
  bad.relocations.emplace_back();
  bad.relocations.back().r_vaddr = 0;
  bad.relocations.back().r_type = R_RELWORD;
  // Being page-aligned, this part is merged in the first pass and gives .data the type of text.
  // The plain .data of c.obj is the one that gets refused, so this section does reach the output.
  Section& alsoBad = AddSection(b, ".data", STYP_TEXT | 0x0100, 1, 0xB100);
  ObjectFile& c = AddFile("c.obj");
  Section& good = AddSection(c, ".text", STYP_TEXT, 1, 0xC000);
  FileSymbol& goodSymbol = AddSymbol(c, good, 0);
  AddSection(c, ".data", STYP_DATA, 1, 0xC100);

  // The conflict is returned when all files are done, so one run reports both conflicts.
  EXPECT_EQ(MergeSections(ctx), Status::SectionConflict);
  EXPECT_EQ(Output(),
            ">> file b.obj, section .text : conflicts with previous section definition\n"
            ">> file c.obj, section .data : conflicts with previous section definition\n");
  EXPECT_EQ(ctx.diag.errors(), 2);
  EXPECT_EQ(OutSection(0).data, (std::vector<uint16_t>{0xA000, 0xA001, 0xC000}));
  EXPECT_TRUE(Entries(OutSection(0)).empty());
  EXPECT_EQ(OutSection(0).RelocationCount(), 0u);
  EXPECT_EQ(OutSection(1).data, (std::vector<uint16_t>{0xB100}));
  EXPECT_EQ(badSymbol.entry.n_value, 1);
  EXPECT_EQ(bad.data[0], 0xB000);  // its section-relative field was not adjusted
  EXPECT_EQ(bad.relocations[0].r_vaddr, 0);
  // The part of c.obj follows directly behind the two words of a.obj; the refused section leaves
  // no hole.
  EXPECT_EQ(goodSymbol.entry.n_value, 2);
  EXPECT_EQ(alsoBad.size, 1u);
  ASSERT_EQ(OutSection(0).pieces.size(), 2u);  // a.obj and c.obj only
  EXPECT_EQ(OutSection(0).pieces[1].file, &c);
}

// The second .text lands at 0x40, behind the part of a.obj. Both entries have their r_vaddr raised
// by 0x40, but the word itself changes just for the section-relative one: 0x0007 + 0x40 = 0x0047.
// A word tied to a symbol is left alone, because the symbol's own value moves.
TEST_F(MergingTest, RelocationEntriesMoveWithTheirSection) {
  ObjectFile& a = AddFile("a.obj");
  AddSection(a, ".text", STYP_TEXT, 0x40, 0x0000);
  ObjectFile& b = AddFile("b.obj");
  Section& second = AddSection(b, ".text", STYP_TEXT, 2, 0x0000);
  second.data = {0x0005, 0x0007};
  Relocation external;
  external.r_vaddr = 0;
  // Indexes the symbols of b.obj. Merging keeps this input index, so whoever reads the entry later
  // needs the file that comes with it.
  external.r_symndx = 4;
  external.r_disp = 9;
  external.r_type = R_RELWORD;
  second.relocations.push_back(std::move(external));
  Relocation local;
  local.r_vaddr = 1;
  local.r_symndx = -1;
  local.r_type = R_RELWORD;
  second.relocations.push_back(std::move(local));

  EXPECT_EQ(MergeSections(ctx), Status::Ok);
  Section& text = OutSection(0);
  EXPECT_EQ(text.data[0x40], 0x0005);  // symbol-relative: word kept
  EXPECT_EQ(text.data[0x41], 0x0047);  // section-relative: offset added
  EXPECT_TRUE(text.relocations.empty()) << "an output section holds no copies";
  // The output section works on the input section's own records, shifted
  // to their place in it, and knows the file whose symbols they index.
  ASSERT_EQ(second.relocations.size(), 2u);
  const auto entries = Entries(text);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(text.RelocationCount(), 2u);
  EXPECT_EQ(entries[0], std::make_pair(&second.relocations[0], static_cast<const ObjectFile*>(&b)));
  EXPECT_EQ(entries[1], std::make_pair(&second.relocations[1], static_cast<const ObjectFile*>(&b)));
  EXPECT_EQ(second.relocations[0].r_vaddr, 0x40);
  EXPECT_EQ(second.relocations[0].r_symndx, 4);
  EXPECT_EQ(second.relocations[0].r_disp, 9);
  EXPECT_EQ(second.relocations[0].r_type, R_RELWORD);
  EXPECT_EQ(second.relocations[1].r_vaddr, 0x41);
  EXPECT_EQ(second.relocations[1].r_symndx, -1);
}

// Adding the offset to the byte gives 0xF8 + 0x10 = 0x108, which does not fit 8 bits. The word and
// the entry stay as they were, but the section is merged all the same and the status is Ok, so a
// caller learns of the failure from the error count alone.
TEST_F(MergingTest, RangeErrorInAdjustmentIsCountedButMergingGoesOn) {
  ObjectFile& a = AddFile("a.obj");
  AddSection(a, ".text", STYP_TEXT, 0x10, 0x0000);
  ObjectFile& b = AddFile("b.obj");
  Section& second = AddSection(b, ".text", STYP_TEXT, 1, 0x0000);
  second.data = {0x00F8};
  // No symbol index is set: a new entry counts as section-relative, which is what makes merging
  // adjust its word.
  Relocation byte;
  byte.r_vaddr = 0;
  byte.r_type = R_RELBYTE;
  second.relocations.push_back(std::move(byte));

  EXPECT_EQ(MergeSections(ctx), Status::Ok);
  EXPECT_EQ(Output(), ">>error: 8-bit relocation out of range at 0x0000h in section .text\n");
  EXPECT_EQ(ctx.diag.errors(), 1);
  EXPECT_EQ(OutSection(0).size, 0x11u);
  EXPECT_EQ(OutSection(0).data[0x10], 0x00F8);
  EXPECT_EQ(second.relocations[0].r_vaddr, 0);  // left where it was
}

}  // namespace
}  // namespace qrx
