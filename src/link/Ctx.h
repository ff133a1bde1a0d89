// All state of one link. The driver makes one Ctx for a run and hands it to
// every phase; nothing in the linker keeps mutable globals, so several links
// can run one after the other in one process.
//
// It sits in the layer where every type it owns is complete, and owns each
// part through a plain unique_ptr: the memory configuration, the input files,
// the output and the symbol table. Phases of the layers below get the parts
// they work on, not the whole.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/Config.h"
#include "base/Diagnostics.h"
#include "base/LinkRecord.h"
#include "cmdfile/MemoryConfig.h"
#include "coff/ObjectModel.h"
#include "link/LinkerSymbols.h"

namespace qrx {

struct Ctx {
  // A link with the default configuration, complete as the driver leaves it
  // (tests).
  Ctx();
  // A link with `config`, which must outlive the context. The driver
  // completes it before the first phase that reads it.
  explicit Ctx(const Config& config);
  Ctx(const Ctx&) = delete;
  Ctx& operator=(const Ctx&) = delete;
  ~Ctx();

  // What the command line and the command file set, read-only to the phases.
  const Config& config;
  // Every message of the link, counted and kept.
  Diagnostics diag;

  // The memory blocks and section rules: the command file's or a built-in
  // layout.
  std::unique_ptr<MemoryConfiguration> memory = std::make_unique<MemoryConfiguration>();
  // The object files in the order they were named.
  std::vector<std::unique_ptr<ObjectFile>> inputFiles;
  // The executable, made by merging; null before.
  std::unique_ptr<ObjectFile> outputFile;
  std::unique_ptr<SymbolTable> symbols = std::make_unique<SymbolTable>();

  // What the reports need beyond the final state.
  LinkRecord record;
};

// A new symbol record, owned by the context's symbol table.
inline Symbol* NewSymbol(Ctx& ctx, FileSymbol* symbol, SymbolState state, ObjectFile* file, uint32_t section) {
  return ctx.symbols->records.Make<Symbol>(symbol, state, file, section);
}

// Destroys everything the link built, in a fixed order, and leaves the
// context empty: every part is null after it.
void ReleaseLinkState(Ctx& ctx);

}  // namespace qrx
