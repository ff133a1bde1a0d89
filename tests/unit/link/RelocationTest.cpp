// Relocation field arithmetic, the section-relative adjustment and the
// symbol-relative pass.
#include <gtest/gtest.h>

#include "ErrorsCounted.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "CapturedOutput.h"
#include "KeptNames.h"
#include "link/Ctx.h"
#include "link/Relocation.h"

namespace qrx {
namespace {

using Console = test::CapturedOutput;

// Additive sums the value with the field already in the word; Replacing writes the value over the
// field. In both modes the bits that a type's mask keeps are ORed back in, so a field bit inside
// the mask survives even a replacement.
constexpr PatchMode A = PatchMode::Additive;
constexpr PatchMode R = PatchMode::Replacing;

// `what` goes into the trace, since the rows share the same two checks and a failure would
// otherwise not tell which row broke.
struct PatchCase {
  const char* what;
  uint16_t type;
  PatchMode mode;
  uint16_t word;
  uint16_t value;
  uint16_t expected;  // the old word again when a range error is expected
  // Zero for success, otherwise the width of the field that overflowed: 8 for R_RELBYTE, 13 for
  // R_REL13. The other types in the table mask or wrap instead and give 0.
  int rangeError;
};

TEST(RelocationPatchField, FieldArithmetic) {
  // For the byte field, 0x12F0 plus 0x000F sums only the low byte, 0xF0 + 0x0F = 0xFF, and puts
  // 0x12 back on top. With 0xFF10 the sum is 0x10000, which wraps to 0 in 16 bits and so passes
  // the range test; a negative adjustment relies on that. For ms9, 0x01FF plus 1 gives 0x200 from
  // the nine low bits, then 0x01FF & 0xFD00 = 0x100 is ORed in, giving 0x0300.
  const PatchCase cases[] = {
      // 8-bit field: unsigned range 0x00-0xFF, high byte kept.
      {"byte add fits exactly", R_RELBYTE, A, 0x12F0, 0x000F, 0x12FF, 0},
      {"byte add one over", R_RELBYTE, A, 0x12F0, 0x0010, 0x12F0, 8},
      {"byte add wraps to 16 bits before the test", R_RELBYTE, A, 0x12F0, 0xFF10, 0x1200, 0},
      {"byte replace keeps the high byte", R_RELBYTE, R, 0xABCD, 0x00FF, 0xABFF, 0},
      {"byte replace one over", R_RELBYTE, R, 0xABCD, 0x0100, 0xABCD, 8},
      {"byte replace with a wide value", R_RELBYTE, R, 0x0000, 0x1234, 0x0000, 8},
      // Whole word: 16-bit wrap, never an error.
      {"word add wraps", R_RELWORD, A, 0xFFF0, 0x0020, 0x0010, 0},
      {"word replace", R_RELWORD, R, 0x1234, 0xBEEF, 0xBEEF, 0},
      // 7-bit field: the sum is not cut, its carry lands in bit 7.
      {"ls7 carry into bit 7", R_PARTLS7, A, 0x0F7F, 0x0001, 0x0F80, 0},
      {"ls7 value masked to 7 bits", R_PARTLS7, A, 0xFF7F, 0x00FF, 0xFFFE, 0},
      {"ls7 replace ORs with old bit 7", R_PARTLS7, R, 0xFFFF, 0x1234, 0xFFB4, 0},
      // 9-bit field under the 0xFD00 mask: bit 9 cleared, bit 8 kept.
      {"ms9 carry into bit 9", R_PARTMS9, A, 0x00FF, 0x0101, 0x0200, 0},
      {"ms9 carry with old bit 8 kept", R_PARTMS9, A, 0x01FF, 0x0001, 0x0300, 0},
      {"ms9 replace by 0 keeps bits 15-10 and 8", R_PARTMS9, R, 0xFFFF, 0x0000, 0xFD00, 0},
      {"ms9 replace ORs with old bit 8", R_PARTMS9, R, 0x0100, 0x0001, 0x0101, 0},
      {"ms9 add with bit 8 in word and field", R_PARTMS9, A, 0x0300, 0x0100, 0x0300, 0},
      {"ms9 replace masks the value to 9 bits", R_PARTMS9, R, 0x0000, 0xFFFF, 0x01FF, 0},
      // 13-bit field under the 0xD000 mask: bit 13 dropped, bit 12 kept.
      {"rel13 add keeps bit 15", R_REL13, A, 0x8005, 0x1000, 0x9005, 0},
      {"rel13 add one over", R_REL13, A, 0x9FFF, 0x0001, 0x9FFF, 13},
      {"rel13 add by 0 clears bit 13", R_REL13, A, 0x2005, 0x0000, 0x0005, 0},
      {"rel13 add wraps to 16 bits before the test", R_REL13, A, 0x0001, 0xFFFF, 0x0000, 0},
      {"rel13 replace at the top of the range drops bit 13", R_REL13, R, 0xFFFF, 0x1FFF, 0xDFFF, 0},
      {"rel13 replace ORs with old bit 12", R_REL13, R, 0x1000, 0x0001, 0x1001, 0},
      {"rel13 replace one over", R_REL13, R, 0x4321, 0x2000, 0x4321, 13},
      // Unknown types leave the word alone.
      {"type 17 untouched", 17, A, 0x1234, 0x0001, 0x1234, 0},
      {"type 0 untouched", 0, R, 0x1234, 0xFFFF, 0x1234, 0},
  };
  for (const PatchCase& c : cases) {
    SCOPED_TRACE(c.what);
    const PatchResult result = PatchField(c.word, c.value, c.mode, c.type);
    EXPECT_EQ(result.word, c.expected);
    EXPECT_EQ(result.rangeError, c.rangeError);
  }
}

// The low 16 bits of symndx choose the pass: 0xFFFF there means section-relative, so -1,
// 0x0001FFFF and 0x7FFFFFFF all count as such. Other values are an index into the output symbol
// table or a reserved constant.
Relocation MakeRelocation(int32_t vaddr, int32_t symndx, uint16_t type) {
  Relocation rel;
  rel.r_vaddr = vaddr;
  rel.r_symndx = symndx;
  rel.r_type = type;
  return rel;
}

// Patching and moving are checked apart. Entries 0 and 3 change their words, 0x0005 + 8 = 0x000D
// and 0xF0 + 8 = 0xF8, while all four addresses go up by 8. The symbol-relative entry must move
// too, because the later pass finds its word from that address.
TEST(RelocationAdjust, PatchesSectionRelativeFieldsAndMovesEveryEntry) {
  Ctx ctx;
  Console console(ctx);
  Section section;
  section.name = ".text";
  section.runAddress = 0x0010;  // word index = r_vaddr - 0x10
  section.data = {0x0005, 0x0007, 0x0009, 0x00F0};
  section.relocations.push_back(MakeRelocation(0x10, -1, R_RELWORD));
  section.relocations.push_back(MakeRelocation(0x11, 3, R_RELWORD));           // symbol-relative
  section.relocations.push_back(MakeRelocation(0x12, 0x0001FFFF, 17));         // unknown type
  section.relocations.push_back(MakeRelocation(0x13, 0x7FFFFFFF, R_RELBYTE));  // 0xFFFF low bits

  EXPECT_EQ(test::ErrorsCountedBy(ctx, [&] { AdjustSectionRelative(ctx, section, 0x0008); }), 0);
  EXPECT_EQ(section.data, (std::vector<uint16_t>{0x000D, 0x0007, 0x0009, 0x00F8}));
  ASSERT_EQ(section.relocations.size(), 4u);
  EXPECT_EQ(section.relocations[0].r_vaddr, 0x18);
  EXPECT_EQ(section.relocations[1].r_vaddr, 0x19);
  EXPECT_EQ(section.relocations[2].r_vaddr, 0x1A);
  EXPECT_EQ(section.relocations[3].r_vaddr, 0x1B);
  EXPECT_EQ(console.Text(), "");
  EXPECT_EQ(ctx.diag.errors(), 0);
}

// Both failing words overflow by the same adjustment of 0x10: 0xF0 + 0x10 = 0x100 passes 0xFF, and
// 0x9FF8 holds 0x1FF8 in its thirteen bits, so 0x2008 passes 0x1FFF. Work already done is not
// rolled back.
TEST(RelocationAdjust, RangeErrorStopsTheSectionWhereItOccurs) {
  struct Case {
    uint16_t type;
    uint16_t failingWord;
    const char* message;
  };
  const Case cases[] = {
      {R_RELBYTE, 0x12F0, ">>error: 8-bit relocation out of range at 0x0001h in section .data\n"},
      {R_REL13, 0x9FF8, ">>error: 13-bit relocation out of range at 0x0001h in section .data\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Ctx ctx;
    Console console(ctx);
    Section section;
    section.name = ".data";
    section.data = {0x0001, c.failingWord, 0x0003};
    section.relocations.push_back(MakeRelocation(0, -1, R_RELWORD));
    section.relocations.push_back(MakeRelocation(1, -1, c.type));
    section.relocations.push_back(MakeRelocation(2, -1, R_RELWORD));

    EXPECT_EQ(test::ErrorsCountedBy(ctx, [&] { AdjustSectionRelative(ctx, section, 0x0010); }), 1);
    EXPECT_EQ(console.Text(), c.message);
    EXPECT_EQ(ctx.diag.errors(), 1);
    // The entry before the failing one is done; it and the rest are not.
    EXPECT_EQ(section.data, (std::vector<uint16_t>{0x0011, c.failingWord, 0x0003}));
    EXPECT_EQ(section.relocations[0].r_vaddr, 0x10);
    // An address moves only once its word is patched, so the failing entry still names the word it
    // could not change.
    EXPECT_EQ(section.relocations[1].r_vaddr, 1);
    EXPECT_EQ(section.relocations[2].r_vaddr, 2);
  }
}

// The addresses lie around three words at 0x1000: one below, one just past the end, one far away.
// The printed number is r_vaddr minus the run address as 32 bits, so 0x0FFF shows as 0xffffffff,
// and 0x1003 as 3 where 2 is the last index. The index must be tested before the data is touched,
// or the write would land outside the vector.
TEST(RelocationAdjust, EntryOutsideTheWordsIsReportedNotWritten) {
  const int32_t addresses[] = {0x0FFF, 0x1003, 0x7FFFFFFF};
  const char* messages[] = {
      ">>error: relocation at 0xffffffffh outside section .text\n",
      ">>error: relocation at 0x0003h outside section .text\n",
      ">>error: relocation at 0x7fffefffh outside section .text\n",
  };
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(messages[i]);
    Ctx ctx;
    Console console(ctx);
    Section section;
    section.name = ".text";
    section.runAddress = 0x1000;
    section.data = {0x0001, 0x0002, 0x0003};
    section.relocations.push_back(MakeRelocation(addresses[i], -1, R_RELWORD));
    EXPECT_EQ(test::ErrorsCountedBy(ctx, [&] { AdjustSectionRelative(ctx, section, 0x0100); }), 1);
    EXPECT_EQ(console.Text(), messages[i]);
    EXPECT_EQ(ctx.diag.errors(), 1);
    EXPECT_EQ(section.data, (std::vector<uint16_t>{0x0001, 0x0002, 0x0003}));
    EXPECT_EQ(section.relocations[0].r_vaddr, addresses[i]);
  }
}

// An output object with a symbol table, for the symbol-relative pass.
struct OutputModel {
  // Only refers to the file, which must outlive the model. The tests pass either a local declared
  // before it or the object that ctx.outputFile owns.
  explicit OutputModel(ObjectFile& f) : file(f) {}

  ObjectFile& file;
  test::KeptNames keep;

  // Returns the entry's index in file.symbols, ready for use as r_symndx. Auxiliary entries take
  // an index as well, so the order of the calls fixes the numbers.
  int32_t AddSymbol(const std::string& name, int16_t scnum, int32_t value, bool aux = false) {
    auto symbol = std::make_unique<FileSymbol>();
    symbol->name = keep(name);
    symbol->entry.n_scnum = scnum;
    symbol->entry.n_value = value;
    symbol->isAux = aux;
    file.AddOwnedSymbol(std::move(symbol));
    return int32_t(file.symbols.size() - 1);
  }
  Section& AddSection(const std::string& name, uint16_t loadAddress, std::vector<uint16_t> words) {
    auto section = std::make_unique<Section>();
    section->name = name;
    section->loadAddress = loadAddress;
    section->runAddress = 0x0123;  // must not be used as the base here
    // Read before the move on the next line, which takes the contents out of `words`.
    section->size = uint32_t(words.size());
    section->data = std::move(words);
    file.sections.push_back(std::move(section));
    return *file.sections.back();
  }
};

// A symbol's value is added when its section number is positive and the low 16 bits of the value
// are not zero; otherwise it replaces the field. So 0x0010 with 0x0234 in section 1 gives 0x0244,
// an absolute 0x1234 gives 0x1234, and 0x00010000 in section 2 turns 0x0055 into 0.
TEST(RelocationExternal, AdditiveOrReplacingBySymbol) {
  struct Case {
    const char* what;
    int16_t scnum;
    int32_t value;
    uint16_t type;
    uint16_t word;
    uint16_t expected;
  };
  // In the ms9 special form, seen here with the words 0xBC00 and 0xBD55, the value is shifted
  // right by 7 and replaces the field even for a symbol in a section: 0x0380 >> 7 = 7 gives
  // 0xBC07. With 0xBE00 the usual path applies: the nine low bits of 0x0380, 0x180, are added to
  // an empty field and the mask clears bit 9, giving 0xBC00 | 0x180 = 0xBD80.
  const Case cases[] = {
      {"defined in a section: added", 1, 0x0234, R_RELWORD, 0x0010, 0x0244},
      {"absolute: replaces", -1, 0x1234, R_RELWORD, 0x0010, 0x1234},
      {"debugging symbol: replaces", -2, 0x0040, R_RELWORD, 0x0010, 0x0040},
      {"undefined: replaces", 0, 0x0040, R_RELWORD, 0x0010, 0x0040},
      {"in a section at value 0: replaced by 0", 1, 0x0000, R_RELWORD, 0x0055, 0x0000},
      {"low 16 bits of the value 0: replaced by 0", 2, 0x00010000, R_RELWORD, 0x0055, 0x0000},
      {"high bits of the value ignored", 1, 0x7FFF0002, R_RELWORD, 0x0010, 0x0012},
      {"ms9 special form, absolute", -1, 0x0380, R_PARTMS9, 0xBC00, 0xBC07},
      {"ms9 special form, in a section", 1, 0x0380, R_PARTMS9, 0xBC00, 0xBC07},
      {"ms9 special form replaces its field", 1, 0xFFFF, R_PARTMS9, 0xBD55, 0xBDFF},
      {"ms9 outside the special form is additive", 1, 0x0380, R_PARTMS9, 0xBE00, 0xBD80},
      {"rel13 additive", 3, 0x1000, R_REL13, 0x8005, 0x9005},
      {"byte replacing", -1, 0x00FF, R_RELBYTE, 0xAB00, 0xABFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Ctx ctx;
    Console console(ctx);
    ObjectFile file;
    OutputModel out{file};
    // Fills index 0, so that the symbol under test sits at 1. A lookup that took the wrong entry
    // would bring in 0x7777.
    out.AddSymbol("other", 1, 0x7777);
    const int32_t index = out.AddSymbol("sym", c.scnum, c.value);
    // Address 0x2001 less the load address 0x2000 picks word 1; word 0 is a guard and must stay
    // 0xEEEE. With the run address 0x0123 as the base the entry would fall far outside the two
    // words.
    Section& section = out.AddSection(".text", 0x2000, {0xEEEE, c.word});
    section.relocations.push_back(MakeRelocation(0x2001, index, c.type));
    EXPECT_EQ(RelocateExternal(ctx, section, out.file), Status::Ok);
    EXPECT_EQ(section.data, (std::vector<uint16_t>{0xEEEE, c.expected}));
    EXPECT_EQ(console.Text(), "");
  }
}

// kUnresolvedSymbolIndex is a reserved number and no real index, so it has to be recognised before
// symbol indexes are checked against the table. The symbol's value 0x0100 would show up in a word
// if either entry were patched.
TEST(RelocationExternal, SkipsSectionRelativeAndUnemittedEntries) {
  Ctx ctx;
  Console console(ctx);
  ObjectFile file;
  OutputModel out{file};
  out.AddSymbol("sym", 1, 0x0100);
  Section& section = out.AddSection(".text", 0x0000, {0x0001, 0x0002});
  section.relocations.push_back(MakeRelocation(0, 0x0005FFFF, R_RELWORD));
  section.relocations.push_back(MakeRelocation(1, kUnresolvedSymbolIndex, R_RELWORD));
  EXPECT_EQ(RelocateExternal(ctx, section, out.file), Status::Ok);
  EXPECT_EQ(section.data, (std::vector<uint16_t>{0x0001, 0x0002}));
  EXPECT_EQ(console.Text(), "");
  EXPECT_EQ(ctx.diag.errors(), 0);
}

// The first entry fails in each row. The second is valid and would store 0x2345 in word 3, so four
// zeros prove that the failing word was left alone and that the pass ended there. "big" is
// absolute and therefore replaces, and 0x2345 exceeds both 0xFF and 0x1FFF.
TEST(RelocationExternal, ErrorsEndThePassWithStatus25) {
  struct Case {
    const char* what;
    // The table has two entries, so 2 is the first index past it. -7 is a plain bad index, as its
    // low 16 bits are 0xFFF9 and not 0xFFFF, while kAuxiliarySymbolIndex must give the auxiliary
    // message and not the range one.
    int32_t symndx;  // 0 "big" absolute 0x2345, 1 an auxiliary entry of class 0
    uint16_t type;
    int32_t vaddr;
    const char* message;
  };
  const Case cases[] = {
      {"8-bit range", 0, R_RELBYTE, 0x0102,
       ">>error: 8-bit relocation \"big\" out of range at 0x0002h in section .data\n"},
      {"13-bit range", 0, R_REL13, 0x0102,
       ">>error: 13-bit relocation \"big\" out of range at 0x0002h in section .data\n"},
      {"auxiliary entry", 1, R_RELWORD, 0x0102,
       ">>error : unable to perform external relocation for section \".data\"\n"},
      {"auxiliary entry left out of the table", kAuxiliarySymbolIndex, R_RELWORD, 0x0102,
       ">>error : unable to perform external relocation for section \".data\"\n"},
      {"symbol index past the table", 2, R_RELWORD, 0x0102,
       ">>error: relocation symbol index 2 out of range in section .data\n"},
      {"negative symbol index", -7, R_RELWORD, 0x0102,
       ">>error: relocation symbol index -7 out of range in section .data\n"},
      {"word below the section", 0, R_RELWORD, 0x00FF, ">>error: relocation at 0xffffffffh outside section .data\n"},
      {"word past the section", 0, R_RELWORD, 0x0104, ">>error: relocation at 0x0004h outside section .data\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Ctx ctx;
    Console console(ctx);
    // ApplyExternalRelocations receives nothing but ctx and works on its output file, so the model
    // wraps that file here and not a local one.
    ctx.outputFile = std::make_unique<ObjectFile>();
    OutputModel out{*ctx.outputFile};
    out.AddSymbol("big", -1, 0x2345);
    out.AddSymbol("", 0, 0x0001, /*aux=*/true);
    Section& section = out.AddSection(".data", 0x0100, {0x0000, 0x0000, 0x0000, 0x0000});
    section.relocations.push_back(MakeRelocation(c.vaddr, c.symndx, c.type));
    section.relocations.push_back(MakeRelocation(0x0103, 0, R_RELWORD));  // never reached
    EXPECT_EQ(ApplyExternalRelocations(ctx), Status::RelocationError);
    EXPECT_EQ(console.Text(), c.message);
    EXPECT_EQ(ctx.diag.errors(), 1);
    EXPECT_EQ(ctx.outputFile->sections[0]->data, (std::vector<uint16_t>{0, 0, 0, 0}));
  }
}

// Entry 1 fails because 0x1234 is too wide for a byte; word 0, patched before it, stays patched.
// The second section's entry would succeed, so its zero shows that the walk over the sections ends
// at the first error.
TEST(RelocationExternal, FirstFailingSectionStopsTheLaterOnes) {
  Ctx ctx;
  Console console(ctx);
  ctx.outputFile = std::make_unique<ObjectFile>();
  OutputModel out{*ctx.outputFile};
  const int32_t big = out.AddSymbol("big", -1, 0x1234);
  Section& first = out.AddSection("first", 0x0000, {0x0000, 0x0000});
  first.relocations.push_back(MakeRelocation(0, big, R_RELWORD));
  first.relocations.push_back(MakeRelocation(1, big, R_RELBYTE));
  Section& second = out.AddSection("second", 0x0000, {0x0000});
  second.relocations.push_back(MakeRelocation(0, big, R_RELWORD));

  EXPECT_EQ(ApplyExternalRelocations(ctx), Status::RelocationError);
  EXPECT_EQ(console.Text(), ">>error: 8-bit relocation \"big\" out of range at 0x0001h in section first\n");
  EXPECT_EQ(ctx.outputFile->sections[0]->data, (std::vector<uint16_t>{0x1234, 0x0000}));
  EXPECT_EQ(ctx.outputFile->sections[1]->data, (std::vector<uint16_t>{0x0000}));
}

// An output section holds no entries of its own: both passes work on those
// of the input sections merged into it, part after part, past the gaps, and
// the first error leaves the entries after it, in later parts too, untouched.
TEST(RelocationParts, BothPassesWorkOnThePartsEntriesInOrder) {
  // In the failing round word 1 holds 0xF8, and 0xF8 + 0x10 = 0x108 no longer fits a byte; in the
  // other round 0x02 + 0x10 = 0x12 does.
  for (bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "a range error in the first part" : "no error");
    Ctx ctx;
    Console console(ctx);
    ctx.outputFile = std::make_unique<ObjectFile>();
    OutputModel out{*ctx.outputFile};
    const int32_t big = out.AddSymbol("big", -1, 0x1234);
    // Words 0-1 from a.obj, a gap word, word 3 from b.obj.
    Section& text = out.AddSection(".text", 0x0000, {0x0001, uint16_t(fails ? 0x00F8 : 0x0002), 0xFFFF, 0x0000});
    text.runAddress = 0;
    ObjectFile a, b;
    Section partA, partB;
    // Merging has moved the entries to their place in the output section.
    partA.relocations = {MakeRelocation(0, -1, R_RELWORD), MakeRelocation(1, -1, R_RELBYTE)};
    partB.relocations = {MakeRelocation(3, big, R_RELWORD)};
    // The middle piece is a gap with null file and section pointers, so both passes must step over
    // it without looking for entries.
    text.pieces = {{false, &a, &partA, 0, 2, 0}, {true, nullptr, nullptr, 2, 1, 0xFFFF}, {false, &b, &partB, 3, 1, 0}};

    EXPECT_EQ(test::ErrorsCountedBy(ctx, [&] { AdjustSectionRelative(ctx, text, 0x0010); }), fails ? 1 : 0);
    if (fails) {
      EXPECT_EQ(console.Text(), ">>error: 8-bit relocation out of range at 0x0001h in section .text\n");
      EXPECT_EQ(text.data, (std::vector<uint16_t>{0x0011, 0x00F8, 0xFFFF, 0x0000}));
      EXPECT_EQ(partA.relocations[0].r_vaddr, 0x10);
      EXPECT_EQ(partA.relocations[1].r_vaddr, 1);
      EXPECT_EQ(partB.relocations[0].r_vaddr, 3) << "the later part's entry stays where it was";
      // The second pass needs every address moved, and in this round only the first entry's was.
      continue;
    }
    EXPECT_EQ(text.data, (std::vector<uint16_t>{0x0011, 0x0012, 0xFFFF, 0x0000}));
    EXPECT_EQ(partA.relocations[1].r_vaddr, 0x11);
    EXPECT_EQ(partB.relocations[0].r_vaddr, 0x13);
    // The symbol-relative pass finds the later part's word from the symbol
    // address the section now has.
    text.loadAddress = 0x0010;
    // The load address matches the adjustment: the later part's entry now says 0x13, and 0x13 -
    // 0x10 = 3 is its word. With the base still 0 the index would be 0x13, past the four words.
    EXPECT_EQ(ApplyExternalRelocations(ctx), Status::Ok);
    EXPECT_EQ(text.data, (std::vector<uint16_t>{0x0011, 0x0012, 0xFFFF, 0x1234}));
    EXPECT_EQ(console.Text(), "");
  }
}

}  // namespace
}  // namespace qrx
