// The JSON report of a link (--report): everything the link knew when it
// ended, in the form that docs/report.schema.json describes. The HTML page
// is drawn from the same value.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "base/LinkContext.h"

namespace qrx {

// The report of the link in `ctx`, which ended with ctx.record.exitStatus.
// Call it before the link state is released.
nlohmann::json BuildLinkReport(const LinkContext& ctx);

// The report as JSON text. Names are bytes; a name that is not UTF-8 has
// each bad byte replaced by U+FFFD, so that the text stays JSON whatever
// the object files hold.
std::string LinkReportText(const nlohmann::json& report, int indent = 2);

}  // namespace qrx
