// What a phase that can stop the link hands back to the driver: Ok when it
// finished, else the one check that stopped it, and the driver ends the link
// on it. A phase that only counts errors returns nothing; the driver looks at
// the error counter at its next checkpoint.
#pragma once

namespace qrx {

enum class [[nodiscard]] Status{
    Ok,
    // The command file: a syntax error the parser cannot recover from; the
    // parser's stack exhausted, or the reader unable to start at all.
    SyntaxError,
    ParseOutOfMemory,
    // Only one of MEMORY and SECTIONS was given, so no layout can be completed.
    NoSectionRules,
    NoMemoryConfiguration,
    // Reading the object files.
    CannotOpenObject,
    EmptyObjectName,
    CannotReadObject,
    // Libraries: one that --library cannot find, or one whose layout is
    // damaged.
    LibraryNotFound,
    CannotReadLibrary,
    // Merging: a section disagrees with an earlier one of the same name.
    SectionConflict,
    // An auxiliary entry of a format the output's symbol table cannot hold.
    UnsupportedAuxEntry,
    // Allocation and relocation.
    UnnamedSection,
    RelocationError,
    SectionDoesNotFit,
    NoAddress,
    // The executable or the map would replace a file the link reads, or each
    // other.
    OutputOverwritesFile,
};

}  // namespace qrx
