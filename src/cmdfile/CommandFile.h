// The linker command file: scanning, parsing, and the built-in layouts.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "base/Config.h"
#include "base/Status.h"
#include "cmdfile/MemoryConfig.h"

namespace qrx {

// Parses the command file read from `input` (opened by the caller, which
// also closes it): its switches and object files go into `config`, its
// memory blocks and section rules into the context. Ok when accepted;
// SyntaxError or ParseOutOfMemory when the parser gave up.
Status ParseCommandFile(LayoutContext& ctx, Config& config, FILE* input);
// The same on text held in memory (tests and fuzzing).
Status ParseCommandText(LayoutContext& ctx, Config& config, std::string_view text);
// Prints ">>error, line %d: %s\n" and counts one error.
void ReportParseError(LayoutContext& ctx, const char* message);

// Ok to go on; NoSectionRules for MEMORY without SECTIONS,
// NoMemoryConfiguration for SECTIONS without MEMORY. A built-in layout turns
// off the warning for unplaced sections in `config`.
Status SetUpDefaultLayout(LayoutContext& ctx, Config& config, bool layoutRequested, uint16_t start, uint16_t len,
                          uint16_t uvarsStart, uint16_t uvarsLen, uint16_t symbolStart);

}  // namespace qrx
