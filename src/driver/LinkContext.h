// All state of one link. The driver owns one LinkContext for the whole run
// and hands it to every phase; nothing in the linker keeps mutable globals,
// so several links can run one after the other in one process.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cmdfile/MemoryConfig.h"
#include "cmdfile/SectionRules.h"
#include "coff/ObjectModel.h"
#include "link/LinkerSymbols.h"

namespace qrx {

inline constexpr size_t kMaxEntrySymbolName = 31;

struct LinkContext {
  LinkContext();
  ~LinkContext();
  LinkContext(const LinkContext&) = delete;
  LinkContext& operator=(const LinkContext&) = delete;

  // Where messages go. Standard output and standard error by default; tests
  // point them at files.
  FILE* out = stdout;
  FILE* err = stderr;

  // Counters.
  int32_t errorCount = 0;
  int32_t warningCount = 0;
  int32_t commandFileLine = 0;

  // Settings of the switches, from the command line and the command file.
  bool absoluteOutput = true;
  bool mergeDebugInfo = false;
  bool generateMap = false;
  std::string entrySymbolName;
  uint16_t fillValue = 0;
  bool makeGlobalsStatic = false;
  bool defaultLayoutRequested = false;
  uint16_t layoutStart = 0;   // the four -M values: start, len, uvars_start, uvars_len
  uint16_t layoutLength = 0;
  uint16_t uvarsStart = 0;
  uint16_t uvarsLength = 0;
  std::optional<uint16_t> symbolStart;  // -N
  std::string outputFileName;
  bool quietRun = false;
  bool stripSymbols = false;
  bool coffVersion0 = false;
  bool warnUnplacedSections = false;
  std::string commandFileName;
  std::vector<std::string> objectFileNames;

  // When set (from SOURCE_DATE_EPOCH), the time stamp of the output file and
  // of the map file, so that both can be reproduced byte for byte.
  std::optional<int64_t> fixedTime;

  // Parser variables of the command-file grammar.
  std::string pendingBlockName;
  int32_t pendingPage = -1;

  // Memory configuration and section rules.
  MemoryConfiguration memory;
  CDefSectionsArray sectionRuleList;

  // Object files.
  std::vector<std::unique_ptr<CInternalCoffFormat>> inputFiles;
  std::unique_ptr<CInternalCoffFormat> outputFile;

  // The global symbol table.
  ArrayOfLinkerSymbols LocalSymbols;
  ArrayOfLinkerSymbols GlobalDefinitions;
  ArrayOfLinkerSymbols UndefinedReferences;
  std::vector<CLinkerSymbol*> NullClassSymbols;  // records owned by LocalSymbols

  // Seconds since 1970 for time stamps: fixedTime when set, else now.
  int64_t CurrentTime() const;
};

// Destroys everything the link built, in a fixed order, and leaves the
// context empty.
void ReleaseLinkState(LinkContext& ctx);

}  // namespace qrx
