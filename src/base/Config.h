// What the command line and the command file set: the switch values and the
// file names. The command file is read after the whole command line, so its
// settings win. The driver completes the configuration once both are read
// (CompleteConfig); from then on every phase reads it through a const
// reference and nothing changes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/BlockLimit.h"

namespace qrx {

inline constexpr size_t kMaxEntrySymbolName = 31;

// One --memory-budget: the text as given, and what it says.
struct MemoryBudget {
  std::string text;
  BlockLimit limit;
};

// Reports asked for by long options (command line only).
struct ReportRequests {
  bool printMemoryUsage = false;
  bool mapSections = false;
  bool crossReference = false;
  std::string reportFile;      // --report
  std::string reportHtmlFile;  // --report-html
  std::string dependencyFile;  // --dependency-file
  // --memory-budget, in the order given; a block over one fails the link.
  std::vector<MemoryBudget> memoryBudgets;
};

// A library as it was named.
struct LibraryRequest {
  std::string name;
  bool search = false;  // --library NAME: a name to find in the --library-path folders
  bool whole = false;   // --whole-library: every member is linked
  // How many object-file names came before it: a library among the object
  // files' names, found as such when they are read, takes its place by it.
  size_t objectsBefore = 0;
};

struct Config {
  bool absoluteOutput = true;           // -a; nothing turns it off
  bool mergeDebugInfo = false;          // -b turns it off; nothing turns it on
  bool generateMap = false;             // -i
  std::string entrySymbolName;          // -e, at most kMaxEntrySymbolName characters
  uint16_t fillValue = 0;               // -f
  bool makeGlobalsStatic = false;       // -h
  bool defaultLayoutRequested = false;  // -M
  uint16_t layoutStart = 0;             // the four -M values: start, len, uvars_start, uvars_len
  uint16_t layoutLength = 0;
  uint16_t uvarsStart = 0;
  uint16_t uvarsLength = 0;
  std::optional<uint16_t> symbolStart;  // -N
  std::string outputFileName;           // -o; "a.out" when none is named, once complete
  bool quietRun = false;                // -q
  bool stripSymbols = false;            // -s
  bool coffVersion0 = false;            // -v0
  // -w; the built-in layouts turn it off again, since they place every section.
  bool warnUnplacedSections = false;
  bool printStats = false;     // --stats: per-phase times and counts after the summary
  bool fatalWarnings = false;  // --fatal-warnings: every warning counts as an error
  ReportRequests reports;      // without any, nothing changes
  std::string commandFileName;
  std::vector<std::string> objectFileNames;  // command line first, then the command file
  // The output name with its extension replaced by ".map"; the map's name
  // with -i, and the name the reports give it either way. Set once complete.
  std::string mapFileName;
  std::vector<std::string> responseFileNames;  // every @FILE read, once each
  // Libraries in the order named by the command line (file arguments,
  // --library, --whole-library). Those among the object files' names, the
  // command file's included, are told as the files are read and take their
  // place by objectsBefore.
  std::vector<LibraryRequest> libraries;
  std::vector<std::string> libraryPaths;    // --library-path, in order
  std::vector<std::string> undefinedNames;  // --undefined: names the library search is to find
  std::vector<std::string> traceSymbols;    // --trace-symbol

  // When set (from SOURCE_DATE_EPOCH), the time stamp of the output file and
  // of the map file, so that both can be reproduced byte for byte.
  std::optional<int64_t> fixedTime;
};

// The setters that the command line and the command file share, so that a
// switch means the same wherever it is given. Each caller keeps its own
// messages, which differ between the two.

// Sets the switch without a value that `letter` names (lower case; 'v' for
// -v0): a, b, h, i, q, s, v or w. False for any other letter.
bool SetSwitch(Config& config, char letter);
// -e: keeps at most kMaxEntrySymbolName characters of `name`. False when the
// name had to be cut.
bool SetEntrySymbol(Config& config, std::string_view name);

// The map file's name: `outputName` with its extension replaced by ".map".
std::string DeriveMapFileName(const std::string& outputName);

// Fills in what the switches leave to the linker, once every switch is read:
// the output name "a.out" when none was given, and the map's name.
void CompleteConfig(Config& config);

// A configuration that sets nothing, complete: the output a.out, its map
// a.map (tests, and links made without a command line).
const Config& DefaultConfig();

// Seconds since 1970 for the time stamps of the output and the map: the
// fixed time when set, else now.
int64_t StampTime(const Config& config);

}  // namespace qrx
