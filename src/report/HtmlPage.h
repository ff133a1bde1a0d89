// What every page built from report/page/ shares: its text escaping, its
// embedded data and the filling of the template. The link report's page and
// the comparison page of qrxdiff are both made this way.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace qrx {

// `text` with &, <, >, " and ' written as entities.
std::string HtmlEscape(std::string_view text);

// `data` as JSON text that cannot end the script element it sits in.
std::string EmbeddedJson(const nlohmann::json& data);

// The legend of the memory picture: the swatches both pages draw, then
// `lastItem` (the one mark the page adds, markup already made).
std::string MemoryLegend(std::string_view lastItem);

// The whole page: the template with its title (already escaped), style
// sheet, body, embedded data and script put in; `moreStyle` and
// `moreScript` follow the page's own.
std::string FillPageTemplate(const std::string& title, const std::string& body, const std::string& data,
                             std::string_view moreStyle = {}, std::string_view moreScript = {});

}  // namespace qrx
