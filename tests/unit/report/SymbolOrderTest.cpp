// The map's symbol orders worked out from the input files while the symbols
// are collected: they must list what collection makes of the files, or be
// made again from the global definitions.
#include "report/SymbolOrder.h"

#include <gtest/gtest.h>

#include "ErrorsCounted.h"

#include <memory>
#include <string>
#include <vector>

#include "CapturedOutput.h"
#include "KeptNames.h"
#include "coff/ObjectModel.h"
#include "link/LinkerSymbols.h"
#include "link/SymbolTable.h"

namespace qrx {
namespace {

class SymbolOrderTest : public ::testing::Test {
 protected:
  void SetUp() override { ctx.outputFile = std::make_unique<ObjectFile>(); }

  ObjectFile& AddFile(const std::string& fileName) {
    auto file = std::make_unique<ObjectFile>();
    file->fileName = fileName;
    auto section = std::make_unique<Section>();
    section->name = ".text";
    file->sections.push_back(std::move(section));
    ctx.inputFiles.push_back(std::move(file));
    return *ctx.inputFiles.back();
  }

  // A main entry as the reader leaves it: C_EXT with a section defines,
  // without one references; C_STAT is local.
  FileSymbol* Add(ObjectFile& file, const std::string& name, uint8_t sclass, int16_t scnum, int32_t value = 0) {
    auto symbol = std::make_unique<FileSymbol>();
    symbol->name = keep_(name);
    symbol->entry.n_sclass = sclass;
    symbol->entry.n_scnum = scnum;
    symbol->entry.n_value = value;
    symbol->kind = sclass == C_EXT ? (scnum != 0 ? EntryKind::Definition : EntryKind::Reference) : EntryKind::Local;
    return file.AddOwnedSymbol(std::move(symbol));
  }

  FileSymbol* AddAux(ObjectFile& file) {
    auto aux = std::make_unique<FileSymbol>();
    aux->isAux = true;
    return file.AddOwnedSymbol(std::move(aux));
  }

  // The names of `order`'s entries, in the order of a column.
  static std::vector<std::string> Names(const MapSymbolOrder& order, const ArenaArray<uint32_t>& column) {
    std::vector<std::string> names;
    for (uint32_t index : column) names.emplace_back(order.listed[index]->name);
    return names;
  }

  Ctx ctx;

 private:
  test::CapturedOutput console_{ctx};
  test::KeptNames keep_;
};

TEST_F(SymbolOrderTest, TheInputFilesDefinitionsAreWhatCollectionLists) {
  // References before and after their definitions, locals, a file entry and
  // auxiliary entries of definitions and of a reference.
  ObjectFile& first = AddFile("a.obj");
  Add(first, ".file", C_FILE, -2);
  AddAux(first);
  Add(first, "Zeta", C_EXT, 1, 0x30);
  AddAux(first);
  Add(first, "alpha", C_EXT, 0);
  Add(first, "local", C_STAT, 1, 0x10);
  Add(first, "Mid", C_EXT, 1, 0x20);
  ObjectFile& second = AddFile("b.obj");
  Add(second, "zeta", C_EXT, 0);
  AddAux(second);
  Add(second, "ALPHA", C_EXT, 1, 0x20);
  Add(second, "beta", C_EXT, 1, 0x10);

  MapSymbolOrder early = MapNameOrder(ctx, MapListing::InputDefinitions);
  ASSERT_EQ(test::ErrorsCountedBy(ctx, [&] { CollectSymbols(ctx); }), 0);
  const FileSymbol* const* before = early.listed.data();
  MapSymbolOrder order = MapValueOrder(MapMatchCollected(ctx, std::move(early)));
  EXPECT_EQ(order.listed.data(), before) << "a listing that matches is kept, not made again";
  EXPECT_EQ(Names(order, order.byName), (std::vector<std::string>{"ALPHA", "beta", "Mid", "Zeta"}));
  EXPECT_EQ(Names(order, order.byValue), (std::vector<std::string>{"beta", "ALPHA", "Mid", "Zeta"}));

  const MapSymbolOrder collected = MapValueOrder(MapNameOrder(ctx, MapListing::Collected));
  EXPECT_EQ(Names(collected, collected.byName), Names(order, order.byName));
  EXPECT_EQ(Names(collected, collected.byValue), Names(order, order.byValue));
}

TEST_F(SymbolOrderTest, AListingThatCollectionDoesNotMatchIsMadeAgain) {
  // A name defined twice: collection keeps the first definition only.
  ObjectFile& first = AddFile("a.obj");
  Add(first, "twice", C_EXT, 1, 0x10);
  Add(first, "once", C_EXT, 1, 0x20);
  ObjectFile& second = AddFile("b.obj");
  Add(second, "TWICE", C_EXT, 1, 0x30);

  MapSymbolOrder early = MapNameOrder(ctx, MapListing::InputDefinitions);
  EXPECT_EQ(early.listed.size(), 3u);
  CollectSymbols(ctx);
  MapSymbolOrder order = MapValueOrder(MapMatchCollected(ctx, std::move(early)));
  EXPECT_EQ(Names(order, order.byName), (std::vector<std::string>{"once", "twice"}));
  EXPECT_EQ(Names(order, order.byValue), (std::vector<std::string>{"twice", "once"}));
}

}  // namespace
}  // namespace qrx
