// The status codes that the phases hand back to the driver. Zero means the
// phase finished; every other code names the check that stopped it, and the
// driver ends the link on it. A phase that only counts errors (they decide
// the run at the next checkpoint) still finishes with kStatusOk.
#pragma once

namespace qrx {

inline constexpr int kStatusOk = 0;

// The command file. The parser's own results are those of the generated
// parser: 1 for a syntax error it cannot recover from, 2 when its stack is
// exhausted; the reader gives 2 as well when it cannot start at all.
inline constexpr int kStatusParseOutOfMemory = 2;
// Only one of MEMORY and SECTIONS was given, so no layout can be completed.
inline constexpr int kStatusNoSectionRules = 3;
inline constexpr int kStatusNoMemoryConfiguration = 4;

// Reading the object files.
inline constexpr int kStatusCannotOpenObject = 19;
inline constexpr int kStatusEmptyObjectName = 20;
inline constexpr int kStatusCannotReadObject = 23;

// Merging: a section disagrees with an earlier one of the same name.
inline constexpr int kStatusSectionConflict = 11;

// Symbols. Multiple definitions and undefined symbols are counted errors that
// the driver reports at its next checkpoint; an auxiliary entry of a format
// the output table cannot hold stops the link.
inline constexpr int kStatusMultiplyDefined = 1;
inline constexpr int kStatusUnsupportedAuxEntry = 2;
inline constexpr int kStatusUndefinedSymbols = 2;

// Allocation and relocation.
inline constexpr int kStatusUnnamedSection = 24;
inline constexpr int kStatusRelocationError = 25;
inline constexpr int kStatusSectionDoesNotFit = 26;
inline constexpr int kStatusNoAddress = 27;

// Writing: the executable or the map would replace a file the link reads,
// or each other.
inline constexpr int kStatusOutputOverwritesFile = 28;

}  // namespace qrx
