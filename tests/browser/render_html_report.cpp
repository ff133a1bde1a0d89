// Renders a saved link report (the JSON of --report) as the HTML page, so
// that the browser tests can load pages of hand-written reports.
#include <cstdio>
#include <fstream>
#include <iostream>

#include <nlohmann/json.hpp>

#include "base/LinkContext.h"
#include "map/HtmlReport.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: render_html_report REPORT.json PAGE.html\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  nlohmann::json report = nlohmann::json::parse(in, nullptr, false);
  if (report.is_discarded()) {
    std::fprintf(stderr, "render_html_report: %s is not JSON\n", argv[1]);
    return 1;
  }
  qrx::LinkContext ctx;
  return qrx::WriteHtmlReport(ctx, report, argv[2]) ? 0 : 1;
}
