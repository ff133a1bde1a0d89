/*
 * Turns a comparison into what a reader gets to see: a one-line summary, the tables, and the
 * messages for growth limits that did not hold. BuildTables describes the columns of each table
 * and how a change becomes cells, while AddRows filters and orders the rows by the weight that
 * WeightOf gives them. Totals are summed from the full lists of the comparison, not from the rows
 * shown, so they stay the same whatever the view hides. A figure that one link lacks stays an
 * empty optional until it is set as a dash.
 */
#include "diff/DiffTables.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace qrx {

namespace {

const char* const kNone = "-";

// The dash has no sort number, which keeps a missing figure apart from a real 0.
TableCell Figure(std::optional<int64_t> value) {
  if (!value) return {kNone, std::nullopt};
  return {std::to_string(*value), *value};
}

TableCell Change(int64_t delta) {
  char text[32];
  // With the plus flag alone a zero would read "+0", so it gets a format of its own, which ignores
  // the argument. 12 gives "+12" and -3 gives "-3".
  std::snprintf(text, sizeof text, delta == 0 ? "0" : "%+" PRId64, delta);
  return {text, delta};
}

TableCell Address(std::optional<int64_t> value) {
  if (!value) return {kNone, std::nullopt};
  char text[24];
  // Pads to at least four hex digits and cuts nothing off: 255 shows as "00FF", 74565 as "12345".
  std::snprintf(text, sizeof text, "%04" PRIX64, uint64_t(*value));
  return {text, *value};
}

TableCell Percent(std::optional<double> value) {
  if (!value) return {kNone, std::nullopt};
  char text[32];
  std::snprintf(text, sizeof text, "%.2f%%", *value);
  // Sorts by hundredths of a percent, so 12.34 becomes 1234. The cast drops the fraction, hence
  // the half added first.
  return {text, int64_t(*value * 100 + 0.5)};
}

TableCell Name(const std::optional<std::string>& name) {
  if (!name) return {kNone, std::nullopt};
  return {*name, std::nullopt, true};
}

TableCell Plain(const std::string& text) { return {text, std::nullopt}; }

std::string Words(int64_t n) { return std::to_string(n) + (n == 1 || n == -1 ? " word" : " words"); }

std::string Signed(int64_t n) {
  char text[32];
  std::snprintf(text, sizeof text, "%+" PRId64, n);
  return text;
}

// The rows a reader sees: changed ones (all with --all) at or above the
// threshold, the largest change first, ties in the comparison's order.
template <typename Row, typename Make>
void AddRows(DiffTable& table, const std::vector<Row>& rows, const DiffView& view, Make make) {
  // Holds pointers into `rows`, so each weight is worked out once and no row is copied while
  // sorting.
  std::vector<std::pair<ChangeWeight, const Row*>> shown;
  for (const Row& row : rows) {
    const ChangeWeight weight = WeightOf(row);
    // Unchanged rows leave here without being counted as hidden, and with `all` they pass whatever
    // the threshold is.
    if (!weight.Changed() && !view.all) continue;
    // A change equal to the threshold stays: with a threshold of 8, 7 words are hidden and 8 are
    // shown. A weight marked `always` is exempt.
    if (weight.Changed() && !weight.always && weight.words < view.threshold) {
      ++table.hidden;
      continue;
    }
    shown.push_back({weight, &row});
  }
  std::stable_sort(shown.begin(), shown.end(), [](const auto& a, const auto& b) {
    if (a.first.words != b.first.words) return a.first.words > b.first.words;
    // Among rows of equal words those marked `always` come first; the stable sort leaves the rest
    // as they were.
    return a.first.always && !b.first.always;
  });
  for (const auto& [weight, row] : shown) table.rows.push_back(make(*row));
}

// A missing value leaves the total as it was. None, 5, none, 3 add up to 8, while a column of
// nothing but missing values stays empty and shows a dash instead of 0.
std::optional<int64_t> Sum(std::optional<int64_t> total, std::optional<int64_t> value) {
  return value ? std::optional<int64_t>(total.value_or(0) + *value) : total;
}

DiffTable Table(std::string id, std::string title, std::vector<TableColumn> columns) {
  DiffTable table;
  table.id = std::move(id);
  table.title = std::move(title);
  table.columns = std::move(columns);
  return table;
}

}  // namespace

std::string SummaryLine(const Comparison& comparison) {
  std::string line;
  for (const BlockChange& block : comparison.blocks) {
    if (!line.empty()) line += ", ";
    line += BlockLabel(comparison, block) + " ";
    // A block without an old figure must have a new one, since that is dereferenced here.
    if (!block.oldUsed) {
      line += "added (" + Words(*block.newUsed) + " used)";
    } else if (!block.newUsed) {
      line += "removed";
    } else if (block.delta == 0) {
      line += "unchanged";
    } else {
      // The share is of the block's whole new length, not of its old use: 248 words in a block of
      // 8192 give +3.0 %. A length of zero or none gives a share of 0 and avoids the division.
      const int64_t length = block.newLength.value_or(0);
      const double share = length ? 100.0 * double(block.delta) / double(length) : 0.0;
      // A change too small for one decimal shows two, never "-0.0".
      char percent[48];
      // Below 0.05 one decimal would round to zero: -3 words of 8192 are -0.037 %, shown as "-0.04
      // %".
      std::snprintf(percent, sizeof percent, share > -0.05 && share < 0.05 ? " (%+.2f %%)" : " (%+.1f %%)", share);
      line += Signed(block.delta) + (block.delta == 1 || block.delta == -1 ? " word" : " words") + percent;
    }
  }
  return line.empty() ? "no memory blocks" : line;
}

std::vector<DiffTable> BuildTables(const Comparison& c, const DiffView& view) {
  std::vector<DiffTable> tables;

  DiffTable blocks = Table("blocks", "Memory blocks (words)",
                   {{"Page", true}, {"Block"}, {"Old used", true}, {"New used", true}, {"Change", true},
                    {"Old free", true}, {"New free", true}, {"New use", true}, {"Note"}});
  AddRows(blocks, c.blocks, view, [&](const BlockChange& b) {
    return std::vector<TableCell>{Figure(b.page), Plain(b.name), Figure(b.oldUsed), Figure(b.newUsed),
                                  Change(b.delta), Figure(b.oldFree), Figure(b.newFree), Percent(b.newPercent),
                                  Plain(!b.oldUsed ? "added" : !b.newUsed ? "removed" : "")};
  });
  {
    std::optional<int64_t> oldUsed, newUsed, oldFree, newFree;
    int64_t delta = 0;
    for (const BlockChange& b : c.blocks) {
      oldUsed = Sum(oldUsed, b.oldUsed), newUsed = Sum(newUsed, b.newUsed);
      oldFree = Sum(oldFree, b.oldFree), newFree = Sum(newFree, b.newFree);
      delta += b.delta;
    }
    // One cell for each of the nine columns; those that have no sum get empty text to keep the
    // others in place.
    blocks.total = {Plain(""), Plain("total"), Figure(oldUsed), Figure(newUsed), Change(delta),
                    Figure(oldFree), Figure(newFree), Plain(""), Plain("")};
  }
  tables.push_back(std::move(blocks));

  DiffTable sections = Table("sections", "Output sections (words)",
                     {{"Section"}, {"Block"}, {"Old length", true}, {"New length", true}, {"Change", true},
                      {"Old run", true}, {"New run", true}, {"Note"}});
  AddRows(sections, c.sections, view, [&](const SectionChange& s) {
    // The first case that fits wins, so a section that changed both block and run address reads
    // "moved from" with its old block, not just "moved". A change of page alone counts as such a
    // move too.
    std::string note;
    if (!s.oldLength)
      note = "added";
    else if (!s.newLength)
      note = "removed";
    else if (s.oldBlock != s.newBlock || s.oldPage != s.newPage)
      note = s.oldBlock ? "moved from " + *s.oldBlock : "placed now";
    else if (s.oldRunAddress != s.newRunAddress)
      note = "moved";
    // The block shown is the new one, or the old one when the section is gone from the new link.
    return std::vector<TableCell>{Name(s.name), Plain(s.newLength ? s.newBlock.value_or(kNone) : s.oldBlock.value_or(kNone)),
                                  Figure(s.oldLength), Figure(s.newLength), Change(s.delta),
                                  Address(s.oldRunAddress), Address(s.newRunAddress), Plain(note)};
  });
  {
    std::optional<int64_t> oldLength, newLength;
    int64_t delta = 0;
    for (const SectionChange& s : c.sections)
      oldLength = Sum(oldLength, s.oldLength), newLength = Sum(newLength, s.newLength), delta += s.delta;
    sections.total = {Plain("total"), Plain(""), Figure(oldLength), Figure(newLength), Change(delta),
                      Plain(""), Plain(""), Plain("")};
  }
  tables.push_back(std::move(sections));

  DiffTable files = Table("files", "Input files (words per output section)",
                  {{"File"}, {"Section"}, {"Old words", true}, {"New words", true}, {"Change", true}, {"Note"}});
  AddRows(files, c.files, view, [&](const FileChange& f) {
    return std::vector<TableCell>{Name(f.file), Name(f.section), Figure(f.oldWords), Figure(f.newWords),
                                  Change(f.delta), Plain(!f.oldWords ? "added" : !f.newWords ? "removed" : "")};
  });
  {
    std::optional<int64_t> oldWords, newWords;
    int64_t delta = 0;
    for (const FileChange& f : c.files)
      oldWords = Sum(oldWords, f.oldWords), newWords = Sum(newWords, f.newWords), delta += f.delta;
    files.total = {Plain("total"), Plain(""), Figure(oldWords), Figure(newWords), Change(delta), Plain("")};
  }
  tables.push_back(std::move(files));

  // Symbols have no unchanged rows to show: each list holds changes only.
  DiffView changedOnly = view;
  changedOnly.all = false;
  // Both lists hold the same row type, so one loop makes both tables; the tuples carry pointers to
  // avoid copying the lists.
  for (const auto& [id, title, list] :
       {std::tuple{"symbols-added", "Symbols added", &c.added}, std::tuple{"symbols-removed", "Symbols removed", &c.removed}}) {
    DiffTable table = Table(id, title, {{"Symbol"}, {"Section"}, {"Address", true}, {"Span", true}});
    AddRows(table, *list, changedOnly, [&](const SymbolPresence& s) {
      return std::vector<TableCell>{Name(s.name), Name(s.section), Address(s.value), Figure(s.span)};
    });
    tables.push_back(std::move(table));
  }
  DiffTable moved = Table("symbols-moved", "Symbols moved",
                  {{"Symbol"}, {"Old section"}, {"New section"}, {"Old address", true}, {"New address", true},
                   {"Shift", true}});
  AddRows(moved, c.moved, changedOnly, [&](const SymbolMove& s) {
    // The shift is decimal although the addresses are hex: from 0100 to 00F0 it shows "-16".
    return std::vector<TableCell>{Name(s.name), Name(s.oldSection), Name(s.newSection), Address(s.oldValue),
                                  Address(s.newValue), Change(s.newValue - s.oldValue)};
  });
  tables.push_back(std::move(moved));
  DiffTable resized = Table("symbols-resized", "Symbols resized (span in words)",
                    {{"Symbol"}, {"Old span", true}, {"New span", true}, {"Change", true}});
  AddRows(resized, c.resized, changedOnly, [&](const SymbolResize& s) {
    return std::vector<TableCell>{Name(s.name), Figure(s.oldSpan), Figure(s.newSpan), Change(s.delta)};
  });
  tables.push_back(std::move(resized));
  return tables;
}

std::vector<std::string> GrowthFailures(const std::vector<GrowthCheck>& checks) {
  std::vector<std::string> lines;
  for (const GrowthCheck& check : checks) {
    if (check.held) continue;
    // A limit without a word count is taken as 0, so any growth exceeds it.
    const int64_t limit = int64_t(check.limit.words.value_or(0));
    // A limit can cover several blocks, and each is tested again by itself: with a limit of 10,
    // growths of 12 and 4 give one line, for the 12.
    for (const BlockChange* block : check.blocks) {
      if (block->delta <= limit) continue;
      lines.push_back(check.limit.BlockText() + " grew by " + Words(block->delta) + ", more than --max-growth " +
                      check.limit.BlockText() + "=" + std::to_string(limit) + " allows");
    }
  }
  return lines;
}

}  // namespace qrx
