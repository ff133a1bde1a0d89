// The link report as one self-contained HTML page: a memory picture to
// scale, usage bars, and tables of sections and symbols, drawn from the same
// report data that --report writes as JSON.
#pragma once

#include <string>

#include "base/Diagnostics.h"
#include "report/LinkReport.h"

namespace qrx {

// The page for `report` as text. The tables are written into the page
// itself, so that they read without script; the report data is embedded for
// the picture.
std::string RenderHtmlReport(const LinkReport& report);

// Writes the page to `path`. A page that cannot be written in full is
// reported and counted like an unwritable map; no partial file stays.
void WriteHtmlReport(Diagnostics& diag, const LinkReport& report, const std::string& path);

}  // namespace qrx
