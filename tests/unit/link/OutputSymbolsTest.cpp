/*
 * Checks how the output symbol table is put together from the collected input symbols and how
 * relocation entries are then pointed at it. Each test fills input files entry by entry, collects
 * their symbols and builds the output table. Building gives each emitted entry its outIndex and
 * turns input section numbers into output ones. Remapping relocations reads those indexes, and the
 * start and end symbols of sections are appended to the finished table, so both must come after
 * building. Errors found while collecting are counted separately, so that a test can tell them
 * from those of the step it is about.
 */
#include "link/OutputSymbols.h"
#include "link/Relocation.h"

#include <gtest/gtest.h>

#include "ErrorsCounted.h"

#include <cstdlib>

#include "link/SymbolTable.h"
#include "link/SymbolTableFixture.h"

namespace qrx::testing {
namespace {

using OutputSymbolsTest = SymbolTableTest;
using Names = std::vector<std::string>;
using Symbols = std::vector<FileSymbol*>;

// The entries are values in their input section's array: room for every
// entry a test adds keeps the references it holds valid.
constexpr size_t kMostTestRelocations = 32;

// An entry of the output section `section` where merging leaves it: in the
// first section of `source`, merged into `section` as a part.
Relocation& AddRelocation(Section& section, ObjectFile& source, int32_t symndx) {
  // Uses the first section of the source file whatever the entry points at. The first call adds
  // the piece that ties this input section to the output section; further calls for the same input
  // reuse it, so its entries are not visited twice.
  Section& input = *source.sections.at(0);
  if (section.pieces.empty() || section.pieces.back().section != &input)
    section.pieces.push_back({false, &source, &input, 0, 0, 0});
  // Room is taken before the first entry is added, since growing the array later would move the
  // entries and leave earlier references dangling.
  if (input.relocations.empty()) input.relocations.reserve(kMostTestRelocations);
  // Stops the whole run when the room is used up, as one more entry would move the array under the
  // references that tests still hold.
  if (input.relocations.size() == input.relocations.capacity()) std::abort();
  Relocation& relocation = input.relocations.emplace_back();
  relocation.r_symndx = symndx;
  relocation.r_type = R_RELWORD;
  return relocation;
}

// Locals come file by file, each followed by its auxiliary entries, and the definitions of all
// files come behind them. "undef" is a mere reference and is left out, as is "START", which counts
// as a second "start" because case is ignored.
TEST_F(OutputSymbolsTest, TableHoldsLocalsWithAuxiliaryEntriesThenDefinitions) {
  // The order is deliberate: with .data first, section 1 of a.obj becomes section 2 of the output,
  // so a number that was just copied would show.
  Section& outData = AddOutputSection(".data");
  AddOutputSection(".text");
  ObjectFile& a = AddFile("a.obj");
  FileSymbol* fileEntry = AddSymbol(a, ".file", C_FILE, -2, 1);
  AddAux(a, 0x001);
  FileSymbol* label = AddSymbol(a, "start", C_EXT, 1);
  FileSymbol* text = AddSymbol(a, ".text", C_STAT, 1, 1);
  FileSymbol* textAux = AddAux(a, 0x002);
  AddSymbol(a, "undef", C_EXT, 0);
  ObjectFile& b = AddFile("b.obj", {".data"});
  AddSymbol(b, ".file", C_FILE, -2, 1);
  AddAux(b, 0x001);
  FileSymbol* value = AddSymbol(b, "value", C_EXT, 1);
  AddSymbol(b, "START", C_EXT, 1);  // multiply defined: not emitted

  // Has to run before the table is built; it must report at least one error here because of the
  // second "start".
  ASSERT_GT(test::ErrorsCountedBy(ctx, [&] { CollectSymbols(ctx); }), 0);
  ASSERT_EQ(BuildOutputSymbolTable(ctx), Status::Ok);
  EXPECT_EQ(OutputNames(), (Names{".file", "+", ".text", "+", ".file", "+", "start", "value"}));
  for (size_t i = 0; i < ctx.outputFile->symbols.size(); ++i)
    EXPECT_EQ(ctx.outputFile->symbols[i]->outIndex, int32_t(i));
  // Input section 1 of a.obj is output section 2.
  EXPECT_EQ(text->entry.n_scnum, 2);
  EXPECT_EQ(label->entry.n_scnum, 2);
  EXPECT_EQ(value->entry.n_scnum, 1);
  // A negative section number stands for no section, so it is not translated.
  EXPECT_EQ(fileEntry->entry.n_scnum, -2);
  EXPECT_EQ(textAux->entry.n_scnum, -1);  // as constructed: auxiliary entries keep their bytes
  // A section's list follows the table order, so the local comes before the definition. The .file
  // entry belongs to no section and is in neither list.
  EXPECT_EQ(ctx.outputFile->sections[1]->symbols, (Symbols{text, label}));
  EXPECT_EQ(outData.symbols, Symbols{value});
}

// Pairs each class value with whether it is refused. 0x120 is accepted although 0x100 and 0x020
// alone are not, so the value cannot be judged bit by bit. The seven unknown formats each give one
// message.
TEST_F(OutputSymbolsTest, AuxiliaryFormatsAreCheckedAndAlwaysEmitted) {
  struct Case {
    int32_t auxClass;
    bool unknown;
  };
  const Case cases[] = {
      {0x001, false}, {0x002, false}, {0x004, true}, {0x008, true},  {0x010, true},  {0x020, true},
      {0x040, true},  {0x080, true},  {0x100, true}, {0x120, false}, {0x003, false}, {0x000, false},
  };
  ObjectFile& a = AddFile("a.obj");
  for (const Case& c : cases) {
    AddSymbol(a, "s" + std::to_string(c.auxClass), C_STAT, 1, 1);
    AddAux(a, c.auxClass);
  }
  ASSERT_EQ(test::ErrorsCountedBy(ctx, [&] { CollectSymbols(ctx); }), 0);

  // The bad status does not cut the table short: all twelve symbols and their auxiliary entries
  // are in it, 24 in all.
  EXPECT_EQ(BuildOutputSymbolTable(ctx), Status::UnsupportedAuxEntry);
  std::string expected;
  int unknown = 0;
  for (const Case& c : cases) {
    if (!c.unknown) continue;
    expected += ">>special symbol format unknown : \n";
    ++unknown;
  }
  EXPECT_EQ(Output(), expected);
  EXPECT_EQ(ctx.diag.errors(), unknown);
  EXPECT_EQ(ctx.outputFile->symbols.size(), 2 * std::size(cases));
}

// An entry that announces an auxiliary entry but ends its file took none;
// the next file's first entry is a main entry with its own auxiliary entry.
TEST_F(OutputSymbolsTest, EntryEndingItsFileHasNoAuxiliaryEntry) {
  // The count of 2 has to stop at the end of the file. Otherwise "f" and its auxiliary entry would
  // be taken as belonging to "tail", and the unknown format of the second would go unreported.
  ObjectFile& a = AddFile("a.obj");
  AddSymbol(a, "tail", C_STAT, 1, 2);
  ObjectFile& b = AddFile("b.obj");
  // A symbol type keeps the basic type in its low four bits and the first derived type just above
  // them, hence the shift by 4.
  FileSymbol* function = AddSymbol(b, "f", C_STAT, 1, 1, DT_FCN << 4);
  AddAux(b, 0x010);
  ASSERT_EQ(test::ErrorsCountedBy(ctx, [&] { CollectSymbols(ctx); }), 0);

  EXPECT_EQ(BuildOutputSymbolTable(ctx), Status::UnsupportedAuxEntry);
  EXPECT_EQ(Output(), ">>special symbol format unknown : \n");
  EXPECT_EQ(OutputNames(), (Names{"tail", "f", "+"}));
  EXPECT_EQ(function->entry.n_scnum, 1);
}

TEST_F(OutputSymbolsTest, ArrayOfStructuresIsAccepted) {
  ObjectFile& a = AddFile("a.obj");
  // An array whose basic type is a structure: both parts of the type are set, which goes with the
  // auxiliary class 0x120 below.
  AddSymbol(a, "table", C_EXT, 1, 1, T_STRUCT | (DT_ARY << 4));
  AddAux(a, 0x120);
  ASSERT_EQ(test::ErrorsCountedBy(ctx, [&] { CollectSymbols(ctx); }), 0);

  EXPECT_EQ(BuildOutputSymbolTable(ctx), Status::Ok);
  EXPECT_EQ(Output(), "");
  EXPECT_EQ(OutputNames(), (Names{"table", "+"}));
}

// The first word of a structure-typed entry's auxiliary entry is the index of
// its tag in the input file; it must name the same tag in the output table.
TEST_F(OutputSymbolsTest, TagIndexesFollowTheirTagsIntoTheOutputTable) {
  // This file comes first so that the entries of y.obj are shifted. Its three entries go ahead,
  // and "table" with its auxiliary entry moves behind the locals, so "point" goes from 6 to 3 + 6
  // - 2 = 7.
  ObjectFile& x = AddFile("x.obj");
  AddSymbol(x, ".file", C_FILE, -2, 1);
  AddAux(x, 0x001);
  AddSymbol(x, "xlabel", C_STAT, 1);

  ObjectFile& y = AddFile("y.obj");
  AddSymbol(y, ".file", C_FILE, -2, 1);                          // 0
  AddAux(y, 0x001);                                              // 1
  AddSymbol(y, "origin", C_STAT, 1, 1, T_STRUCT);                // 2
  // The tag stands further down the file, so its output index can be filled in here no sooner than
  // the tag itself has been placed.
  FileSymbol* varAux = AddAux(y, 0x102, 6);                      // 3: its tag comes later
  AddSymbol(y, "table", C_EXT, 1, 1, T_STRUCT | (DT_ARY << 4));  // 4
  FileSymbol* tableAux = AddAux(y, 0x120, 6);                    // 5
  FileSymbol* tag = AddSymbol(y, "point", C_STRTAG, -2);         // 6
  AddSymbol(y, "p", 9 /* C_ARG */, -1, 1, T_UNION);              // 7
  // Entry 11 is a reference and does not get into the output table, so there is no tag to name and
  // the word becomes 0.
  FileSymbol* argAux = AddAux(y, 0x000, 11);                     // 8: names a reference
  AddSymbol(y, "q", C_STAT, 1, 1, T_STRUCT);                     // 9
  // y.obj has just 16 entries, so 99 names none of them and the word is kept as it is.
  FileSymbol* wideAux = AddAux(y, 0x102, 99);                    // 10: outside the table
  AddSymbol(y, "ext", C_EXT, 0);                                 // 11
  AddSymbol(y, "n", C_STAT, 1, 1);                               // 12: not a tagged type
  // The symbol's type is no structure, union or enumeration, so this 6 is plain data and must not
  // be changed, although it equals the index of the tag.
  FileSymbol* plainAux = AddAux(y, 0x000, 6);                    // 13
  AddSymbol(y, "r", C_STAT, 1, 1, T_ENUM);                       // 14
  // Here 0 means that there is no tag. Treated as an index it would become 3, the output place of
  // this file's own .file entry.
  FileSymbol* noneAux = AddAux(y, 0x102, 0);                     // 15: no tag
  ASSERT_EQ(test::ErrorsCountedBy(ctx, [&] { CollectSymbols(ctx); }), 0);

  ASSERT_EQ(BuildOutputSymbolTable(ctx), Status::Ok);
  ASSERT_NE(tag->outIndex, 6);
  EXPECT_EQ(ctx.outputFile->symbols[size_t(tag->outIndex)], tag);
  EXPECT_EQ(varAux->entry.FirstWord(), uint32_t(tag->outIndex));
  EXPECT_EQ(tableAux->entry.FirstWord(), uint32_t(tag->outIndex));
  EXPECT_EQ(argAux->entry.FirstWord(), 0u);
  EXPECT_EQ(wideAux->entry.FirstWord(), 99u);
  EXPECT_EQ(plainAux->entry.FirstWord(), 6u);
  EXPECT_EQ(noneAux->entry.FirstWord(), 0u);
}

// The output table is .text, its auxiliary entry, "loop" and "Motor", at 0 to 3. Each relocation
// below starts from an index into b.obj, which must be looked up in that file and not in the
// output table.
TEST_F(OutputSymbolsTest, RelocationsIndexTheOutputTable) {
  Section& out = AddOutputSection(".text");
  ObjectFile& a = AddFile("a.obj");
  AddSymbol(a, ".text", C_STAT, 1, 1);
  AddAux(a, 0x002);
  FileSymbol* motor = AddSymbol(a, "Motor", C_EXT, 1);
  ObjectFile& b = AddFile("b.obj");
  FileSymbol* local = AddSymbol(b, "loop", C_STAT, 1);  // 0
  AddSymbol(b, "MOTOR", C_EXT, 0);                      // 1
  AddSymbol(b, "nowhere", C_EXT, 0);                    // 2
  AddSymbol(b, "motor", C_EXT, 1);                      // 3: multiply defined
  AddSymbol(b, "far", C_EXT, 0, 1);                     // 4
  AddAux(b, 0);                                         // 5: a reference's, left out
  ASSERT_GT(test::ErrorsCountedBy(ctx, [&] { CollectSymbols(ctx); }), 0);
  ASSERT_EQ(BuildOutputSymbolTable(ctx), Status::Ok);
  ASSERT_EQ(Output(), ">>symbol motor multiply defined: a.obj and b.obj\n");

  // Index 1 is the reference "MOTOR". It is followed through the link to the definition in a.obj,
  // so the result is 3.
  Relocation& toDefinition = AddRelocation(out, b, 1);
  Relocation& toLocal = AddRelocation(out, b, 0);
  Relocation& sectionRelative = AddRelocation(out, b, -1);
  // 0xFFFF is -1 in 16 bits, so it marks a section-relative entry too and is kept as written
  // instead of being looked up.
  Relocation& shortSectionRelative = AddRelocation(out, b, 0xFFFF);
  Relocation& toUndefined = AddRelocation(out, b, 2);
  // Points at the refused second definition, which is not in the output. It becomes unresolved and
  // is not redirected to the accepted one in a.obj.
  Relocation& toDuplicate = AddRelocation(out, b, 3);
  Relocation& toReferenceAux = AddRelocation(out, b, 5);
  // b.obj has entries 0 to 5, so 6 is the first index past the end.
  Relocation& outOfRange = AddRelocation(out, b, 6);
  RemapRelocationSymbols(ctx);

  EXPECT_EQ(toDefinition.r_symndx, motor->outIndex);
  EXPECT_EQ(ctx.outputFile->symbols[size_t(motor->outIndex)], motor);
  EXPECT_EQ(toLocal.r_symndx, local->outIndex);
  EXPECT_EQ(sectionRelative.r_symndx, -1);
  EXPECT_EQ(shortSectionRelative.r_symndx, 0xFFFF);
  // An undefined symbol is marked without a message at this point; the range error is the one
  // message that remapping adds.
  EXPECT_EQ(toUndefined.r_symndx, kUnresolvedSymbolIndex);
  EXPECT_EQ(toDuplicate.r_symndx, kUnresolvedSymbolIndex);
  EXPECT_EQ(toReferenceAux.r_symndx, kAuxiliarySymbolIndex);
  EXPECT_EQ(outOfRange.r_symndx, kUnresolvedSymbolIndex);
  // The mark for an unresolved symbol must not read as section-relative, or the field would later
  // be patched as if no symbol were meant.
  EXPECT_FALSE(toUndefined.IsSectionRelative());
  EXPECT_EQ(Output(),
            ">>symbol motor multiply defined: a.obj and b.obj\n"
            ">>error: relocation symbol index 6 out of range in section .text of file \"b.obj\"\n");
  EXPECT_EQ(ctx.diag.errors(), 2);
}

// An output index whose low 16 bits are 0xFFFF would read as a
// section-relative entry and be patched with the wrong value.
TEST_F(OutputSymbolsTest, OutputIndexThatLooksSectionRelativeIsRefused) {
  Section& out = AddOutputSection(".text");
  ObjectFile& a = AddFile("a.obj");
  // These locals take the indexes 0 to 0xFFFE, which puts "hit" exactly on 0xFFFF and "next" on
  // 0x10000.
  for (int i = 0; i < 0xFFFF; ++i) AddSymbol(a, "l" + std::to_string(i), C_STAT, 1);
  ObjectFile& b = AddFile("b.obj");
  FileSymbol* hit = AddSymbol(b, "hit", C_STAT, 1);
  FileSymbol* next = AddSymbol(b, "next", C_STAT, 1);
  ASSERT_EQ(test::ErrorsCountedBy(ctx, [&] { CollectSymbols(ctx); }), 0);
  ASSERT_EQ(BuildOutputSymbolTable(ctx), Status::Ok);
  ASSERT_EQ(hit->outIndex, 0xFFFF);

  Relocation& colliding = AddRelocation(out, b, 0);
  Relocation& beyond = AddRelocation(out, b, 1);
  RemapRelocationSymbols(ctx);
  EXPECT_EQ(colliding.r_symndx, kUnresolvedSymbolIndex);
  // The low 16 bits of 0x10000 are 0, which does not collide, so large indexes as such are
  // accepted.
  EXPECT_EQ(beyond.r_symndx, next->outIndex);
  EXPECT_EQ(Output(),
            ">>error: relocation symbol \"hit\" at output index 65535 cannot be relocated in section .text\n");
  EXPECT_EQ(ctx.diag.errors(), 1);
}

TEST_F(OutputSymbolsTest, StartAndEndSymbolsForTextDataAndBss) {
  struct Placed {
    const char* name;
    uint16_t runAddress;
    uint32_t size;
  };
  // The name must match exactly, so .TEXT gets no symbols even though it stands before .text;
  // vectors gets none either.
  const Placed placed[] = {{".data", 0x0200, 0x0010},
                           {".TEXT", 0x0400, 0x0004},
                           {".text", 0x0100, 0x0020},
                           {"vectors", 0x0000, 0x0002},
                           {".bss", 0xFFF0, 0x0020}};
  for (const Placed& p : placed) {
    Section& section = AddOutputSection(p.name);
    section.runAddress = p.runAddress;
    section.size = p.size;
  }
  ObjectFile& a = AddFile("a.obj");
  FileSymbol* label = AddSymbol(a, "start", C_EXT, 1);
  ASSERT_EQ(test::ErrorsCountedBy(ctx, [&] { CollectSymbols(ctx); }), 0);
  ASSERT_EQ(BuildOutputSymbolTable(ctx), Status::Ok);

  // Appends to the table that was just built: the one label stays at index 0 and the six new
  // symbols follow, a start and an end for each of the three sections in output order.
  AddSectionEndSymbols(ctx);
  const ObjectFile& output = *ctx.outputFile;
  ASSERT_EQ(output.symbols.size(), 7u);
  EXPECT_EQ(output.symbols[0], label);
  struct Expected {
    const char* name;
    uint16_t value;
    int16_t scnum;
  };
  const Expected expected[] = {{".data", 0x0200, 1}, {"edata", 0x0210, 1}, {".text", 0x0100, 3},
                               {"etext", 0x0120, 3}, {".bss", 0xFFF0, 5},  {"ebss", 0x0010, 5}};
  // The output file owns these six itself, while the label in front of them still belongs to
  // a.obj.
  ASSERT_EQ(output.ownedSymbols.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(expected[i].name);
    const FileSymbol* symbol = output.symbols[i + 1];
    EXPECT_EQ(output.ownedSymbols[i].get(), symbol);
    EXPECT_EQ(symbol->name, expected[i].name);
    // Compared in full width as well as in 16 bits, so an end stored as 0x10010 without the cut
    // would fail here.
    EXPECT_EQ(symbol->entry.n_value, expected[i].value);
    EXPECT_EQ(uint16_t(symbol->entry.n_value), expected[i].value);
    // Numbers count all output sections from 1, including the two without symbols, so .text is 3
    // and .bss is 5.
    EXPECT_EQ(symbol->entry.n_scnum, expected[i].scnum);
    EXPECT_EQ(symbol->entry.n_sclass, C_STAT);
    EXPECT_EQ(symbol->entry.n_type, 0);
    EXPECT_EQ(symbol->entry.n_numaux, 0);
    EXPECT_FALSE(symbol->isAux);
    EXPECT_EQ(symbol->kind, EntryKind::None);
    EXPECT_EQ(symbol->linkerSymbol, nullptr);
  }
  // Only the borrowed symbol is in a section's list.
  EXPECT_EQ(output.sections[2]->symbols, Symbols{label});
}

}  // namespace
}  // namespace qrx::testing
