// The comparison as tables for a reader: the changed rows only (or every row
// with `all`), largest change first, each table with its total. The text,
// Markdown and HTML forms all lay out these same tables.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "diff/Comparison.h"

namespace qrx {

struct DiffView {
  bool all = false;        // unchanged rows too
  int64_t threshold = 0;   // hide changes of fewer words
};

struct TableCell {
  std::string text;
  std::optional<int64_t> number;  // what the cell sorts by, when it is a figure
  bool name = false;              // a section, symbol or file name: set as code
};

struct TableColumn {
  std::string header;
  bool figure = false;  // right-aligned and sorted as a number
};

struct DiffTable {
  std::string id;     // "blocks", "sections", "files", "symbols-added", ...
  std::string title;  // "Memory blocks (words)"
  std::vector<TableColumn> columns;
  std::vector<std::vector<TableCell>> rows;
  std::vector<TableCell> total;  // empty: the table has no total row
  size_t hidden = 0;             // changed rows that --threshold hid
};

// "PROG +248 words (+3.0 %), DATA unchanged": each block in the new link's
// order, then the blocks only the old one had.
std::string SummaryLine(const Comparison& comparison);

// The tables in their order: blocks, sections, files, then the symbols added,
// removed, moved and resized. A table without rows is still listed.
std::vector<DiffTable> BuildTables(const Comparison& comparison, const DiffView& view);

// One line per --max-growth limit that did not hold.
std::vector<std::string> GrowthFailures(const std::vector<GrowthCheck>& checks);

}  // namespace qrx
