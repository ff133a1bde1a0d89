// What the reports need to know about a link beyond its final state: the
// command line as taken, the phase a failed link stopped in and the facts
// that the phases see only in passing
// (where each section went, which block overflowed, which files clashed).
// Plain data, filled as the link goes, read by the report writers at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qrx {

// The phase a failed link stopped in, as the JSON report names it.
enum class LinkPhase { None, Read, Merge, Symbols, Allocate, Resolve, Write, Map };

struct ObjectFileError {
  std::string file;
  std::string reason;
};

struct MultipleDefinition {
  std::string name;       // as the duplicate writes it
  std::string firstFile;  // the file whose definition counts
  std::string duplicateFile;
};

// One output section placed by allocation, in the order of placement. A
// section is its position in the output's section table, which is only ever
// appended to.
struct PlacedSection {
  uint32_t section = 0;
  std::string block;
  int32_t page = 0;
};

// The section that did not fit (its position in the output's section
// table), and what it would have needed.
struct AllocationOverflow {
  uint32_t section = 0;
  std::string block;
  int32_t page = 0;
  uint32_t start = 0;   // where it would have started
  uint32_t needed = 0;  // words from the block's origin to its end
};

// Relocation entries of one input file, section and type that the link
// does not apply.
struct UnappliedRelocations {
  std::string file;
  std::string section;
  uint16_t type = 0;
  uint32_t count = 0;
};

// A library the link searched.
struct LibraryRecord {
  std::string path;
  std::string format;  // "common", "bsd" or "thin"
  size_t members = 0;
};

// A member the library search linked, and why.
struct LinkedMemberRecord {
  std::string file;     // LIBRARY(MEMBER), as every message names it
  std::string library;  // the library's path
  std::string member;
  std::string symbol;    // the name that pulled it; empty for --whole-library
  std::string neededBy;  // the file or member whose reference it satisfied, or the option
};

struct LinkRecord {
  std::vector<std::string> commandLine;  // argv[0] first, response files expanded
  std::vector<ObjectFileError> objectFileErrors;
  std::vector<MultipleDefinition> multiplyDefined;
  std::vector<UnappliedRelocations> unappliedRelocations;
  bool allocationStarted = false;
  std::vector<PlacedSection> placed;
  std::optional<AllocationOverflow> overflow;
  bool headersFilled = false;  // the optional header holds the entry point
  LinkPhase stoppedAt = LinkPhase::None;
  int exitStatus = 0;
  uint64_t outputBytes = 0;  // the executable's size, once written
  // The positions among the object files' names of those that are
  // libraries; the report's list of object files leaves them out.
  std::vector<size_t> librariesAmongObjects;
  // Only when libraries were named: each of them, and the members linked
  // from them in link order.
  std::vector<LibraryRecord> libraries;
  std::vector<LinkedMemberRecord> linkedMembers;
  // --trace-symbol: the lines printed after the summary.
  std::vector<std::string> traceLines;
};

}  // namespace qrx
