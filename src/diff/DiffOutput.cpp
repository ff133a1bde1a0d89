/*
 * Formats one Comparison as plain text, Markdown or JSON. The text and Markdown forms take their
 * rows from BuildTables, which applies the view, and add a note when a table has hidden rows.
 * DiffJson reads the Comparison directly and takes no view, so nothing is filtered out of it.
 * Growth limits appear as failure lines at the end of the text and near the top of the Markdown,
 * while the JSON lists each check whether it held or not.
 */
#include "diff/DiffOutput.h"

#include <algorithm>

namespace qrx {

namespace {

using nlohmann::json;

// Returns an empty string when nothing is hidden, which the callers test to leave the note out.
// Otherwise it reads like "1 smaller change hidden by --threshold", without brackets or a full
// stop, since each form adds its own.
std::string HiddenNote(const DiffTable& table) {
  if (table.hidden == 0) return "";
  return std::to_string(table.hidden) + (table.hidden == 1 ? " smaller change" : " smaller changes") +
         " hidden by --threshold";
}

void AppendTextTable(const DiffTable& table, std::string& out) {
  out += "\n" + table.title + "\n";
  if (table.rows.empty()) {
    out += "  no changes";
    const std::string hidden = HiddenNote(table);
    out += hidden.empty() ? "\n" : " (" + hidden + ")\n";
    return;
  }
  std::vector<const std::vector<TableCell>*> lines;
  for (const auto& row : table.rows) lines.push_back(&row);
  // The total joins the lines so that its cells help set the column widths. Its address also marks
  // it later as the line that needs a rule above it.
  if (!table.total.empty()) lines.push_back(&table.total);
  std::vector<size_t> width(table.columns.size(), 0);
  for (size_t i = 0; i < table.columns.size(); ++i) width[i] = table.columns[i].header.size();
  // The widths are indexed by cell position, so a row must not have more cells than the table has
  // columns.
  for (const auto* line : lines)
    for (size_t i = 0; i < line->size(); ++i) width[i] = std::max(width[i], (*line)[i].text.size());
  auto append = [&](const std::vector<std::string>& cells) {
    std::string text = "  ";
    for (size_t i = 0; i < cells.size(); ++i) {
      // The subtraction cannot wrap below zero, because each width is the maximum over the header
      // and all the lines that are printed.
      const std::string pad(width[i] - cells[i].size(), ' ');
      // Figures are padded on the left and the rest on the right: in a column of width 5, "42"
      // becomes three spaces and then 42. The padding this leaves at the end of a line is trimmed
      // before it is written.
      text += table.columns[i].figure ? pad + cells[i] : cells[i] + pad;
      if (i + 1 < cells.size()) text += "  ";
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    out += text + "\n";
  };
  std::vector<std::string> headers;
  for (const TableColumn& column : table.columns) headers.push_back(column.header);
  append(headers);
  std::vector<std::string> rules;
  for (size_t w : width) rules.push_back(std::string(w, '-'));
  append(rules);
  for (const auto* line : lines) {
    // Compares addresses, not contents, so a row that happens to equal the total gets no rule. The
    // lines must therefore point into the table itself and not at copies.
    if (line == &table.total) append(rules);
    std::vector<std::string> cells;
    for (const TableCell& cell : *line) cells.push_back(cell.text);
    append(cells);
  }
  const std::string hidden = HiddenNote(table);
  if (!hidden.empty()) out += "  (" + hidden + ")\n";
}

// A cell of a GitHub table: a bar would end the cell, and names are set as
// code unless they hold a backquote themselves.
std::string MarkdownCell(const TableCell& cell) {
  std::string text;
  for (char c : cell.text) {
    // The backslash is needed even inside a code span, since GitHub splits a row into cells before
    // it reads the code spans.
    if (c == '|') text += '\\';
    text += c;
  }
  // A backquote in the name would end the code span early, so such a name is written plain, as is
  // a lone dash.
  if (cell.name && cell.text != "-" && cell.text.find('`') == std::string::npos) return "`" + text + "`";
  return text;
}

void AppendMarkdownTable(const DiffTable& table, std::string& out) {
  out += "\n#### " + table.title + "\n\n";
  std::string head = "|", rule = "|";
  for (const TableColumn& column : table.columns) {
    head += " " + column.header + " |";
    // The colon at the right of the rule aligns a column of figures to the right.
    rule += column.figure ? " ---: |" : " --- |";
  }
  out += head + "\n" + rule + "\n";
  auto append = [&](const std::vector<TableCell>& cells, bool bold) {
    std::string line = "|";
    for (const TableCell& cell : cells) {
      const std::string text = MarkdownCell(cell);
      // An empty cell is not made bold, as the bare asterisks would show up as text.
      line += " " + (bold && !text.empty() ? "**" + text + "**" : text) + " |";
    }
    out += line + "\n";
  };
  for (const auto& row : table.rows) append(row, false);
  if (!table.total.empty()) append(table.total, true);
  const std::string hidden = HiddenNote(table);
  // The blank line ends the table; without it GitHub would take the note for one more row.
  if (!hidden.empty()) out += "\n" + hidden + ".\n";
}

// These overloads keep a key present with null when a side has no figure, so a reader can tell a
// missing value from a real 0.
json OrNull(const std::optional<int64_t>& value) { return value ? json(*value) : json(nullptr); }
json OrNull(const std::optional<double>& value) { return value ? json(*value) : json(nullptr); }
json OrNull(const std::optional<std::string>& value) { return value ? json(*value) : json(nullptr); }

}  // namespace

std::string FormatDiffText(const Comparison& comparison, const DiffView& view, const std::vector<GrowthCheck>& checks) {
  std::string out = "Comparing " + comparison.oldPath + " with " + comparison.newPath + ": " +
                    SummaryLine(comparison) + "\n";
  // A table without rows still prints its title and says there are no changes, unlike in the
  // Markdown form.
  for (const DiffTable& table : BuildTables(comparison, view)) AppendTextTable(table, out);
  const std::vector<std::string> failures = GrowthFailures(checks);
  if (!failures.empty()) out += "\n";
  for (const std::string& line : failures) out += line + "\n";
  return out;
}

std::string FormatDiffMarkdown(const Comparison& comparison, const DiffView& view,
                               const std::vector<GrowthCheck>& checks) {
  std::string out = SummaryLine(comparison) + "\n";
  const std::vector<std::string> failures = GrowthFailures(checks);
  if (!failures.empty()) out += "\n";
  for (const std::string& line : failures) out += "**" + line + ".**\n";
  // Remembers whether a table was written, so that the closing sentence appears only when all of
  // them were skipped.
  bool any = false;
  for (const DiffTable& table : BuildTables(comparison, view)) {
    if (table.rows.empty()) continue;
    AppendMarkdownTable(table, out);
    any = true;
  }
  if (!any) out += "\nNo section, input file or symbol changed.\n";
  return out;
}

json DiffJson(const Comparison& c, const std::vector<GrowthCheck>& checks) {
  json out;
  out["format"] = "qrxdiff-comparison";
  out["formatVersion"] = 1;
  out["old"] = c.oldPath;
  out["new"] = c.newPath;
  out["summary"] = SummaryLine(c);
  // Starting from json::array() makes an empty list come out as []; a default json value would be
  // written as null. The other lists below start the same way.
  json blocks = json::array();
  for (const BlockChange& b : c.blocks) {
    // A braced list whose items are all pairs starting with a string becomes a JSON object. An
    // item of another shape would turn the whole row into an array.
    blocks.push_back({{"page", b.page}, {"name", b.name}, {"oldUsed", OrNull(b.oldUsed)},
                      {"newUsed", OrNull(b.newUsed)}, {"delta", b.delta}, {"newPercent", OrNull(b.newPercent)},
                      {"oldLength", OrNull(b.oldLength)}, {"newLength", OrNull(b.newLength)},
                      {"oldFree", OrNull(b.oldFree)}, {"newFree", OrNull(b.newFree)}});
  }
  out["blocks"] = blocks;
  json sections = json::array();
  for (const SectionChange& s : c.sections) {
    sections.push_back({{"name", s.name}, {"oldLength", OrNull(s.oldLength)}, {"newLength", OrNull(s.newLength)},
                        {"delta", s.delta}, {"oldRunAddress", OrNull(s.oldRunAddress)},
                        {"newRunAddress", OrNull(s.newRunAddress)}, {"oldBlock", OrNull(s.oldBlock)},
                        {"newBlock", OrNull(s.newBlock)}, {"oldPage", OrNull(s.oldPage)},
                        {"newPage", OrNull(s.newPage)}});
  }
  out["sections"] = sections;
  json files = json::array();
  for (const FileChange& f : c.files) {
    files.push_back({{"file", f.file}, {"section", f.section}, {"oldWords", OrNull(f.oldWords)},
                     {"newWords", OrNull(f.newWords)}, {"delta", f.delta}});
  }
  out["files"] = files;
  json added = json::array(), removed = json::array(), moved = json::array(), resized = json::array();
  // Added and removed globals are written as bare names, without value, section or span; moved and
  // resized ones are objects with both sides.
  for (const SymbolPresence& s : c.added) added.push_back(s.name);
  for (const SymbolPresence& s : c.removed) removed.push_back(s.name);
  for (const SymbolMove& s : c.moved) {
    moved.push_back({{"name", s.name}, {"oldValue", s.oldValue}, {"newValue", s.newValue},
                     {"oldSection", OrNull(s.oldSection)}, {"newSection", OrNull(s.newSection)}});
  }
  for (const SymbolResize& s : c.resized) {
    resized.push_back(
        {{"name", s.name}, {"oldSpan", OrNull(s.oldSpan)}, {"newSpan", OrNull(s.newSpan)}, {"delta", s.delta}});
  }
  out["symbols"] = {{"added", added}, {"removed", removed}, {"moved", moved}, {"resized", resized}};
  json limits = json::array();
  for (const GrowthCheck& check : checks) {
    // A limit without a page writes null. One without words writes 0, the same value CheckGrowth
    // measured against.
    limits.push_back({{"page", check.limit.page ? json(*check.limit.page) : json(nullptr)},
                      {"block", check.limit.block},
                      {"limit", check.limit.words.value_or(0)},
                      {"growth", check.growth},
                      {"held", check.held}});
  }
  out["maxGrowth"] = limits;
  return out;
}

}  // namespace qrx
