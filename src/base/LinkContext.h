// All state of one link. The driver owns one LinkContext for the whole run
// and hands it to every phase; nothing in the linker keeps mutable globals,
// so several links can run one after the other in one process.
//
// The context sits in the lowest layer, below the object files, the command
// file and the symbol tables whose records it owns. It knows those types by
// name only: each is held through an Owned pointer or a LayerSlot, made by
// the layer that defines it (see base/Owned.h).
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "base/Arena.h"
#include "base/Config.h"
#include "base/Diagnostics.h"
#include "base/LinkRecord.h"
#include "base/Owned.h"

namespace qrx {

// Defined by the layers above: coff/ObjectModel.h, cmdfile/MemoryConfig.h,
// cmdfile/SectionRules.h and link/LinkerSymbols.h.
class CInternalCoffFormat;
class CLinkerSymbol;
class CDefSection;
struct MemoryConfiguration;
class ArrayOfLinkerSymbols;
class GlobalNameTable;

struct LinkContext {
  // A link with the default configuration (tests).
  LinkContext();
  // A link with `config`, which must outlive the context. The driver
  // completes it before the first phase that reads it.
  explicit LinkContext(const Config& config);
  ~LinkContext();
  LinkContext(const LinkContext&) = delete;
  LinkContext& operator=(const LinkContext&) = delete;

  // What the command line and the command file set, read-only to the phases.
  const Config& config;
  // Every message of the link, counted and kept.
  Diagnostics diag;
  int32_t commandFileLine = 0;

  // Memory configuration and section rules.
  LayerSlot<MemoryConfiguration> memory;
  LayerSlot<std::vector<std::unique_ptr<CDefSection>>> sectionRuleList;

  // Object files.
  std::vector<Owned<CInternalCoffFormat>> inputFiles;
  Owned<CInternalCoffFormat> outputFile;

  // The global symbol table. The lists hold records of linkerRecords in the
  // order the behaviour needs. UndefinedReferences keeps every record that a
  // first reference made, in that order; one whose kind lost the reference
  // bit has been defined since and is no longer undefined.
  LayerSlot<ArrayOfLinkerSymbols> LocalSymbols;
  LayerSlot<ArrayOfLinkerSymbols> GlobalDefinitions;
  LayerSlot<ArrayOfLinkerSymbols> UndefinedReferences;
  std::vector<CLinkerSymbol*> NullClassSymbols;  // also in LocalSymbols
  LayerSlot<GlobalNameTable> globalNames;        // one record per global name, defined or pending
  Arena linkerRecords;                           // every record of the lists, released at once

  // What the reports need beyond the final state.
  LinkRecord record;

  // Seconds since 1970 for time stamps: the fixed time when set, else now.
  int64_t CurrentTime() const;
};

// Destroys everything the link built, in a fixed order, and leaves the
// context empty.
void ReleaseLinkState(LinkContext& ctx);

}  // namespace qrx
