// A symbol's span runs to the next higher symbol address of its section or
// to the section's end; symbols at one address share the span to the next.
#include "report/SymbolSpans.h"

#include <gtest/gtest.h>

namespace qrx {
namespace {

TEST(SymbolSpans, RunToTheNextSymbolOrTheSectionEnd) {
  const std::vector<SpanSection> sections = {
      {".text", 0x1000, 17}, {".bss", 0x300, 4}, {"unplaced", std::nullopt, 8}, {"empty", 0x2000, 0}};
  const std::vector<SpanSymbol> symbols = {
      {".text", 0x1000},     // the section's own entry
      {".text", 0x1000},     // a global at the same address: the same span
      {".text", 0x100A},     // to the next one
      {".text", 0x100D},     // the last: to the section's end
      {".bss", 0x302},       // alone in its section, not at its start
      {".bss", 0x304},       // at the end, as an end symbol is
      {std::nullopt, 0x40},  // absolute
      {"unplaced", 0},       // in a section that was not placed
      {"missing", 0},        // in no listed section
      {"empty", 0x2000},
      {".bss", 0x310},  // past the end: nothing is left
  };
  const std::vector<std::optional<int64_t>> want = {10, 10, 3, 4, 2, 0, std::nullopt, std::nullopt, std::nullopt, 0, 0};
  EXPECT_EQ(EstimateSpans(symbols, sections), want);
}

TEST(SymbolSpans, SymbolsOfOtherSectionsDoNotCut) {
  // .data follows .text in memory; its symbol does not end the last routine of .text.
  const std::vector<SpanSection> sections = {{".text", 0x1000, 8}, {".data", 0x1004, 4}};
  const std::vector<SpanSymbol> symbols = {{".text", 0x1002}, {".data", 0x1004}};
  const std::vector<std::optional<int64_t>> want = {6, 4};
  EXPECT_EQ(EstimateSpans(symbols, sections), want);
}

}  // namespace
}  // namespace qrx
