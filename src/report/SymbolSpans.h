// A symbol's span: the words from its address to the next higher symbol
// address of the same output section, or to the section's end. The object
// format records no symbol sizes, so this is an estimate: a routine
// followed by an unnamed table counts the table as its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace qrx {

struct SpanSection {
  std::string_view name;
  // Where the section starts in the symbol address space (its symbol
  // address); none for a section that was not placed.
  std::optional<int64_t> start;
  int64_t length = 0;
};

struct SpanSymbol {
  std::optional<std::string_view> section;  // none outside every section
  int64_t value = 0;
};

// One span per symbol, in order; none for a symbol outside every section or
// in a section that was not placed. Symbols of every class mark where the
// one before ends, the section's own entries and labels included.
std::vector<std::optional<int64_t>> EstimateSpans(const std::vector<SpanSymbol>& symbols,
                                                  const std::vector<SpanSection>& sections);

}  // namespace qrx
