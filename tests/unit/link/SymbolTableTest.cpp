/*
 * Builds small input files in memory, runs symbol collection over them and checks which linker
 * record each file entry is tied to, which list the record lands on and what gets printed. The
 * tests share the fixture's context: files are collected in the order they were added, and a
 * file's entries in the order of the AddSymbol and AddAux calls, so that order is part of each
 * case. Entries must be in place before CollectSymbols runs, and the undefined report works from
 * what collection left behind. The name lookup table is also tested alone, and one large link
 * compares collection in one go with collection file by file.
 */
#include "link/SymbolTable.h"

#include <gtest/gtest.h>

#include "ErrorsCounted.h"

#include <cctype>
#include <string>
#include <vector>

#include "link/SymbolTableFixture.h"

namespace qrx::testing {
namespace {

// Compared character by character with the printed report. Each row below it is a name, three tabs
// and a file name.
const char* const kReportHeader =
    "undefined\t\t\tfirst referenced\n"
    " symbol  \t\t\t    in file\n"
    "---------\t\t\t----------------\n";

// The record keeps the spelling of the definition, while lookups match in any letter case but only
// on the whole name, so "Moto" finds nothing. The reference gets no record of its own; it is tied
// to that of the definition.
TEST_F(SymbolTableTest, ReferenceResolvesAgainstDefinitionWithoutRegardToCase) {
  ObjectFile& a = AddFile("a.obj");
  FileSymbol* motor = AddSymbol(a, "Motor", C_EXT, 1);
  ObjectFile& b = AddFile("b.obj");
  // Section number 0 makes a C_EXT entry a reference in the fixture; any other number makes it a
  // definition.
  FileSymbol* reference = AddSymbol(b, "MOTOR", C_EXT, 0);

  EXPECT_EQ(test::ErrorsCountedBy(ctx, [&] { CollectSymbols(ctx); }), 0);
  ASSERT_EQ(ctx.symbols->definitions.size(), 1u);
  Symbol* record = ctx.symbols->definitions[0];
  EXPECT_EQ(record->symbol, motor);
  EXPECT_EQ(record->symbol->name, "Motor");
  EXPECT_EQ(record->state, SymbolState::Defined);
  EXPECT_EQ(record->file, &a);
  // The output file starts without sections, so collection itself must have made this one for the
  // input .text.
  ASSERT_EQ(ctx.outputFile->sections.size(), 1u);
  EXPECT_EQ(record->OutputSection(*ctx.outputFile), ctx.outputFile->sections[0].get());
  EXPECT_EQ(reference->linkerSymbol, record);
  EXPECT_TRUE(StillUndefined(ctx).empty());
  EXPECT_EQ(FindDefinition(ctx, "mOtOr"), record);
  EXPECT_EQ(FindDefinition(ctx, "Moto"), nullptr);
}

// The first definition wins, and each later one is reported against the file of the first. A
// duplicate is skipped together with the auxiliary entries that really follow it, not with the
// number it claims: skipping two entries after "motor" would lose "torque".
TEST_F(SymbolTableTest, SecondDefinitionIsReportedWithBothFilesAndGetsNoRecords) {
  ObjectFile& a = AddFile("a.obj");
  FileSymbol* first = AddSymbol(a, "Motor", C_EXT, 1, 1);
  FileSymbol* firstAux = AddAux(a, 0x120);
  ObjectFile& b = AddFile("b.obj");
  FileSymbol* second = AddSymbol(b, "MOTOR", C_EXT, 1, 1);
  FileSymbol* secondAux = AddAux(b, 0x120);
  // Right after the skipped auxiliary entry: must still be classified.
  FileSymbol* after = AddSymbol(b, "speed", C_EXT, 1);
  ObjectFile& c = AddFile("c.obj");
  // Claims two auxiliary entries but has none: the entry after it is a main
  // entry and is not skipped with the duplicate.
  AddSymbol(c, "motor", C_EXT, -1, 2);
  FileSymbol* last = AddSymbol(c, "torque", C_EXT, 1);

  EXPECT_GT(test::ErrorsCountedBy(ctx, [&] { CollectSymbols(ctx); }), 0);
  EXPECT_EQ(Output(),
            ">>symbol MOTOR multiply defined: a.obj and b.obj\n"
            ">>symbol motor multiply defined: a.obj and c.obj\n");
  EXPECT_EQ(ctx.diag.errors(), 2);
  EXPECT_EQ(second->linkerSymbol, nullptr);
  EXPECT_EQ(secondAux->linkerSymbol, nullptr);
  // The four are Motor, its auxiliary entry, speed and torque. An auxiliary entry of a kept
  // definition gets a defined record right behind it, but no output section.
  ASSERT_EQ(ctx.symbols->definitions.size(), 4u);
  EXPECT_EQ(ctx.symbols->definitions[3]->symbol, last);
  EXPECT_EQ(ctx.symbols->definitions[0]->symbol, first);
  EXPECT_EQ(ctx.symbols->definitions[1]->symbol, firstAux);
  EXPECT_EQ(ctx.symbols->definitions[1]->state, SymbolState::Defined);
  EXPECT_EQ(ctx.symbols->definitions[1]->OutputSection(*ctx.outputFile), nullptr);
  EXPECT_EQ(firstAux->linkerSymbol, ctx.symbols->definitions[1]);
  EXPECT_EQ(ctx.symbols->definitions[2]->symbol, after);
}

// The record made for the first reference is turned into the definition's record and not replaced,
// so entries already tied to it need no second visit. Symbol, file, state and section all switch
// to those of the definition, and references before and after it share the one pointer.
TEST_F(SymbolTableTest, EarlierReferenceRecordBecomesTheDefinitionRecord) {
  ObjectFile& a = AddFile("a.obj");
  FileSymbol* firstRef = AddSymbol(a, "speed", C_EXT, 0);
  FileSymbol* secondRef = AddSymbol(a, "SPEED", C_EXTDEF, 0);
  FileSymbol* otherRef = AddSymbol(a, "torque", C_EXT, 0);
  ObjectFile& b = AddFile("b.obj", {".text", ".data"});
  // Section numbers count from 1, so 2 is this file's .data.
  FileSymbol* definition = AddSymbol(b, "Speed", C_EXT, 2);
  FileSymbol* lateRef = AddSymbol(b, "speed", C_EXT, 0);

  EXPECT_EQ(test::ErrorsCountedBy(ctx, [&] { CollectSymbols(ctx); }), 0);
  Symbol* record = firstRef->linkerSymbol;
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(secondRef->linkerSymbol, record);
  EXPECT_EQ(definition->linkerSymbol, record);
  EXPECT_EQ(lateRef->linkerSymbol, record);
  EXPECT_EQ(record->symbol, definition);
  EXPECT_EQ(record->state, SymbolState::Defined);
  EXPECT_EQ(record->file, &b);
  ASSERT_NE(record->OutputSection(*ctx.outputFile), nullptr);
  EXPECT_EQ(record->OutputSection(*ctx.outputFile)->name, ".data");
  ASSERT_EQ(ctx.symbols->definitions.size(), 1u);
  EXPECT_EQ(ctx.symbols->definitions[0], record);
  // The defined record keeps its place, marked as defined.
  ASSERT_EQ(ctx.symbols->references.size(), 2u);
  EXPECT_EQ(ctx.symbols->references[0], record);
  EXPECT_FALSE(IsStillUndefined(*record));
  ASSERT_EQ(StillUndefined(ctx).size(), 1u);
  EXPECT_EQ(StillUndefined(ctx)[0]->symbol, otherRef);
  // The list still holds this record, but the lookup goes by its state, so a defined name is no
  // longer found here.
  EXPECT_EQ(FindUndefined(ctx, "speed"), nullptr);
  EXPECT_EQ(FindUndefined(ctx, "TORQUE"), otherRef->linkerSymbol);
}

// With section number 0 a C_STAT entry names nothing in its own file. It is matched by name across
// files like an external reference and must not appear among the locals.
TEST_F(SymbolTableTest, StaticWithoutSectionIsResolvedAsReference) {
  ObjectFile& a = AddFile("a.obj");
  FileSymbol* reference = AddSymbol(a, "limit", C_STAT, 0);
  ObjectFile& b = AddFile("b.obj");
  FileSymbol* definition = AddSymbol(b, "LIMIT", C_EXT, 1);

  EXPECT_EQ(test::ErrorsCountedBy(ctx, [&] { CollectSymbols(ctx); }), 0);
  EXPECT_TRUE(ctx.symbols->locals.empty());
  EXPECT_EQ(reference->linkerSymbol, definition->linkerSymbol);
  EXPECT_EQ(reference->linkerSymbol->symbol, definition);
}

// Section number -1 belongs to no section, so the record has none. The input file does have a
// .text, yet no output section is made, since no symbol lies in it.
TEST_F(SymbolTableTest, AbsoluteDefinitionHasNoSection) {
  ObjectFile& a = AddFile("a.obj");
  FileSymbol* absolute = AddSymbol(a, "PORT", C_EXT, -1);

  EXPECT_EQ(test::ErrorsCountedBy(ctx, [&] { CollectSymbols(ctx); }), 0);
  ASSERT_EQ(ctx.symbols->definitions.size(), 1u);
  EXPECT_EQ(ctx.symbols->definitions[0]->symbol, absolute);
  EXPECT_EQ(ctx.symbols->definitions[0]->OutputSection(*ctx.outputFile), nullptr);
  EXPECT_TRUE(ctx.outputFile->sections.empty());
}

// Locals are not matched by name, so two equal names in different files are no duplicate and each
// keeps its own record.
TEST_F(SymbolTableTest, SameStaticNameInTwoFilesIsKeptTwice) {
  ObjectFile& a = AddFile("a.obj");
  FileSymbol* first = AddSymbol(a, "loop", C_STAT, 1);
  ObjectFile& b = AddFile("b.obj");
  FileSymbol* second = AddSymbol(b, "LOOP", C_STAT, 1);

  EXPECT_EQ(test::ErrorsCountedBy(ctx, [&] { CollectSymbols(ctx); }), 0);
  EXPECT_EQ(ctx.diag.errors(), 0);
  EXPECT_EQ(Output(), "");
  ASSERT_EQ(ctx.symbols->locals.size(), 2u);
  EXPECT_EQ(ctx.symbols->locals[0]->symbol, first);
  EXPECT_EQ(ctx.symbols->locals[1]->symbol, second);
  EXPECT_EQ(ctx.symbols->locals[0]->state, SymbolState::Local);
  // Both land in the one output .text.
  EXPECT_EQ(ctx.symbols->locals[0]->OutputSection(*ctx.outputFile),
            ctx.symbols->locals[1]->OutputSection(*ctx.outputFile));
  ASSERT_EQ(ctx.outputFile->sections.size(), 1u);
}

// Each local gets a record in file order, and its auxiliary entry one right behind it. What counts
// as auxiliary is the mark on the next entry, not the claimed number, which here is sometimes too
// high and once reaches past the end of the file.
TEST_F(SymbolTableTest, LocalsFileEntriesAndTheirAuxiliaryEntries) {
  ObjectFile& a = AddFile("a.obj", {".text", ".data"});
  FileSymbol* fileEntry = AddSymbol(a, ".file", C_FILE, -2, 1);
  FileSymbol* fileAux = AddAux(a, 0x001);
  FileSymbol* data = AddSymbol(a, ".data", C_STAT, 2, 1);
  FileSymbol* dataAux = AddAux(a, 0x002);
  // A section number past the file's two sections: no section, no crash.
  FileSymbol* stray = AddSymbol(a, "stray", C_STAT, 7);
  // A C_FILE entry without an auxiliary entry: the global after it is not
  // taken for its file name (we used to swallow it, leaving it unrelocated).
  FileSymbol* secondFile = AddSymbol(a, ".file", C_FILE, -2, 0);
  FileSymbol* global = AddSymbol(a, "global", C_EXT, 1);
  // Two auxiliary entries claimed, none read as such: the next entry is a
  // main entry of its own.
  FileSymbol* claims = AddSymbol(a, "claims", C_STAT, 1, 2);
  FileSymbol* local = AddSymbol(a, "local", C_STAT, 1);
  // The last entry: there is nothing left to take.
  FileSymbol* lastFile = AddSymbol(a, ".file", C_FILE, -2, 1);

  EXPECT_EQ(test::ErrorsCountedBy(ctx, [&] { CollectSymbols(ctx); }), 0);
  struct Expected {
    FileSymbol* symbol;
    SymbolState state;
    const char* section;
  };
  constexpr SymbolState kFile = SymbolState::FileName;
  constexpr SymbolState kLocal = SymbolState::Local;
  // The auxiliary entry of a .file entry is Local and not FileName, and no auxiliary entry has a
  // section, not even the one that follows .data. "global" is absent because it goes to the
  // definitions.
  const Expected expected[] = {
      {fileEntry, kFile, nullptr}, {fileAux, kLocal, nullptr}, {data, kLocal, ".data"},
      {dataAux, kLocal, nullptr},  {stray, kLocal, nullptr},   {secondFile, kFile, nullptr},
      {claims, kLocal, ".text"},   {local, kLocal, ".text"},   {lastFile, kFile, nullptr},
  };
  ASSERT_EQ(ctx.symbols->locals.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    const Symbol* record = ctx.symbols->locals[i];
    EXPECT_EQ(record->symbol, expected[i].symbol);
    // The link must hold in both directions: later steps can go from the file entry to its record
    // and back.
    EXPECT_EQ(record->symbol->linkerSymbol, record);
    EXPECT_EQ(record->state, expected[i].state);
    EXPECT_EQ(record->file, &a);
    if (expected[i].section) {
      ASSERT_NE(record->OutputSection(*ctx.outputFile), nullptr);
      EXPECT_EQ(record->OutputSection(*ctx.outputFile)->name, expected[i].section);
    } else {
      EXPECT_EQ(record->OutputSection(*ctx.outputFile), nullptr);
    }
  }
  ASSERT_EQ(ctx.symbols->definitions.size(), 1u);
  EXPECT_EQ(ctx.symbols->definitions[0]->symbol, global);
}

// Auxiliary entries of references get no record, whether the reference is the first of its name or
// is tied to an existing record. Only the definition's record remains, and it has no auxiliary
// entry here.
TEST_F(SymbolTableTest, NewReferenceStepsOverItsAuxiliaryEntry) {
  ObjectFile& a = AddFile("a.obj");
  FileSymbol* reference = AddSymbol(a, "table", C_EXT, 0, 1);
  FileSymbol* aux = AddAux(a, 0x120, 5);
  FileSymbol* tied = AddSymbol(a, "TABLE", C_EXT, 0, 1);
  FileSymbol* tiedAux = AddAux(a, 0x120, 5);
  ObjectFile& b = AddFile("b.obj");
  FileSymbol* definition = AddSymbol(b, "table", C_EXT, 1);

  EXPECT_EQ(test::ErrorsCountedBy(ctx, [&] { CollectSymbols(ctx); }), 0);
  EXPECT_EQ(aux->linkerSymbol, nullptr);
  EXPECT_EQ(tiedAux->linkerSymbol, nullptr);
  EXPECT_EQ(tied->linkerSymbol, reference->linkerSymbol);
  EXPECT_EQ(reference->linkerSymbol->symbol, definition);
  ASSERT_EQ(ctx.symbols->definitions.size(), 1u);
  EXPECT_TRUE(StillUndefined(ctx).empty());
}

// An auxiliary entry met on its own is never classified, whatever its bytes
// say: one whose storage-class byte reads 103 is not a C_FILE entry.
TEST_F(SymbolTableTest, LeftOverAuxiliaryEntryGetsNoRecord) {
  ObjectFile& a = AddFile("a.obj");
  AddSymbol(a, "table", C_EXT, 0, 1);
  AddAux(a, 0);
  AddSymbol(a, "TABLE", C_EXT, 0, 1);
  FileSymbol* tiedAux = AddAux(a, 0);
  // Classified by this byte, the entry would become a file name record and the list of locals
  // would hold two.
  tiedAux->entry.n_sclass = C_FILE;
  AddSymbol(a, "local", C_STAT, 1);

  EXPECT_EQ(test::ErrorsCountedBy(ctx, [&] { CollectSymbols(ctx); }), 0);
  EXPECT_EQ(tiedAux->linkerSymbol, nullptr);
  ASSERT_EQ(ctx.symbols->locals.size(), 1u);
  EXPECT_EQ(ctx.symbols->locals[0]->symbol->name, "local");
}

// "missing" is charged to b.obj, added first, although a.obj refers to it as well; "ghost" drops
// out because a.obj defines it. Null-class locals follow the undefined names, even one that has a
// section.
TEST_F(SymbolTableTest, UndefinedReportListsFirstReferencingFileThenNullClassLocals) {
  ObjectFile& b = AddFile("b.obj");
  AddSymbol(b, "missing", C_EXT, 0);
  AddSymbol(b, "ghost", C_EXT, 0);
  AddSymbol(b, "blank", C_NULL, 1);
  ObjectFile& a = AddFile("a.obj");
  AddSymbol(a, "MISSING", C_EXT, 0);
  AddSymbol(a, "ghost", C_EXT, 1);

  ASSERT_EQ(test::ErrorsCountedBy(ctx, [&] { CollectSymbols(ctx); }), 0);
  ASSERT_EQ(ctx.symbols->nullClass.size(), 1u);
  // The same record stands on both lists, so nothing is copied for the report.
  EXPECT_EQ(ctx.symbols->nullClass[0], ctx.symbols->locals[0]);
  // Changed only after collection, so the report must read the name when it prints.
  config.outputFileName = "motor.out";
  // Two names are listed, but the report as a whole counts as one error.
  EXPECT_EQ(test::ErrorsCountedBy(ctx, [&] { ReportUndefinedSymbols(ctx); }), 1);
  EXPECT_EQ(Output(), std::string(kReportHeader) +
                          "missing\t\t\tb.obj\n"
                          "blank\t\t\tb.obj\n"
                          ">> symbol referencing errors - motor.out not build\n");
  EXPECT_EQ(ctx.diag.errors(), 1);
}

// A null-class local alone is enough to bring up the report and its error, with no undefined
// reference in the link.
TEST_F(SymbolTableTest, UndefinedReportNamesDefaultOutputFile) {
  ObjectFile& a = AddFile("a.obj");
  AddSymbol(a, "blank", C_NULL, -1);

  ASSERT_EQ(test::ErrorsCountedBy(ctx, [&] { CollectSymbols(ctx); }), 0);
  EXPECT_EQ(test::ErrorsCountedBy(ctx, [&] { ReportUndefinedSymbols(ctx); }), 1);
  EXPECT_EQ(Output(), std::string(kReportHeader) +
                          "blank\t\t\ta.obj\n"
                          ">> symbol referencing errors - a.out not build\n");
}

// With nothing to list, the header and the closing line must stay away too, and no error is
// counted.
TEST_F(SymbolTableTest, EmptyUndefinedReportPrintsNothing) {
  ObjectFile& a = AddFile("a.obj");
  AddSymbol(a, "main", C_EXT, 1);
  AddSymbol(a, "MAIN", C_EXT, 0);

  ASSERT_EQ(test::ErrorsCountedBy(ctx, [&] { CollectSymbols(ctx); }), 0);
  EXPECT_EQ(test::ErrorsCountedBy(ctx, [&] { ReportUndefinedSymbols(ctx); }), 0);
  EXPECT_EQ(Output(), "");
  EXPECT_EQ(ctx.diag.errors(), 0);
}

// The resolution table must find every name it holds, whatever the letter
// case, across the growths of its slot array, and nothing else.
TEST(GlobalNameTableTest, FindsEachNameOnceWithoutRegardToCase) {
  GlobalNameTable table;
  std::vector<std::string> names;
  for (int i = 0; i < 5000; ++i) names.push_back("Motor_Axis" + std::to_string(i));
  names.push_back("");  // an empty name is a name like any other
  // The table reads a name through its record's symbol.
  std::vector<FileSymbol> symbols(names.size());
  // Sized in advance like the symbols, because the table stores pointers to these elements and a
  // growing vector would move them.
  std::vector<Symbol> records(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    symbols[i].name = names[i];
    records[i].symbol = &symbols[i];
    // A null slot means the name is new, and the caller has to fill it. That is done before the
    // next insertion, since the table needs the record to know the name and its slot array may
    // grow.
    Symbol*& slot = table.FindOrInsert(names[i]);
    ASSERT_EQ(slot, nullptr) << names[i];
    slot = &records[i];
  }
  EXPECT_EQ(table.size(), names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    std::string upper = names[i];
    // The cast matters because toupper is undefined for negative values other than EOF, which a
    // plain char can hold.
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(table.Find(upper), &records[i]) << upper;
    // For a name already held, FindOrInsert must hand back the filled slot and add nothing; the
    // size check after the loop confirms it.
    EXPECT_EQ(table.FindOrInsert(upper), &records[i]) << upper;
  }
  EXPECT_EQ(table.size(), names.size());
  // Near misses: a bare prefix, a number past 4999, a trailing blank and a different first letter.
  for (const char* absent : {"Motor_Axis", "motor_axis50000", "Motor_Axis1 ", "Notor_Axis1"}) {
    EXPECT_EQ(table.Find(absent), nullptr) << absent;
  }
  table.Clear();
  EXPECT_EQ(table.Find("motor_axis1"), nullptr);
}

// A link large enough to work out its files' hashes on several threads must
// resolve exactly as collecting the same files one at a time does: the same
// definitions in the same order, the same pending references, the same
// duplicates reported.
TEST_F(SymbolTableTest, ALargeLinkResolvesAsFileByFileCollectionDoes) {
  // Holds names and not record pointers, because the first link is released before the two results
  // are compared.
  struct Outcome {
    std::vector<std::string> definitions, pending;
    std::string output;
    int errors = 0;
    bool operator==(const Outcome&) const = default;
  };
  auto build = [this] {
    // 40 files of 1700 names make 68000 numbers. Every seventh is a reference, 9715 in all, which
    // leaves 58285 numbered definitions and so clears the check for more than 50000.
    constexpr int kFiles = 40, kPerFile = 1700;
    for (int f = 0; f < kFiles; ++f) {
      ObjectFile& file = AddFile("f" + std::to_string(f) + ".obj");
      // Every 997th name of the file before is defined again, in the other
      // letter case.
      for (int m = (f - 1) * kPerFile; f > 0 && m < f * kPerFile; ++m) {
        // Takes the same numbers that got an extra "X" definition in the file before: X997 in
        // f0.obj is met again as x997 in f1.obj. Over the whole link 57 names are defined twice
        // this way.
        if (m % 997 == 0 && m % 7 != 0) AddSymbol(file, "x" + std::to_string(m), C_EXT, 1);
      }
      for (int i = 0; i < kPerFile; ++i) {
        const int n = f * kPerFile + i;
        std::string name = (n % 2 ? "Motor_Axis" : "motor_axis") + std::to_string(n);
        if (n % 7 == 0) {
          // A reference to a name of a later file, or to one never defined.
          name = "MOTOR_AXIS" + std::to_string(n % 5 == 0 ? n + 3 * kPerFile : 10 * kFiles * kPerFile + n);
          AddSymbol(file, name, C_EXT, 0);
        } else {
          AddSymbol(file, name, C_EXT, 1);
          if (n % 997 == 0) AddSymbol(file, "X" + std::to_string(n), C_EXT, 1);
        }
      }
    }
  };
  auto outcome = [this] {
    Outcome o;
    for (const Symbol* record : ctx.symbols->definitions) o.definitions.emplace_back(record->symbol->name);
    for (const Symbol* record : StillUndefined(ctx)) o.pending.emplace_back(record->symbol->name);
    o.output = Output();
    o.errors = ctx.diag.errors();
    return o;
  };

  build();
  CollectSymbols(ctx);
  const Outcome together = outcome();
  // These three checks keep the comparison from passing on empty lists: there must be many
  // definitions, some pending names and some duplicates.
  ASSERT_GT(together.definitions.size(), 50000u);
  ASSERT_FALSE(together.pending.empty());
  ASSERT_GT(together.errors, 0);

  // The same link again, in a context emptied and given fresh parts.
  ReleaseLinkState(ctx);
  ctx.memory = std::make_unique<MemoryConfiguration>();
  ctx.symbols = std::make_unique<SymbolTable>();
  // Gives the context a new output file; the old one may not be reused, as it carries the sections
  // of the first link.
  SetUp();
  build();
  // The captured text and the error count run on from the first link, so both are noted here and
  // taken off the second result below.
  const std::string before = Output();
  const int32_t errorsBefore = ctx.diag.errors();
  // Goes through the files in link order, since the first definition met is the one that is kept.
  for (auto& file : ctx.inputFiles) CollectFileSymbols(ctx, *file);
  Outcome oneByOne = outcome();
  oneByOne.output = oneByOne.output.substr(before.size());
  oneByOne.errors -= errorsBefore;
  EXPECT_EQ(oneByOne.definitions, together.definitions);
  EXPECT_EQ(oneByOne.pending, together.pending);
  EXPECT_EQ(oneByOne.output, together.output);
  EXPECT_EQ(oneByOne.errors, together.errors);
}

// A reference that a later definition takes over stays where it was in the
// list of first references, marked as defined, so the report keeps the
// order of the names still undefined.
TEST_F(SymbolTableTest, DefinedReferenceKeepsItsPlaceAndLeavesTheReport) {
  ObjectFile& a = AddFile("a.obj");
  AddSymbol(a, "alpha", C_EXT, 0);
  FileSymbol* beta = AddSymbol(a, "beta", C_EXT, 0);
  AddSymbol(a, "gamma", C_EXT, 0);
  ObjectFile& b = AddFile("b.obj");
  AddSymbol(b, "BETA", C_EXT, 1);
  AddSymbol(b, "delta", C_EXT, 0);

  ASSERT_EQ(test::ErrorsCountedBy(ctx, [&] { CollectSymbols(ctx); }), 0);
  // alpha, beta, gamma and delta: the list keeps all four first references, and only the state of
  // beta has changed. Erasing beta would shift the records behind it.
  ASSERT_EQ(ctx.symbols->references.size(), 4u);
  EXPECT_EQ(ctx.symbols->references[1], beta->linkerSymbol);
  EXPECT_EQ(ctx.symbols->definitions.size(), 1u);
  EXPECT_EQ(test::ErrorsCountedBy(ctx, [&] { ReportUndefinedSymbols(ctx); }), 1);
  EXPECT_EQ(Output(), std::string(kReportHeader) +
                          "alpha\t\t\ta.obj\n"
                          "gamma\t\t\ta.obj\n"
                          "delta\t\t\tb.obj\n"
                          ">> symbol referencing errors - a.out not build\n");
}

}  // namespace
}  // namespace qrx::testing
