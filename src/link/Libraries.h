// Linking against libraries: finding the libraries the link names, reading
// them and their members' symbol tables, the search, and decoding the
// members it takes, which then follow the object files.
#pragma once

#include <string>
#include <vector>

#include "link/Ctx.h"
#include "base/Status.h"

namespace qrx {

// Where `--library NAME` is: NAME itself when it contains a "/" or names an
// existing file, else the first of NAME, libNAME.a and NAME.lib in the first
// of `folders` that holds one. Empty when there is none.
std::string FindLibrary(const std::string& name, const std::vector<std::string>& folders);

// After the object files are read: reads every library that config names,
// and those at `librariesAmongObjects` of the object files' names, searches
// them for what the object files, -e and
// --undefined leave undefined, and appends the members that it links to
// inputFiles, by library and then in member order. Records the libraries,
// the linked members with their reasons and the --trace-symbol lines.
// Without libraries and --trace-symbol it does nothing. A library that
// cannot be found or read, or a member that is not a readable object file,
// is a fatal error.
Status LinkLibraries(Ctx& ctx, const std::vector<size_t>& librariesAmongObjects);

}  // namespace qrx
