// The comparison page. Like the link report's page it is the template of
// report/page/ with a static body (heading, summary and every table, so that
// it reads without script) and embedded data: both links' reports and the
// names of the changed sections, from which the page's script draws each
// block of the two links one above the other.
#include <nlohmann/json.hpp>

#include "base/Product.h"
#include "diff/DiffOutput.h"
#include "report/HtmlPage.h"

namespace qrx {

namespace {

using nlohmann::json;

// Returns an empty string when the report has no command line array. A word that is not a string
// becomes an empty code element, so the others keep their positions.
std::string CommandLine(const json& report) {
  // Each argument is kept whole; the line wraps only between them.
  std::string html;
  // Uses find because the report is const: operator[] on a const json must not be given a missing
  // key.
  auto words = report.find("commandLine");
  if (words == report.end() || !words->is_array()) return html;
  for (const json& word : *words) {
    if (!html.empty()) html += ' ';
    html += "<code class=\"arg\">" + HtmlEscape(word.is_string() ? word.get<std::string>() : "") + "</code>";
  }
  return html;
}

// The table id names either the table or the "-none" paragraph that replaces it, so just one of
// the two exists on a page. The id goes in unescaped and must be fit for an attribute, while
// titles, headers and cells are escaped here.
void AppendTable(const DiffTable& table, std::string& html) {
  html += "<h3>" + HtmlEscape(table.title) + "</h3>\n";
  if (table.rows.empty()) {
    html += "<p class=\"note\" id=\"" + table.id + "-none\">No changes";
    if (table.hidden) html += " (" + std::to_string(table.hidden) + " below the threshold)";
    html += ".</p>\n";
    return;
  }
  html += "<table id=\"" + table.id + "-table\" class=\"sortable\" data-what=\"" + HtmlEscape(table.title) +
          "\">\n<thead><tr>";
  for (size_t i = 0; i < table.columns.size(); ++i) {
    const TableColumn& column = table.columns[i];
    // The std::string makes the first plus a concatenation, as two character pointers cannot be
    // added. The data-sort value names the row attribute that holds the column's sort value: the
    // third header has "c2" and the rows carry data-c2.
    html += std::string("<th") + (column.figure ? " class=\"num\" data-type=\"number\"" : "") + " data-sort=\"c" +
            std::to_string(i) + "\">" + HtmlEscape(column.header) + "</th>";
  }
  html += "</tr></thead>\n<tbody>\n";
  for (const auto& row : table.rows) {
    html += "<tr";
    for (size_t i = 0; i < row.size(); ++i) {
      const TableCell& cell = row[i];
      // The sort value is the cell's number where it has one, so the way the figure is formatted
      // does not matter. A dash becomes an empty value instead of sorting as text.
      html += " data-c" + std::to_string(i) + "=\"" +
              HtmlEscape(cell.number ? std::to_string(*cell.number) : cell.text == "-" ? "" : cell.text) + "\"";
    }
    html += ">";
    for (size_t i = 0; i < row.size(); ++i) {
      const TableCell& cell = row[i];
      const bool figure = table.columns[i].figure;
      // The figure class wins: a name in a figure column gets "num" and not "file".
      html += std::string("<td") + (figure ? " class=\"num\"" : cell.name ? " class=\"file\"" : "") + ">" +
              HtmlEscape(cell.text) + "</td>";
    }
    html += "</tr>\n";
  }
  html += "</tbody>\n";
  // The total goes into a tfoot, apart from the body rows, and carries no sort attributes.
  if (!table.total.empty()) {
    html += "<tfoot><tr>";
    for (size_t i = 0; i < table.total.size(); ++i)
      html += std::string("<td") + (table.columns[i].figure ? " class=\"num\"" : "") + ">" +
              HtmlEscape(table.total[i].text) + "</td>";
    html += "</tr></tfoot>\n";
  }
  html += "</table>\n";
}

}  // namespace

std::string RenderDiffHtml(const Comparison& comparison, const DiffView& view, const std::vector<GrowthCheck>& checks,
                           const LinkFigures& before, const LinkFigures& after) {
  std::string body;
  body += "<header>\n<h1>Comparison of <code>" + HtmlEscape(comparison.oldPath) + "</code> and <code>" +
          HtmlEscape(comparison.newPath) + "</code></h1>\n";
  body += std::string("<p class=\"subtitle\">") + kProductName + " " + kProductVersion +
          ". Every address and length counts 16-bit words.</p>\n";
  body += "<p id=\"summary\">" + HtmlEscape(SummaryLine(comparison)) + "</p>\n";
  // The list is left out altogether when no limit failed, so its id is then absent from the page.
  const std::vector<std::string> failures = GrowthFailures(checks);
  if (!failures.empty()) {
    body += "<ul class=\"messages\" id=\"growth\">\n";
    for (const std::string& line : failures) body += "<li class=\"error\">" + HtmlEscape(line) + "</li>\n";
    body += "</ul>\n";
  }
  body += "<dl class=\"facts\">\n";
  body += "<dt>Old link</dt><dd>" + CommandLine(before.report) + "</dd>\n";
  body += "<dt>New link</dt><dd>" + CommandLine(after.report) + "</dd>\n";
  body += "</dl>\n</header>\n";

  body += "<section id=\"memory\">\n<h2>Memory</h2>\n";
  body += MemoryLegend("<span class=\"changed-swatch\">changed</span>");
  body +=
      "<div id=\"memory-picture\"><p class=\"note\">The two links' blocks are drawn by the page's script; "
      "the tables below give the same figures.</p></div>\n";
  body += "</section>\n";

  body += "<section id=\"changes\">\n<h2>What changed</h2>\n";
  // The same view as in the text form applies, so rows under the threshold are missing from these
  // tables.
  for (const DiffTable& table : BuildTables(comparison, view)) AppendTable(table, body);
  body += "</section>\n";

  // Chosen by weight alone and not by the view, so a section hidden from the tables by the
  // threshold is still marked. One that kept its length but moved by 16 words is included too.
  json changed = json::array();
  for (const SectionChange& s : comparison.sections) {
    if (WeightOf(s).Changed()) changed.push_back(s.name);
  }
  // At this level "old" and "new" hold the two whole reports, while the same keys inside
  // "comparison" hold the paths.
  json data = {{"format", "qrxdiff-comparison"},
               {"old", before.report},
               {"new", after.report},
               {"changedSections", changed},
               {"comparison", DiffJson(comparison, checks)}};
  // The title is escaped here because paths can contain markup characters; the body is already
  // finished HTML and must not be escaped again.
  return FillPageTemplate(
      "Comparison of " + HtmlEscape(comparison.oldPath) + " and " + HtmlEscape(comparison.newPath), body,
      EmbeddedJson(data));
}

}  // namespace qrx
