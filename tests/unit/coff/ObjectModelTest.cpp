// The object model's defaults and who destroys what.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "coff/ObjectModel.h"

namespace qrx {
namespace {

TEST(ObjectModel, FreshRecordsHaveTheirDefaults) {
  FileSymbol symbol;
  EXPECT_EQ(symbol.entry.n_scnum, -1) << "a fresh symbol reads as absolute";
  EXPECT_TRUE(symbol.name.empty());
  EXPECT_EQ(symbol.kind, EntryKind::None);
  EXPECT_EQ(symbol.auxClass, 0);
  EXPECT_FALSE(symbol.isAux);
  EXPECT_EQ(symbol.linkerSymbol, nullptr);
  std::vector<uint8_t> bytes(kSymbolEntrySize, 0xEE);
  EncodeSymbolEntry(symbol.entry, bytes.data());
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0}));

  Relocation relocation;
  EXPECT_EQ(relocation.r_symndx, -1);
  EXPECT_TRUE(relocation.IsSectionRelative());
  relocation.r_symndx = 65535;  // a short-form entry, zero-extended
  EXPECT_TRUE(relocation.IsSectionRelative());
  relocation.r_symndx = 0x1FFFE;
  EXPECT_FALSE(relocation.IsSectionRelative());

  Section section;
  EXPECT_EQ(section.size, 0u);
  EXPECT_EQ(section.flags, 0u);
  EXPECT_EQ(section.runAddress, 0);
  EXPECT_EQ(section.loadAddress, 0);
  EXPECT_EQ(section.page, 0);
  EXPECT_EQ(section.RelocationCount(), 0u);

  ObjectFile file;
  EXPECT_EQ(file.longHeader, 1);
  EXPECT_EQ(file.stringTableSize, 0);
  EXPECT_TRUE(file.sections.empty());
  EXPECT_TRUE(file.symbols.empty());
  EXPECT_TRUE(file.fileName.empty());

  Symbol linker;
  EXPECT_EQ(linker.symbol, nullptr);
  EXPECT_EQ(linker.state, SymbolState::None);
  EXPECT_EQ(linker.file, nullptr);
  EXPECT_EQ(linker.sectionNumber, 0u);
}

// Symbol and relocation records are plain values held by their file and
// section; the sanitizer build finds one destroyed twice, leaked or used
// after its owner is gone.
TEST(ObjectModel, AnInputFileDestroysWhatItOwnsAndNoLinkerRecord) {
  auto linker = std::make_unique<Symbol>();
  {
    ObjectFile file;
    auto section = std::make_unique<Section>();
    section->relocations.emplace_back();
    section->relocations.emplace_back();
    FileSymbol* symbol = file.AddOwnedSymbol(std::make_unique<FileSymbol>());
    file.AddOwnedSymbol(std::make_unique<FileSymbol>());
    section->symbols.push_back(symbol);  // not owned by the section
    symbol->linkerSymbol = linker.get();
    linker->symbol = symbol;
    file.sections.push_back(std::move(section));
    ASSERT_EQ(file.symbols.size(), 2u);
  }
  linker->state = SymbolState::Defined;  // the linker's record is still alive
  EXPECT_EQ(linker->state, SymbolState::Defined);
}

TEST(ObjectModel, TheOutputDestroysOnlyTheSymbolsItMade) {
  auto input = std::make_unique<ObjectFile>();
  FileSymbol* borrowed = input->AddOwnedSymbol(std::make_unique<FileSymbol>());
  {
    ObjectFile output;
    output.symbols.push_back(borrowed);
    output.AddOwnedSymbol(std::make_unique<FileSymbol>());
    ASSERT_EQ(output.symbols.size(), 2u);
  }
  // Still the input's: the sanitizer build would find it freed.
  borrowed->name = "still here";
  EXPECT_EQ(borrowed->name, "still here");
  input.reset();
}

// An input file's table lists its record array; a symbol added afterwards
// must leave every entry where it was, in order, and the same records, not
// copies.
TEST(ObjectModel, ATableOfRecordsKeepsItsEntriesWhenOneIsAdded) {
  ObjectFile file;
  file.symbolRecords.resize(3);
  for (size_t i = 0; i < 3; ++i) file.symbolRecords[i].outIndex = int32_t(i);
  file.ListSymbolRecords();
  ASSERT_EQ(file.symbols.size(), 3u);
  EXPECT_EQ(file.symbols[2], &file.symbolRecords[2]);

  FileSymbol* added = file.AddOwnedSymbol(std::make_unique<FileSymbol>());
  ASSERT_EQ(file.symbols.size(), 4u);
  std::vector<FileSymbol*> seen(file.symbols.begin(), file.symbols.end());
  EXPECT_EQ(seen,
            (std::vector<FileSymbol*>{&file.symbolRecords[0], &file.symbolRecords[1], &file.symbolRecords[2], added}));
  EXPECT_EQ(file.symbols.back(), added);

  file.symbolRecords.clear();
  file.ListSymbolRecords();
  EXPECT_TRUE(file.symbols.empty());
  EXPECT_EQ(file.symbols.begin(), file.symbols.end());
}

}  // namespace
}  // namespace qrx
