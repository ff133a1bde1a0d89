// Two documents as the reports qrxdiff compares, split at the first NUL
// byte, then every output form of their comparison. A document that is not
// a report is refused with a message; only a crash, a leak or undefined
// behaviour is a finding.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "diff/Comparison.h"
#include "diff/DiffOutput.h"
#include "diff/LinkFigures.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find('\0');
  if (split == std::string_view::npos) return 0;
  qrx::LinkFigures before, after;
  std::string error;
  for (auto [text, figures] : {std::pair{input.substr(0, split), &before}, std::pair{input.substr(split + 1), &after}}) {
    nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
    if (document.is_discarded()) return 0;
    if (!qrx::TakeLinkFigures("report.json", std::move(document), *figures, error)) return 0;
  }
  const qrx::Comparison comparison = qrx::CompareLinks(before, after);
  qrx::BlockLimit limit;
  (void)qrx::ParseBlockLimit("DATA=1", false, limit);
  const std::vector<qrx::GrowthCheck> checks = qrx::CheckGrowth(comparison, {limit});
  qrx::DiffView view;
  view.threshold = int64_t(size % 7);
  view.all = size % 2 == 0;
  (void)qrx::FormatDiffText(comparison, view, checks);
  (void)qrx::FormatDiffMarkdown(comparison, view, checks);
  (void)qrx::DiffJson(comparison, checks).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  (void)qrx::RenderDiffHtml(comparison, view, checks, before, after);
  return 0;
}
