/*
 * Sorts the symbol addresses of each section first, then searches them once per symbol, so spans
 * keep the input order whatever the order of the addresses.
 */
#include "report/SymbolSpans.h"

#include <algorithm>
#include <map>

namespace qrx {

std::vector<std::optional<int64_t>> EstimateSpans(const std::vector<SpanSymbol>& symbols,
                                                  const std::vector<SpanSection>& sections) {
  // Per section: its end and the sorted addresses of its symbols.
  struct Marks {
    std::optional<int64_t> end;
    std::vector<int64_t> addresses;
  };
  std::map<std::string_view, Marks> marks;
  for (const SpanSection& section : sections) {
    Marks& m = marks[section.name];
    // Without a start the end stays empty, and the section's symbols get no span below.
    if (section.start) m.end = *section.start + section.length;
  }
  for (const SpanSymbol& symbol : symbols) {
    if (!symbol.section) continue;
    auto found = marks.find(*symbol.section);
    if (found != marks.end()) found->second.addresses.push_back(symbol.value);
  }
  for (auto& [name, m] : marks) std::sort(m.addresses.begin(), m.addresses.end());

  std::vector<std::optional<int64_t>> spans;
  spans.reserve(symbols.size());
  for (const SpanSymbol& symbol : symbols) {
    std::optional<int64_t> span;
    if (symbol.section) {
      auto found = marks.find(*symbol.section);
      if (found != marks.end() && found->second.end) {
        const Marks& m = found->second;
        // Strictly higher, so symbols sharing an address share a span: addresses 4, 4 and 10 with
        // end 12 give 6, 6 and 2.
        auto next = std::upper_bound(m.addresses.begin(), m.addresses.end(), symbol.value);
        const int64_t until = next == m.addresses.end() ? *m.end : std::min(*next, *m.end);
        // A symbol past the section's end gets 0, not a negative span.
        span = std::max<int64_t>(0, until - symbol.value);
      }
    }
    spans.push_back(span);
  }
  return spans;
}

}  // namespace qrx
