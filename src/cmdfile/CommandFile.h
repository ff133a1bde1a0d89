// The linker command file: scanning, parsing, and the built-in layouts.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "base/LinkContext.h"

namespace qrx {

// Parses the command file read from `input` (opened by the caller, which
// also closes it). 0 accepted, 1 syntax error, 2 parse stack exhausted.
[[nodiscard]] int ParseCommandFile(LinkContext& ctx, FILE* input);
// The same on text held in memory (tests and fuzzing).
[[nodiscard]] int ParseCommandText(LinkContext& ctx, std::string_view text);
// Prints ">>error, line %d: %s\n" and counts one error.
void ReportParseError(LinkContext& ctx, const char* message);

// 0 go on; 3 MEMORY without SECTIONS; 4 SECTIONS without MEMORY.
[[nodiscard]] int SetUpDefaultLayout(LinkContext& ctx, bool layoutRequested, uint16_t start, uint16_t len,
                                     uint16_t uvarsStart, uint16_t uvarsLen, uint16_t symbolStart);

}  // namespace qrx
