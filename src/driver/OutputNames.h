// Guarding the user's files: the executable and the map are written only
// when neither would replace a file that the link reads, nor each other.
#pragma once

#include "base/Status.h"
#include "link/Ctx.h"

namespace qrx {

// Compares the executable and, with -i, the map with every object file and
// the command file, and the map with the executable. Each match prints its
// fatal error and counts one error. Ok when every name is safe to write,
// else OutputOverwritesFile. Nothing is written.
Status CheckOutputNames(Ctx& ctx);

// The same guard for the files of --report, --report-html and
// --dependency-file, which are also written when a link fails: none may
// replace a file the link reads, the executable, the map (with -i) or
// another of them.
Status CheckReportNames(Ctx& ctx);

}  // namespace qrx
