// Guarding the user's files: the executable and the map are written only
// when neither would replace a file that the link reads, nor each other.
#pragma once

#include <string>

#include "base/LinkContext.h"

namespace qrx {

// Compares the executable `outputName` and, when `mapName` is not null, the
// map with every object file and the command file, and the map with the
// executable. Each match prints its fatal error and counts one error. 0 when
// every name is safe to write, else kStatusOutputOverwritesFile. Nothing is written.
[[nodiscard]] int CheckOutputNames(LinkContext& ctx, const std::string& outputName, const std::string* mapName);

// The same guard for the files of --report, --report-html and
// --dependency-file, which are also written when a link fails: none may
// replace a file the link reads, the executable, the map (when `mapName` is
// not null) or another of them.
[[nodiscard]] int CheckReportNames(LinkContext& ctx, const std::string& outputName, const std::string* mapName);

}  // namespace qrx
