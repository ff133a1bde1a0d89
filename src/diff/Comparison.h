// The comparison of two links: every block, output section, file
// contribution and global symbol of either, with what changed. The rows
// keep the order of the new link, then what only the old one had; the
// outputs sort and filter them for a reader.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/BlockLimit.h"
#include "diff/LinkFigures.h"

namespace qrx {

// Figures that exist on one side only are empty on the other.
struct BlockChange {
  int64_t page = 0;
  std::string name;
  std::optional<int64_t> oldLength, newLength;
  std::optional<int64_t> oldUsed, newUsed;
  std::optional<int64_t> oldFree, newFree;
  std::optional<double> newPercent;
  int64_t delta = 0;  // newUsed - oldUsed, a missing side counting 0
};

struct SectionChange {
  std::string name;
  std::optional<int64_t> oldLength, newLength;
  std::optional<int64_t> oldRunAddress, newRunAddress;
  std::optional<std::string> oldBlock, newBlock;
  std::optional<int64_t> oldPage, newPage;
  int64_t delta = 0;
};

struct FileChange {
  std::string file;
  std::string section;
  std::optional<int64_t> oldWords, newWords;
  int64_t delta = 0;
};

// A global on one side only.
struct SymbolPresence {
  std::string name;
  int64_t value = 0;
  std::optional<std::string> section;
  std::optional<int64_t> span;
};

struct SymbolMove {
  std::string name;
  int64_t oldValue = 0, newValue = 0;
  std::optional<std::string> oldSection, newSection;
};

struct SymbolResize {
  std::string name;
  std::optional<int64_t> oldSpan, newSpan;
  int64_t delta = 0;
};

// One --max-growth limit and how the blocks it names grew.
struct GrowthCheck {
  BlockLimit limit;
  std::vector<const BlockChange*> blocks;  // none: it names no block of either link
  int64_t growth = 0;                      // the largest growth among them
  bool held = true;
};

struct Comparison {
  std::string oldPath, newPath;
  std::vector<BlockChange> blocks;
  std::vector<SectionChange> sections;
  std::vector<FileChange> files;
  std::vector<SymbolPresence> added, removed;
  std::vector<SymbolMove> moved;      // value or section changed
  std::vector<SymbolResize> resized;  // span changed
};

Comparison CompareLinks(const LinkFigures& before, const LinkFigures& after);

// How much a row changed, for sorting the largest change first and for
// --threshold: the words gained or lost, or for a row that only moved, the
// words it moved by. A row that changed its block or section, or exists on
// one side only, always counts as changed (`always`).
struct ChangeWeight {
  int64_t words = 0;
  bool always = false;
  bool Changed() const { return always || words != 0; }
};
ChangeWeight WeightOf(const BlockChange& row);
ChangeWeight WeightOf(const SectionChange& row);
ChangeWeight WeightOf(const FileChange& row);
ChangeWeight WeightOf(const SymbolPresence& row);
ChangeWeight WeightOf(const SymbolMove& row);
ChangeWeight WeightOf(const SymbolResize& row);

// The block's name as a reader tells it apart: "PAGE:NAME" when a block of
// that name is on more than one page of either link.
std::string BlockLabel(const Comparison& comparison, const BlockChange& block);

// Checks each --max-growth limit against the blocks it names.
std::vector<GrowthCheck> CheckGrowth(const Comparison& comparison, const std::vector<BlockLimit>& limits);

}  // namespace qrx
