// Small hand-built object files for the symbol table tests: entries carry
// the kind, section attachment and auxiliary mark that the reader gives them.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "CapturedOutput.h"
#include "KeptNames.h"
#include "coff/ObjectModel.h"
#include "link/Ctx.h"
#include "link/LinkerSymbols.h"

namespace qrx::testing {

class SymbolTableTest : public ::testing::Test {
 protected:
  void SetUp() override { ctx.outputFile = std::make_unique<ObjectFile>(); }

  // Everything printed so far.
  std::string Output() { return console_.Text(); }

  // An input file with the named sections, appended to the input files.
  ObjectFile& AddFile(const std::string& fileName, const std::vector<std::string>& sections = {".text"}) {
    auto file = std::make_unique<ObjectFile>();
    file->fileName = fileName;
    for (const std::string& name : sections) {
      auto section = std::make_unique<Section>();
      section->name = name;
      file->sections.push_back(std::move(section));
    }
    ctx.inputFiles.push_back(std::move(file));
    return *ctx.inputFiles.back();
  }

  // An output section made ahead of collection, to fix the section order.
  Section& AddOutputSection(const std::string& name) {
    auto section = std::make_unique<Section>();
    section->name = name;
    ctx.outputFile->sections.push_back(std::move(section));
    return *ctx.outputFile->sections.back();
  }

  // A main entry, classified the way the reader classifies it.
  FileSymbol* AddSymbol(ObjectFile& file, const std::string& name, uint8_t sclass, int16_t scnum, uint8_t numaux = 0,
                        uint16_t type = 0) {
    auto symbol = std::make_unique<FileSymbol>();
    symbol->name = keep_(name);
    symbol->entry.n_sclass = sclass;
    symbol->entry.n_scnum = scnum;
    symbol->entry.n_numaux = numaux;
    symbol->entry.n_type = type;
    if (sclass == C_EXT) {
      symbol->kind = scnum != 0 ? EntryKind::Definition : EntryKind::Reference;
    } else if (sclass == C_EXTDEF || scnum == 0) {
      symbol->kind = EntryKind::Reference;
    } else {
      symbol->kind = EntryKind::Local;
    }
    return file.AddOwnedSymbol(std::move(symbol));
  }

  // An auxiliary entry of the given format class and first word.
  static FileSymbol* AddAux(ObjectFile& file, int32_t auxClass, uint32_t firstWord = 0) {
    auto aux = std::make_unique<FileSymbol>();
    aux->isAux = true;
    aux->auxClass = auxClass;
    aux->entry.SetFirstWord(firstWord);
    return file.AddOwnedSymbol(std::move(aux));
  }

  // The names of the output symbol table, auxiliary entries shown as "+".
  std::vector<std::string> OutputNames() const {
    std::vector<std::string> names;
    for (const FileSymbol* symbol : ctx.outputFile->symbols) names.emplace_back(symbol->isAux ? "+" : symbol->name);
    return names;
  }

  // Complete as the driver leaves it: the output a.out unless a test names
  // another.
  Config config = DefaultConfig();
  Ctx ctx{config};

 private:
  test::CapturedOutput console_{ctx};
  test::KeptNames keep_;
};

}  // namespace qrx::testing
