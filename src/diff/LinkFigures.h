// What qrxdiff compares of one link, read from the JSON report that --report
// wrote: the blocks' use, the output sections, the words each input file
// puts into each output section, and the global symbols with their spans.
// The report itself is kept too, for the comparison page, which draws each
// link as the report page does.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace qrx {

// The highest major format version of the link report this program reads.
// A newer minor version only adds fields and is read as well.
inline constexpr int64_t kReadableReportVersion = 1;

struct BlockFigures {
  int64_t page = 0;
  std::string name;
  int64_t length = 0;
  int64_t used = 0;
  int64_t free = 0;
  double percentUsed = 0;
};

struct SectionFigures {
  std::string name;
  std::optional<int64_t> page;
  std::optional<int64_t> runAddress;
  std::optional<std::string> block;
  int64_t length = 0;
};

// The words one input file (or library member) puts into one output
// section, alignment gaps inside the section not counted.
struct FileWords {
  std::string file;
  std::string section;
  int64_t words = 0;
};

struct GlobalFigures {
  std::string name;
  int64_t value = 0;
  std::optional<std::string> section;  // none for an absolute symbol
  // Words from the symbol to the next symbol of its output section, or to
  // the section's end; none for a symbol outside any section.
  std::optional<int64_t> span;
};

struct LinkFigures {
  std::string path;
  nlohmann::json report;
  std::vector<BlockFigures> blocks;      // in the report's order
  std::vector<SectionFigures> sections;  // in the report's order
  std::vector<FileWords> files;          // by section, then in piece order
  std::vector<GlobalFigures> globals;    // in symbol-table order
};

// Reads the report at `path`. False, with `error` saying what is wrong and
// naming the file, when it cannot be read, is not a link report, is the
// report of a failed link or has a newer major format version.
bool ReadLinkFigures(const std::string& path, LinkFigures& figures, std::string& error);

// The same from a document already parsed; `path` only names it in `error`.
bool TakeLinkFigures(const std::string& path, nlohmann::json report, LinkFigures& figures, std::string& error);

}  // namespace qrx
