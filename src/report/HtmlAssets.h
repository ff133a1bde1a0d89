// The page's template, style sheet and script, kept as files beside the
// writer (report/page/) and embedded into the program at build time.
#pragma once

#include <string_view>

namespace qrx {

std::string_view HtmlPageTemplate();
std::string_view HtmlPageStyle();
std::string_view HtmlPageScript();
// Added after the page's own only when the link took members from libraries.
std::string_view HtmlMembersStyle();
std::string_view HtmlMembersScript();

}  // namespace qrx
