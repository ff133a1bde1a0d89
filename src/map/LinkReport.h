// The JSON report of a link (--report): everything the link knew when it
// ended, in the form that docs/report.schema.json describes. The HTML page
// is drawn from the same value.
#pragma once

#include <nlohmann/json.hpp>

#include "base/LinkContext.h"

namespace qrx {

// The report of the link in `ctx`, which ended with ctx.record.exitStatus.
// Call it before the link state is released.
nlohmann::json BuildLinkReport(const LinkContext& ctx);

}  // namespace qrx
