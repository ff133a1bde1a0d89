// The page is written in three layers: the template (report/page/page.html)
// with its style sheet and script, the static body rendered here from the
// report (heading, facts, messages and every table, so that the page reads
// without script), and the report itself embedded as JSON, from which the
// script draws the memory picture. Everything shown comes from the report
// value, never from the link state, so the page and --report cannot differ.
#include "report/HtmlReport.h"

#include <cinttypes>
#include <cstdio>
#include <optional>

#include <nlohmann/json.hpp>

#include "base/Diagnostics.h"
#include "base/FileWriting.h"
#include "base/Product.h"
#include "report/HtmlAssets.h"
#include "report/HtmlPage.h"

namespace qrx {

namespace {

using nlohmann::json;

// Fit for element text and for quoted attribute values alike, since both quotation marks are among
// the characters replaced.
std::string Escape(std::string_view text) { return HtmlEscape(text); }

// Addresses as the map shows them: four upper-case hexadecimal digits.
std::string Hex4(int64_t value) {
  // The field width is a minimum, not a limit: 0x80 gives "0080", and 0x12345 gives all five
  // digits. A negative value would come out as sixteen digits, which still fit the buffer with
  // their terminator.
  char text[24];
  std::snprintf(text, sizeof text, "%04" PRIX64, uint64_t(value));
  return text;
}

// Spelled as UTF-8 bytes, so it does not hang on how the compiler reads the source. It goes into
// the markup as it is, without Escape.
constexpr const char* kDash = "\xE2\x80\x94";

// Only an absent value gives the dash. Address 0 is a real address and prints as "0000".
template <typename T>
std::string Hex4OrDash(const std::optional<T>& value) {
  return value ? Hex4(int64_t(*value)) : kDash;
}

// An absent value leaves the cell empty instead of showing a dash, while a present 0 prints "0",
// so page 0 differs from no page.
template <typename T>
std::string Decimal(const std::optional<T>& value) {
  return value ? std::to_string(*value) : std::string();
}

// Only 1 takes the singular: "0 errors", "1 error", "2 errors". The plural is made by adding an s,
// so the noun must be one that allows it.
std::string Count(int64_t n, const char* noun) { return std::to_string(n) + " " + noun + (n == 1 ? "" : "s"); }

// The result is ready markup. Escaping it a second time would turn "&amp;" into "&amp;amp;" and
// show the entity's name on the page.
std::string OrDash(const std::string& text) { return text.empty() ? kDash : Escape(text); }
// Absent and empty text look the same on the page: both become the dash.
std::string OrDash(const std::optional<std::string>& text) { return OrDash(text.value_or(std::string())); }

// Two decimals without a percent sign, which the column heading supplies: 33.333 gives "33.33".
// snprintf cuts off a number too long for the buffer, so it cannot write past the end.
std::string Percent(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

// Builds the three composite facts (command line, object files, entry point) as finished markup
// first, then writes the list around them. Their pieces are therefore escaped where they are
// joined, not where they are written.
void AppendHeader(const LinkReport& report, std::string& html) {
  const ReportResult& result = report.result;
  // Only this exact word counts as success; with any other status the page says that the link
  // failed.
  const bool success = result.status == "success";
  html += "<header>\n<h1>Link report of <code>" + Escape(report.outputFile) + "</code></h1>\n";
  html += std::string("<p class=\"subtitle\">") + kProductName + " " + kProductVersion +
          ". Every address and length counts 16-bit words.</p>\n";
  html += "<p id=\"result\" data-status=\"" + Escape(result.status) + "\">";
  if (success) {
    html += "<span class=\"result success\">Linked</span>";
  } else {
    // A failure without a recorded phase reads "Link failed"; with the phase "allocate" it reads
    // "Link failed at allocate".
    const std::string phase = result.stoppedAt.value_or(std::string());
    html += "<span class=\"result failure\">Link failed" + (phase.empty() ? "" : " at " + Escape(phase)) + "</span>";
  }
  html += " " + Count(result.errors, "error") + ", " + Count(result.warnings, "warning") + ", exit status " +
          std::to_string(result.exitStatus) + "</p>\n";

  // Each argument is kept whole: the line wraps between arguments only.
  std::string commandLine;
  for (const std::string& word : report.commandLine) {
    // The test for a first word also holds when that word is an empty argument, because its pair
    // of tags has already made commandLine non-empty.
    if (!commandLine.empty()) commandLine += ' ';
    commandLine += "<code class=\"arg\">" + Escape(word) + "</code>";
  }
  std::string objects;
  for (const std::string& file : report.objectFiles) {
    if (!objects.empty()) objects += ", ";
    objects += "<code>" + Escape(file) + "</code>";
  }
  const ReportEntryPoint& entry = report.entryPoint;
  // Symbol and address are independent, so four texts can result: the name with "at 0100", the
  // name with "not set", or either of these two without a name.
  std::string entryText = entry.symbol ? "<code>" + Escape(*entry.symbol) + "</code> " : "";
  // This asks whether there is an address, not whether it is nonzero, so an entry at 0 reads "at
  // 0000".
  entryText += entry.address ? "at " + Hex4OrDash(entry.address) : "not set";
  html += "<dl class=\"facts\">\n";
  html += "<dt>Command line</dt><dd id=\"command-line\">" + commandLine + "</dd>\n";
  html += "<dt>Command file</dt><dd>" + OrDash(report.commandFile) + "</dd>\n";
  // OrDash would escape the tags already in this text, so the dash for an empty list is chosen by
  // hand.
  html += "<dt>Object files</dt><dd>" + (objects.empty() ? std::string(kDash) : objects) + "</dd>\n";
  html += "<dt>Map file</dt><dd>" + OrDash(report.mapFile) + "</dd>\n";
  html += "<dt>Entry point</dt><dd id=\"entry-point\">" + entryText + "</dd>\n";
  html += "</dl>\n</header>\n";
}

void AppendMessages(const LinkReport& report, std::string& html) {
  const std::vector<ReportMessage>& messages = report.messages;
  const std::vector<ReportObjectFileError>& unreadable = report.objectFileErrors;
  // Both lists are tested, since either alone is enough to need the section. With both empty, not
  // even the heading is written.
  if (messages.empty() && unreadable.empty()) return;
  html += "<section id=\"messages\">\n<h2>Messages</h2>\n";
  if (!messages.empty()) {
    html += "<ul class=\"messages\">\n";
    // The severity doubles as the class name of the item. BuildLinkReport fills it with "warning",
    // "error" or "fatal", so a style for messages has to use these words.
    for (const ReportMessage& message : messages)
      html += "<li class=\"" + Escape(message.severity) + "\"><code>" + Escape(message.text) + "</code></li>\n";
    html += "</ul>\n";
  }
  if (!unreadable.empty()) {
    html +=
        "<table id=\"object-file-errors\">\n<thead><tr><th>Object file</th><th>Why it cannot be "
        "read</th></tr></thead>\n<tbody>\n";
    for (const ReportObjectFileError& item : unreadable)
      html += "<tr><td class=\"file\">" + Escape(item.file) + "</td><td>" + Escape(item.reason) + "</td></tr>\n";
    html += "</tbody>\n</table>\n";
  }
  html += "</section>\n";
}

// Writes the place for the picture and, below it, the same figures as a table. The note inside the
// picture's element is what a reader without script sees there.
void AppendMemory(const LinkReport& report, std::string& html) {
  html += "<section id=\"memory\">\n<h2>Memory</h2>\n";
  html += MemoryLegend("<span style=\"--swatch: var(--warn)\">does not fit</span>");
  html +=
      "<div id=\"memory-picture\"><p class=\"note\">The memory picture is drawn by the page's script; "
      "the table below gives the same figures.</p></div>\n";
  // Written empty and hidden. No code here fills or shows it, so without script it stays out of
  // sight.
  html += "<section id=\"section-details\" hidden></section>\n";
  html +=
      "<table id=\"blocks\">\n<thead><tr><th>Page</th><th>Block</th><th>Origin</th><th>End</th>"
      "<th class=\"num\">Length</th><th class=\"num\">Used</th><th class=\"num\">Free</th>"
      "<th class=\"num\">Used %</th><th>Overflow</th></tr></thead>\n<tbody>\n";
  for (const ReportPage& page : report.memory) {
    for (const ReportBlock& block : page.blocks) {
      // The end of the block is worked out in 64 bits: origin 0xFF00 with length 0x0100 ends at
      // FFFF, although the sum passes 0x10000 before the 1 is taken off.
      const int64_t origin = block.origin;
      const int64_t length = block.length;
      std::string overflowText;
      // For a block of 100 words and a section that needs 120, this reads "needs 120 words, 20
      // more than the block holds". The text holds markup, so the name is escaped here and the
      // cell takes the whole as it is.
      if (block.overflow) {
        overflowText = "<code>" + Escape(block.overflow->section) + "</code> needs " +
                       std::to_string(block.overflow->needed) + " words, " +
                       std::to_string(block.overflow->overflowBy) + " more than the block holds";
      }
      // A block of length 0 has no last word, so its End cell stays empty. At origin 0 the sum
      // would otherwise be -1 and print as sixteen F digits.
      html += std::string("<tr") + (block.overflow ? " class=\"overflow\"" : "") + " data-name=\"" +
              Escape(block.name) + "\"><td>" + std::to_string(page.page) + "</td><td>" + Escape(block.name) +
              "</td><td class=\"addr\">" + Hex4(origin) + "</td><td class=\"addr\">" +
              (length > 0 ? Hex4(origin + length - 1) : std::string()) + "</td><td class=\"num\">" +
              std::to_string(block.length) + "</td><td class=\"num\">" + std::to_string(block.used) +
              "</td><td class=\"num\">" + std::to_string(block.free) + "</td><td class=\"num\">" +
              Percent(block.percentUsed) + "</td><td>" + overflowText + "</td></tr>\n";
    }
  }
  html += "</tbody>\n</table>\n</section>\n";
}

// The overflow is asked first, because such a section is not placed either and would otherwise
// read "not placed". AppendSections compares against this wording to mark the row, so the two must
// change together.
std::string SectionState(const ReportSection& section) {
  if (section.overflows) return "does not fit";
  if (section.placed) return "placed";
  return "not placed";
}

void AppendSections(const LinkReport& report, std::string& html) {
  html += "<section id=\"sections\">\n<h2>Output sections</h2>\n";
  html +=
      "<table id=\"sections-table\" class=\"sortable\" data-what=\"output sections\">\n<thead><tr>"
      "<th data-sort=\"name\">Name</th><th>Page</th><th data-sort=\"address\" data-type=\"number\">Run address</th>"
      "<th>Symbol address</th><th>End</th><th class=\"num\" data-sort=\"size\" data-type=\"number\">Length</th>"
      "<th>Block</th><th>Flags</th><th>State</th></tr></thead>\n<tbody>\n";
  for (const ReportSection& section : report.sections) {
    const std::optional<uint16_t>& run = section.runAddress;
    const std::string state = SectionState(section);
    std::string end;
    // The end is the last word used, in the run address space: 0x0200 with 16 words ends at 020F.
    // Without a run address or without words there is no such word, and the cell stays empty.
    if (run && section.length > 0) end = Hex4(int64_t(*run) + section.length - 1);
    // The data attributes carry the names given by data-sort in the headings. Their numbers are
    // plain decimals, while the address cells show hexadecimal digits or a dash; a missing run
    // address leaves data-address empty.
    html += std::string("<tr") + (state == "does not fit" ? " class=\"overflow\"" : "") + " data-name=\"" +
            Escape(section.name) + "\" data-address=\"" + (run ? std::to_string(*run) : "") + "\" data-size=\"" +
            std::to_string(section.length) + "\"><td><code>" + Escape(section.name) + "</code></td><td>" +
            Decimal(section.page) + "</td><td class=\"addr\">" + Hex4OrDash(section.runAddress) +
            "</td><td class=\"addr\">" + Hex4OrDash(section.symbolAddress) + "</td><td class=\"addr\">" + end +
            "</td><td class=\"num\">" + std::to_string(section.length) + "</td><td>" + OrDash(section.block) +
            "</td><td class=\"addr\">0x" + Hex4(section.flags) + "</td><td>" + state + "</td></tr>\n";
  }
  html += "</tbody>\n</table>\n</section>\n";
}

// The words each input file (or library member) puts into each output
// section, alignment gaps not counted, and in all: one row per file in the
// order the files first appear in the sections.
void AppendFiles(const LinkReport& report, std::string& html) {
  // The two vectors grow together: words[row] belongs to files[row] and has one count for each
  // section of the report.
  std::vector<std::string> files;
  std::vector<std::vector<uint64_t>> words;  // [file][section]
  const size_t sections = report.sections.size();
  for (size_t i = 0; i < sections; ++i) {
    for (const ReportPiece& piece : report.sections[i].pieces) {
      // A gap belongs to no file. It is passed over before the search for a row, or its empty file
      // name would become a row of its own.
      if (piece.gap) continue;
      // A plain search keeps the rows in order of first appearance without a second index. Its
      // cost is up to the number of files for each piece.
      size_t row = 0;
      while (row < files.size() && files[row] != piece.file) ++row;
      if (row == files.size()) {
        files.push_back(piece.file);
        // The new row starts with a zero for every section, so a section that the file gives
        // nothing to shows 0.
        words.emplace_back(sections, 0);
      }
      // Several pieces of one file in one section add up: 10 and 5 words in the first section and
      // 3 in the second give the row 15, 3 and the total 18.
      words[row][i] += piece.length;
    }
  }
  html += "<section id=\"files\">\n<h2>Words per input file</h2>\n";
  html +=
      "<table id=\"files-table\" class=\"sortable\" data-what=\"input files\">\n<thead><tr>"
      "<th data-sort=\"name\">File</th>";
  // The sort key is made from the column's index, as s0, s1 and so on, because a section name need
  // not be usable in an attribute name. The rows below write data-s0, data-s1 from the same index.
  for (size_t i = 0; i < sections; ++i) {
    html += "<th class=\"num\" data-sort=\"s" + std::to_string(i) + "\" data-type=\"number\"><code>" +
            Escape(report.sections[i].name) + "</code></th>";
  }
  html += "<th class=\"num\" data-sort=\"total\" data-type=\"number\">Total</th></tr></thead>\n<tbody>\n";
  // Filled while the rows are written, so the footer needs no second pass over the counts.
  std::vector<uint64_t> columnTotals(sections, 0);
  for (size_t row = 0; row < files.size(); ++row) {
    uint64_t total = 0;
    std::string cells, data;
    for (size_t i = 0; i < sections; ++i) {
      total += words[row][i];
      columnTotals[i] += words[row][i];
      data += " data-s" + std::to_string(i) + "=\"" + std::to_string(words[row][i]) + "\"";
      cells += "<td class=\"num\">" + std::to_string(words[row][i]) + "</td>";
    }
    html += "<tr data-name=\"" + Escape(files[row]) + "\"" + data + " data-total=\"" + std::to_string(total) +
            "\"><td class=\"file\">" + Escape(files[row]) + "</td>" + cells + "<td class=\"num\">" +
            std::to_string(total) + "</td></tr>\n";
  }
  // The column sums sit in the footer, apart from the body rows. Their own sum equals that of the
  // row totals, as both add up the same counts; without files every sum is 0.
  html += "</tbody>\n<tfoot><tr><td>all files</td>";
  uint64_t all = 0;
  for (uint64_t total : columnTotals) {
    html += "<td class=\"num\">" + std::to_string(total) + "</td>";
    all += total;
  }
  html += "<td class=\"num\">" + std::to_string(all) + "</td></tr></tfoot>\n</table>\n</section>\n";
}

void AppendSymbols(const LinkReport& report, std::string& html) {
  html += "<section id=\"symbols\">\n<h2>Global symbols</h2>\n";
  html +=
      "<table id=\"symbols-table\" class=\"sortable\" data-what=\"global symbols\">\n<thead><tr>"
      "<th data-sort=\"name\">Name</th><th data-sort=\"address\" data-type=\"number\">Address</th>"
      "<th>Page</th><th>Section</th><th>File</th></tr></thead>\n<tbody>\n";
  for (const ReportSymbol& symbol : report.symbols) {
    // Local symbols are left out of this table only. The embedded data is made from the whole
    // report and still holds them.
    if (!symbol.global) continue;
    html += "<tr data-name=\"" + Escape(symbol.name) + "\" data-address=\"" + std::to_string(symbol.value) +
            "\"><td><code>" + Escape(symbol.name) + "</code></td><td class=\"addr\">" + Hex4(symbol.value) +
            "</td><td>" + Decimal(symbol.page) + "</td><td>" + OrDash(symbol.section) + "</td><td class=\"file\">" +
            OrDash(symbol.file) + "</td></tr>\n";
  }
  html += "</tbody>\n</table>\n</section>\n";
}

// The two lists are independent, and each gets its section only when it has entries. A link with
// neither adds nothing to the page.
void AppendUnresolved(const LinkReport& report, std::string& html) {
  if (!report.undefined.empty()) {
    html += "<section id=\"undefined\">\n<h2>Undefined symbols</h2>\n";
    html += "<table id=\"undefined-table\">\n<thead><tr><th>Name</th><th>Referenced by</th></tr></thead>\n<tbody>\n";
    for (const ReportUndefined& item : report.undefined) {
      std::string files;
      for (const std::string& file : item.referencedBy) {
        if (!files.empty()) files += ", ";
        files += Escape(file);
      }
      html += "<tr data-name=\"" + Escape(item.name) + "\"><td><code>" + Escape(item.name) +
              "</code></td><td class=\"file\">" + files + "</td></tr>\n";
    }
    html += "</tbody>\n</table>\n</section>\n";
  }
  if (!report.multiplyDefined.empty()) {
    html += "<section id=\"multiply-defined\">\n<h2>Multiply defined symbols</h2>\n";
    html +=
        "<table id=\"multiply-defined-table\">\n<thead><tr><th>Name</th><th>First defined in</th>"
        "<th>Defined again in</th></tr></thead>\n<tbody>\n";
    // Each record pairs the first definition with one later one, so a row names exactly two files.
    for (const ReportMultipleDefinition& item : report.multiplyDefined) {
      html += "<tr data-name=\"" + Escape(item.name) + "\"><td><code>" + Escape(item.name) +
              "</code></td><td class=\"file\">" + Escape(item.firstFile) + "</td><td class=\"file\">" +
              Escape(item.duplicateFile) + "</td></tr>\n";
    }
    html += "</tbody>\n</table>\n</section>\n";
  }
}

// The libraries and the members linked from them, when the link named any.
void AppendLibraries(const LinkReport& report, std::string& html) {
  // The test is on the libraries, not on the members taken. A library that was searched in vain
  // still gets the section, with "0 linked" and an empty table body.
  if (report.libraries.empty()) return;
  html += "<section id=\"libraries\">\n<h2>Library members</h2>\n<p>";
  std::string named;
  for (const ReportLibrary& library : report.libraries) {
    if (!named.empty()) named += ", ";
    named += "<code>" + Escape(library.path) + "</code> (" + Escape(library.format) + ", " +
             Count(int64_t(library.members), "member") + ")";
  }
  html += "Searched " + named + "; " + std::to_string(report.linkedMembers.size()) +
          " linked, in link order. Their pieces are marked in the memory picture.</p>\n";
  html +=
      "<table id=\"members-table\" class=\"sortable\" data-what=\"linked members\">\n<thead><tr>"
      "<th data-sort=\"name\">Member</th><th>For symbol</th><th>Referenced in</th></tr></thead>\n<tbody>\n";
  for (const ReportLinkedMember& member : report.linkedMembers) {
    // A member without a symbol to account for it shows the dash. The name is tested as an
    // optional, which BuildLinkReport leaves empty for an empty string.
    html += "<tr data-name=\"" + Escape(member.file) + "\"><td class=\"file\">" + Escape(member.file) + "</td><td>" +
            (member.symbol ? "<code>" + Escape(*member.symbol) + "</code>" : std::string(kDash)) +
            "</td><td class=\"file\">" + Escape(member.neededBy) + "</td></tr>\n";
  }
  html += "</tbody>\n</table>\n</section>\n";
}

}  // namespace

// Each helper appends to the same body, so the order of these calls is the order of the sections
// on the page. The result depends on the report alone.
std::string RenderHtmlReport(const LinkReport& report) {
  std::string body;
  AppendHeader(report, body);
  AppendMessages(report, body);
  AppendMemory(report, body);
  AppendSections(report, body);
  AppendFiles(report, body);
  AppendLibraries(report, body);
  AppendSymbols(report, body);
  AppendUnresolved(report, body);

  // The page of a link that took members from libraries marks them with a
  // style and a script of their own; any other page is without them.
  const bool members = !report.linkedMembers.empty();
  // The title is escaped here because the template takes it as ready markup. The data goes through
  // the report's to_json, so the script reads the same structure that LinkReportText prints. The
  // extra style and script go in together or not at all, and a link that searched libraries but
  // took no member goes without both.
  return FillPageTemplate("Link report of " + Escape(report.outputFile), body, EmbeddedJson(nlohmann::json(report)),
                          members ? HtmlMembersStyle() : std::string_view(),
                          members ? HtmlMembersScript() : std::string_view());
}

// The page is finished in memory before the file is touched. A failure is counted in diag after
// the report's own error count was taken, so that count does not include it.
void WriteHtmlReport(Diagnostics& diag, const LinkReport& report, const std::string& path) {
  const std::string page = RenderHtmlReport(report);
  if (WriteWholeFile(path, page.data(), page.size()) != WriteStatus::Written)
    diag.error(">>error : Unable to generate report file %s\n", path.c_str());
}

}  // namespace qrx
