// The forms qrxdiff writes: aligned text tables (the default), GitHub
// Markdown for a pull-request comment, JSON as docs/diff.schema.json
// describes it, and one self-contained HTML page.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "diff/Comparison.h"
#include "diff/DiffTables.h"

namespace qrx {

// The summary line, then each table with its title, or "no changes".
std::string FormatDiffText(const Comparison& comparison, const DiffView& view, const std::vector<GrowthCheck>& checks);

// The summary line first, then the tables that have rows.
std::string FormatDiffMarkdown(const Comparison& comparison, const DiffView& view,
                               const std::vector<GrowthCheck>& checks);

// Every row of the comparison, changed or not: the JSON form is for
// programs, which filter for themselves.
nlohmann::json DiffJson(const Comparison& comparison, const std::vector<GrowthCheck>& checks);

// The comparison page: both links' blocks drawn one above the other with
// the changed sections marked, and the tables of the text form, sortable.
std::string RenderDiffHtml(const Comparison& comparison, const DiffView& view, const std::vector<GrowthCheck>& checks,
                           const LinkFigures& before, const LinkFigures& after);

}  // namespace qrx
