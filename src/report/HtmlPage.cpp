/*
 * Prepares text and JSON for embedding in HTML and assembles the page from a template.
 * FillPageTemplate inserts its arguments unchanged, so plain text has to go through HtmlEscape,
 * and JSON through EmbeddedJson, beforehand.
 */
#include "report/HtmlPage.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "report/HtmlAssets.h"

namespace qrx {

// Both kinds of quote are replaced too, so the result also fits inside a quoted attribute value;
// a<b becomes a&lt;b.
std::string HtmlEscape(std::string_view text) {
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

// '<' only occurs inside JSON strings, where \u003c means the same.
std::string EmbeddedJson(const nlohmann::json& data) {
  // With the replace handler, invalid UTF-8 in a string turns into U+FFFD; the default handler
  // would throw.
  const std::string text = data.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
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

// `lastItem` goes in as markup, not escaped; when empty, the legend ends with "free".
std::string MemoryLegend(std::string_view lastItem) {
  return "<div class=\"legend\"><span style=\"--swatch: var(--code)\">code</span>"
         "<span style=\"--swatch: var(--data)\">initialised data</span>"
         "<span style=\"--swatch: var(--bss)\">uninitialised data</span>"
         "<span style=\"--swatch: var(--other)\">other</span>"
         "<span style=\"--swatch: var(--gap)\">alignment gap</span>"
         "<span style=\"--swatch: var(--free)\">free</span>" +
         std::string(lastItem) + "</div>\n";
}

std::string FillPageTemplate(const std::string& title, const std::string& body, const std::string& data,
                             std::string_view moreStyle, std::string_view moreScript) {
  // The template's markers are filled in order, each once, so that text put
  // in by an earlier one is never taken for a later marker.
  const std::string_view templ = HtmlPageTemplate();
  std::string page;
  page.reserve(templ.size() + body.size() + data.size() + 65536);
  // Named strings, because `parts` holds only views and a temporary would be gone before the loop
  // reads it.
  const std::string style = std::string(HtmlPageStyle()) + std::string(moreStyle);
  const std::string script = std::string(HtmlPageScript()) + std::string(moreScript);
  const std::pair<std::string_view, std::string_view> parts[] = {
      {"@TITLE@", title}, {"@STYLE@", style}, {"@BODY@", body}, {"@DATA@", data}, {"@SCRIPT@", script},
  };
  size_t from = 0;
  for (const auto& [marker, text] : parts) {
    // The search resumes behind the last marker filled, so the template must hold its markers in
    // the order of `parts`. A marker not found is skipped and `from` stays put.
    const size_t at = templ.find(marker, from);
    if (at == std::string_view::npos) continue;
    page.append(templ.substr(from, at - from));
    page += text;
    from = at + marker.size();
  }
  page.append(templ.substr(from));
  return page;
}

}  // namespace qrx
