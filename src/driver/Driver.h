// The link driver: one run of the linker, phase by phase.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>

namespace qrx {

// Where a run prints, and the time stamp of its files when it is fixed
// (tests; else SOURCE_DATE_EPOCH, else the time of the run).
struct RunOptions {
  FILE* out = stdout;
  FILE* err = stderr;
  std::optional<int64_t> fixedTime;
};

// Runs the linker on the command line, with a configuration and a link
// context of its own; returns the process exit status: 0 success or help,
// 1 any error, 3 working directory unavailable.
int RunLinker(int argc, char** argv, const RunOptions& options = {});

}  // namespace qrx
