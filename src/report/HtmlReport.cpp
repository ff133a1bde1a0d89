// The page is written in three layers: the template (report/page/page.html)
// with its style sheet and script, the static body rendered here from the
// report (heading, facts, messages and every table, so that the page reads
// without script), and the report itself embedded as JSON, from which the
// script draws the memory picture. Everything shown comes from the report
// value, never from the link state, so the page and --report cannot differ.
//
// The report is read defensively: a field of the wrong type shows as empty
// instead of throwing, since nothing may throw out of a phase.
#include "report/HtmlReport.h"

#include <cinttypes>
#include <cstdio>
#include <optional>

#include <nlohmann/json.hpp>

#include "base/Diagnostics.h"
#include "base/FileWriting.h"
#include "base/Product.h"
#include "report/HtmlAssets.h"

namespace qrx {

namespace {

using nlohmann::json;

const json& Field(const json& object, const char* key) {
  static const json kNull;
  if (!object.is_object()) return kNull;
  auto it = object.find(key);
  return it == object.end() ? kNull : *it;
}

const json& Items(const json& object, const char* key) {
  static const json kEmpty = json::array();
  const json& value = Field(object, key);
  return value.is_array() ? value : kEmpty;
}

std::string Text(const json& value) { return value.is_string() ? value.get<std::string>() : std::string(); }

std::optional<int64_t> Integer(const json& value) {
  if (value.is_number_integer()) return value.get<int64_t>();
  return std::nullopt;
}

std::string Escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Addresses as the map shows them: four upper-case hexadecimal digits.
std::string Hex4(int64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "%04" PRIX64, uint64_t(value));
  return text;
}

std::string Hex4OrDash(const json& value) {
  auto number = Integer(value);
  return number ? Hex4(*number) : "\xE2\x80\x94";
}

std::string Decimal(const json& value) {
  auto number = Integer(value);
  return number ? std::to_string(*number) : std::string();
}

std::string Count(const json& value, const char* noun) {
  const int64_t n = Integer(value).value_or(0);
  return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

std::string OrDash(const std::string& text) { return text.empty() ? "\xE2\x80\x94" : Escape(text); }

std::string Percent(const json& value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value.is_number() ? value.get<double>() : 0.0);
  return text;
}

// The report as JSON text that cannot end the script element it sits in:
// '<' only occurs inside JSON strings, where \u003c means the same.
std::string EmbeddedData(const json& report) {
  const std::string text = report.dump(-1, ' ', false, json::error_handler_t::replace);
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '<')
      out += "\\u003c";
    else
      out += c;
  }
  return out;
}

void AppendHeader(const json& report, std::string& html) {
  const std::string output = Text(Field(report, "outputFile"));
  const json& result = Field(report, "result");
  const bool success = Text(Field(result, "status")) == "success";
  html += "<header>\n<h1>Link report of <code>" + Escape(output) + "</code></h1>\n";
  html += std::string("<p class=\"subtitle\">") + kProductName + " " + kProductVersion +
          ". Every address and length counts 16-bit words.</p>\n";
  html += "<p id=\"result\" data-status=\"" + Escape(Text(Field(result, "status"))) + "\">";
  if (success) {
    html += "<span class=\"result success\">Linked</span>";
  } else {
    const std::string phase = Text(Field(result, "stoppedAt"));
    html += "<span class=\"result failure\">Link failed" + (phase.empty() ? "" : " at " + Escape(phase)) + "</span>";
  }
  html += " " + Count(Field(result, "errors"), "error") + ", " + Count(Field(result, "warnings"), "warning") +
          ", exit status " + Decimal(Field(result, "exitStatus")) + "</p>\n";

  std::string commandLine;
  for (const json& word : Items(report, "commandLine")) {
    if (!commandLine.empty()) commandLine += ' ';
    commandLine += Text(word);
  }
  std::string objects;
  for (const json& file : Items(report, "objectFiles")) {
    if (!objects.empty()) objects += ", ";
    objects += "<code>" + Escape(Text(file)) + "</code>";
  }
  const json& entry = Field(report, "entryPoint");
  std::string entryText =
      Field(entry, "symbol").is_string() ? "<code>" + Escape(Text(Field(entry, "symbol"))) + "</code> " : "";
  entryText += Integer(Field(entry, "address")) ? "at " + Hex4OrDash(Field(entry, "address")) : "not set";
  html += "<dl class=\"facts\">\n";
  html += "<dt>Command line</dt><dd><code>" + Escape(commandLine) + "</code></dd>\n";
  html += "<dt>Command file</dt><dd>" + OrDash(Text(Field(report, "commandFile"))) + "</dd>\n";
  html += "<dt>Object files</dt><dd>" + (objects.empty() ? std::string("\xE2\x80\x94") : objects) + "</dd>\n";
  html += "<dt>Map file</dt><dd>" + OrDash(Text(Field(report, "mapFile"))) + "</dd>\n";
  html += "<dt>Entry point</dt><dd id=\"entry-point\">" + entryText + "</dd>\n";
  html += "</dl>\n</header>\n";
}

void AppendMessages(const json& report, std::string& html) {
  const json& messages = Items(report, "messages");
  const json& unreadable = Items(report, "objectFileErrors");
  if (messages.empty() && unreadable.empty()) return;
  html += "<section id=\"messages\">\n<h2>Messages</h2>\n";
  if (!messages.empty()) {
    html += "<ul class=\"messages\">\n";
    for (const json& message : messages) {
      const std::string severity = Text(Field(message, "severity"));
      html += "<li class=\"" + Escape(severity) + "\"><code>" + Escape(Text(Field(message, "text"))) + "</code></li>\n";
    }
    html += "</ul>\n";
  }
  if (!unreadable.empty()) {
    html +=
        "<table id=\"object-file-errors\">\n<thead><tr><th>Object file</th><th>Why it cannot be "
        "read</th></tr></thead>\n<tbody>\n";
    for (const json& item : unreadable) {
      html += "<tr><td class=\"file\">" + Escape(Text(Field(item, "file"))) + "</td><td>" +
              Escape(Text(Field(item, "reason"))) + "</td></tr>\n";
    }
    html += "</tbody>\n</table>\n";
  }
  html += "</section>\n";
}

void AppendMemory(const json& report, std::string& html) {
  html += "<section id=\"memory\">\n<h2>Memory</h2>\n";
  html +=
      "<div class=\"legend\"><span style=\"--swatch: var(--code)\">code</span>"
      "<span style=\"--swatch: var(--data)\">initialised data</span>"
      "<span style=\"--swatch: var(--bss)\">uninitialised data</span>"
      "<span style=\"--swatch: var(--other)\">other</span>"
      "<span style=\"--swatch: var(--gap)\">alignment gap</span>"
      "<span style=\"--swatch: var(--free)\">free</span>"
      "<span style=\"--swatch: var(--warn)\">does not fit</span></div>\n";
  html +=
      "<div id=\"memory-picture\"><p class=\"note\">The memory picture is drawn by the page's script; "
      "the table below gives the same figures.</p></div>\n";
  html += "<section id=\"section-details\" hidden></section>\n";
  html +=
      "<table id=\"blocks\">\n<thead><tr><th>Page</th><th>Block</th><th>Origin</th><th>End</th>"
      "<th class=\"num\">Length</th><th class=\"num\">Used</th><th class=\"num\">Free</th>"
      "<th class=\"num\">Used %</th><th>Overflow</th></tr></thead>\n<tbody>\n";
  for (const json& page : Items(report, "memory")) {
    for (const json& block : Items(page, "blocks")) {
      const int64_t origin = Integer(Field(block, "origin")).value_or(0);
      const int64_t length = Integer(Field(block, "length")).value_or(0);
      const json& overflow = Field(block, "overflow");
      std::string overflowText;
      if (overflow.is_object()) {
        overflowText = "<code>" + Escape(Text(Field(overflow, "section"))) + "</code> needs " +
                       Decimal(Field(overflow, "needed")) + " words, " + Decimal(Field(overflow, "overflowBy")) +
                       " more than the block holds";
      }
      html += std::string("<tr") + (overflow.is_object() ? " class=\"overflow\"" : "") + " data-name=\"" +
              Escape(Text(Field(block, "name"))) + "\"><td>" + Decimal(Field(page, "page")) + "</td><td>" +
              Escape(Text(Field(block, "name"))) + "</td><td class=\"addr\">" + Hex4(origin) +
              "</td><td class=\"addr\">" + (length > 0 ? Hex4(origin + length - 1) : std::string()) +
              "</td><td class=\"num\">" + Decimal(Field(block, "length")) + "</td><td class=\"num\">" +
              Decimal(Field(block, "used")) + "</td><td class=\"num\">" + Decimal(Field(block, "free")) +
              "</td><td class=\"num\">" + Percent(Field(block, "percentUsed")) + "</td><td>" + overflowText +
              "</td></tr>\n";
    }
  }
  html += "</tbody>\n</table>\n</section>\n";
}

std::string SectionState(const json& section) {
  if (Field(section, "overflows").is_boolean() && Field(section, "overflows").get<bool>()) return "does not fit";
  if (Field(section, "placed").is_boolean() && Field(section, "placed").get<bool>()) return "placed";
  return "not placed";
}

void AppendSections(const json& report, std::string& html) {
  html += "<section id=\"sections\">\n<h2>Output sections</h2>\n";
  html +=
      "<table id=\"sections-table\" class=\"sortable\" data-what=\"output sections\">\n<thead><tr>"
      "<th data-sort=\"name\">Name</th><th>Page</th><th data-sort=\"address\" data-type=\"number\">Run address</th>"
      "<th>Symbol address</th><th>End</th><th class=\"num\" data-sort=\"size\" data-type=\"number\">Length</th>"
      "<th>Block</th><th>Flags</th><th>State</th></tr></thead>\n<tbody>\n";
  for (const json& section : Items(report, "sections")) {
    const auto run = Integer(Field(section, "runAddress"));
    const auto length = Integer(Field(section, "length"));
    const std::string state = SectionState(section);
    std::string end;
    if (run && length && *length > 0) end = Hex4(*run + *length - 1);
    html += std::string("<tr") + (state == "does not fit" ? " class=\"overflow\"" : "") + " data-name=\"" +
            Escape(Text(Field(section, "name"))) + "\" data-address=\"" + (run ? std::to_string(*run) : "") +
            "\" data-size=\"" + Decimal(Field(section, "length")) + "\"><td><code>" +
            Escape(Text(Field(section, "name"))) + "</code></td><td>" + Decimal(Field(section, "page")) +
            "</td><td class=\"addr\">" + Hex4OrDash(Field(section, "runAddress")) + "</td><td class=\"addr\">" +
            Hex4OrDash(Field(section, "symbolAddress")) + "</td><td class=\"addr\">" + end + "</td><td class=\"num\">" +
            Decimal(Field(section, "length")) + "</td><td>" + OrDash(Text(Field(section, "block"))) +
            "</td><td class=\"addr\">0x" + Hex4(Integer(Field(section, "flags")).value_or(0)) + "</td><td>" + state +
            "</td></tr>\n";
  }
  html += "</tbody>\n</table>\n</section>\n";
}

void AppendSymbols(const json& report, std::string& html) {
  html += "<section id=\"symbols\">\n<h2>Global symbols</h2>\n";
  html +=
      "<table id=\"symbols-table\" class=\"sortable\" data-what=\"global symbols\">\n<thead><tr>"
      "<th data-sort=\"name\">Name</th><th data-sort=\"address\" data-type=\"number\">Address</th>"
      "<th>Page</th><th>Section</th><th>File</th></tr></thead>\n<tbody>\n";
  for (const json& symbol : Items(report, "symbols")) {
    if (!Field(symbol, "global").is_boolean() || !Field(symbol, "global").get<bool>()) continue;
    html += "<tr data-name=\"" + Escape(Text(Field(symbol, "name"))) + "\" data-address=\"" +
            Decimal(Field(symbol, "value")) + "\"><td><code>" + Escape(Text(Field(symbol, "name"))) +
            "</code></td><td class=\"addr\">" + Hex4OrDash(Field(symbol, "value")) + "</td><td>" +
            Decimal(Field(symbol, "page")) + "</td><td>" + OrDash(Text(Field(symbol, "section"))) +
            "</td><td class=\"file\">" + OrDash(Text(Field(symbol, "file"))) + "</td></tr>\n";
  }
  html += "</tbody>\n</table>\n</section>\n";
}

void AppendUnresolved(const json& report, std::string& html) {
  const json& undefined = Items(report, "undefined");
  if (!undefined.empty()) {
    html += "<section id=\"undefined\">\n<h2>Undefined symbols</h2>\n";
    html += "<table id=\"undefined-table\">\n<thead><tr><th>Name</th><th>Referenced by</th></tr></thead>\n<tbody>\n";
    for (const json& item : undefined) {
      std::string files;
      for (const json& file : Items(item, "referencedBy")) {
        if (!files.empty()) files += ", ";
        files += Escape(Text(file));
      }
      html += "<tr data-name=\"" + Escape(Text(Field(item, "name"))) + "\"><td><code>" +
              Escape(Text(Field(item, "name"))) + "</code></td><td class=\"file\">" + files + "</td></tr>\n";
    }
    html += "</tbody>\n</table>\n</section>\n";
  }
  const json& multiple = Items(report, "multiplyDefined");
  if (!multiple.empty()) {
    html += "<section id=\"multiply-defined\">\n<h2>Multiply defined symbols</h2>\n";
    html +=
        "<table id=\"multiply-defined-table\">\n<thead><tr><th>Name</th><th>First defined in</th>"
        "<th>Defined again in</th></tr></thead>\n<tbody>\n";
    for (const json& item : multiple) {
      const json& files = Items(item, "files");
      html += "<tr data-name=\"" + Escape(Text(Field(item, "name"))) + "\"><td><code>" +
              Escape(Text(Field(item, "name"))) + "</code></td><td class=\"file\">" +
              (files.size() > 0 ? Escape(Text(files[0])) : "") + "</td><td class=\"file\">" +
              (files.size() > 1 ? Escape(Text(files[1])) : "") + "</td></tr>\n";
    }
    html += "</tbody>\n</table>\n</section>\n";
  }
}

}  // namespace

std::string RenderHtmlReport(const json& report) {
  std::string body;
  AppendHeader(report, body);
  AppendMessages(report, body);
  AppendMemory(report, body);
  AppendSections(report, body);
  AppendSymbols(report, body);
  AppendUnresolved(report, body);

  // The template's markers are filled in order, each once, so that text put
  // in by an earlier one is never taken for a later marker.
  const std::string_view templ = HtmlPageTemplate();
  std::string page;
  page.reserve(templ.size() + body.size() + 65536);
  const std::pair<std::string_view, std::string> parts[] = {
      {"@TITLE@", "Link report of " + Escape(Text(Field(report, "outputFile")))},
      {"@STYLE@", std::string(HtmlPageStyle())},
      {"@BODY@", body},
      {"@DATA@", EmbeddedData(report)},
      {"@SCRIPT@", std::string(HtmlPageScript())},
  };
  size_t from = 0;
  for (const auto& [marker, text] : parts) {
    const size_t at = templ.find(marker, from);
    if (at == std::string_view::npos) continue;
    page.append(templ.substr(from, at - from));
    page += text;
    from = at + marker.size();
  }
  page.append(templ.substr(from));
  return page;
}

void WriteHtmlReport(LinkContext& ctx, const json& report, const std::string& path) {
  const std::string page = RenderHtmlReport(report);
  if (WriteWholeFile(path, page.data(), page.size()) != WriteStatus::Written)
    ctx.diag.error(">>error : Unable to generate report file %s\n", path.c_str());
}

}  // namespace qrx
